// Pictures on the file road in the real window, on a real disk: a TextBundle's picture deleted,
// saved (which removes its file) and brought back by undo is written back; a Markdown copy of a
// bundle gets the bundle's pictures beside it without touching another document's picture; Save
// As of a bundle as Markdown still reaches a picture linked beside the bundle; a picture on the
// clipboard of another program pastes.
import { test, describe, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync, spawn } from 'node:child_process'
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, symlinkSync, writeFileSync } from 'node:fs'
import { createServer } from 'node:http'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { unzipSync, zipSync } from 'fflate'
import { dialogWindows, documentWindows, sleep, start } from './driver.mjs'

const page = '__SCRIVELLE__.targets'
const picture = (path, size, colour) => execFileSync('convert', ['-size', size, `xc:${colour}`, '-type', 'TrueColor', path])

/** The drawn pictures' natural widths, 0 for one not (yet) drawn. */
const drawn = (session) => session.execute(`
  return [...document.querySelectorAll('.cm-image-picture img')].map((img) => (img.complete ? img.naturalWidth : 0))`)
const editorText = (session) => session.execute(`return ${page}.editor.getText()`)

/** Answers the open Save dialog with a whole path typed into its name field. */
async function saveAt(session, path) {
  const [dialog] = await session.waitFor(() => {
    const found = dialogWindows()
    return found.length === 1 && found
  }, { timeout: 15000 })
  execFileSync('xdotool', ['windowactivate', '--sync', dialog])
  execFileSync('xdotool', ['key', '--clearmodifiers', 'ctrl+a'])
  execFileSync('xdotool', ['type', '--delay', '10', path])
  execFileSync('xdotool', ['key', '--clearmodifiers', 'Return'])
  await session.waitFor(() => dialogWindows().length === 0, { timeout: 15000 })
}

/** A TextBundle with one picture of its own and one linked beside it. */
function makeBundle(folder) {
  const book = join(folder, 'Book.textbundle')
  mkdirSync(join(book, 'assets'), { recursive: true })
  picture(join(book, 'assets/photo.png'), '4x3', '#c04020')
  picture(join(folder, 'linked.png'), '6x2', '#20c040')
  writeFileSync(join(book, 'text.md'), 'Words before.\n\n![](assets/photo.png)\n\n![](../linked.png)\n\nWords after.\n')
  writeFileSync(join(book, 'info.json'), '{"version":2,"type":"net.daringfireball.markdown"}\n')
  return book
}

describe('a TextBundle’s pictures', () => {
  let session
  let folder
  let book
  before(async () => {
    folder = mkdtempSync(join(tmpdir(), 'scrivelle-pictures-'))
    book = makeBundle(folder)
    session = await start({ args: [book] })
    await session.waitFor(async () => (await drawn(session)).filter((width) => width > 0).length === 2, { timeout: 20000 })
  })
  after(() => session?.close())

  test('a picture deleted, saved away and brought back by undo is written back into the bundle', async () => {
    const original = readFileSync(join(book, 'assets/photo.png'))
    await session.execute(`
      const view = ${page}.editor.view()
      const text = view.state.doc.toString()
      const from = text.indexOf('![](assets/photo.png)')
      view.dispatch({ changes: { from, to: from + '![](assets/photo.png)\\n\\n'.length }, userEvent: 'delete.image' })`)
    assert.equal(await session.run(`return ${page}.saving.save({ isAsked: true })`), true)
    assert.equal(existsSync(join(book, 'assets/photo.png')), false)
    // The bundle's folder is watched: its report of the removal arrives after the quiet period.
    await sleep(1000)
    await session.execute('__SCRIVELLE__.runMenuCommand("undo")')
    await session.waitFor(async () => (await editorText(session)).includes('![](assets/photo.png)'))
    assert.equal(await session.run(`return ${page}.saving.save({ isAsked: true })`), true)
    assert.deepEqual(readFileSync(join(book, 'assets/photo.png')), original)
    assert.match(readFileSync(join(book, 'text.md'), 'utf8'), /!\[\]\(assets\/photo\.png\)/)
    await session.waitFor(async () => (await drawn(session)).filter((width) => width > 0).length === 2)
  })

  test('a Markdown copy elsewhere carries the bundle’s picture beside it and leaves another document’s picture alone', async () => {
    const elsewhere = join(folder, 'elsewhere')
    mkdirSync(join(elsewhere, 'assets'), { recursive: true })
    picture(join(elsewhere, 'assets/photo.png'), '8x8', '#000000')
    const theirs = readFileSync(join(elsewhere, 'assets/photo.png'))
    await session.execute(`${page}.exporting.saveCopy('md')`)
    await saveAt(session, join(elsewhere, 'Copy.md'))
    const copy = join(elsewhere, 'Copy.md')
    await session.waitFor(() => existsSync(copy) && readFileSync(copy, 'utf8').includes('photo 2.png'))
    const text = readFileSync(copy, 'utf8')
    assert.match(text, /!\[\]\(<assets\/photo 2\.png>\)/)
    // The linked picture lies directly in the copy's parent folder: the copy reaches it by its whole path.
    assert.ok(text.includes(`![](${join(folder, 'linked.png')})`), text)
    assert.deepEqual(readFileSync(join(elsewhere, 'assets/photo.png')), theirs)
    assert.deepEqual(readFileSync(join(elsewhere, 'assets/photo 2.png')), readFileSync(join(book, 'assets/photo.png')))
    assert.equal(await session.execute(`return ${page}.saving.path`), book)
  })

  test('Save As Markdown beside the bundle still reaches the picture linked beside it', async () => {
    const target = join(folder, 'Book.md')
    await session.execute(`window.__saved = null; ${page}.saving.saveAs().then((saved) => (window.__saved = saved))`)
    await saveAt(session, target)
    await session.waitFor(() => session.execute('return window.__saved !== null'))
    assert.equal(await session.execute('return window.__saved'), true)
    const text = readFileSync(target, 'utf8')
    assert.match(text, /!\[\]\(linked\.png\)/)
    assert.match(text, /!\[\]\(assets\/photo\.png\)/)
    assert.deepEqual(readFileSync(join(folder, 'assets/photo.png')), readFileSync(join(book, 'assets/photo.png')))
    await session.waitFor(async () => (await drawn(session)).filter((width) => width > 0).length === 2)
      .catch(async (e) => { throw new Error(`${e.message}: ${JSON.stringify(await drawn(session))}`) })
  })
})


test('a picture another program put on the clipboard pastes into a new document’s own pictures', async () => {
  const session = await start({})
  const png = join(mkdtempSync(join(tmpdir(), 'scrivelle-clip-')), 'x.png')
  picture(png, '40x30', '#3366cc')
  // xclip stays up to serve the clipboard until the window has taken it.
  const owner = spawn('xclip', ['-selection', 'clipboard', '-t', 'image/png', '-i', png], { stdio: 'ignore' })
  try {
    await session.waitFor(() => session.execute("return typeof __SCRIVELLE__ !== 'undefined'"))
    await session.waitFor(() => execFileSync('xclip', ['-o', '-selection', 'clipboard', '-t', 'TARGETS'], { encoding: 'utf8', timeout: 3000 }).includes('image/png'))
    const [window] = documentWindows()
    execFileSync('xdotool', ['windowactivate', '--sync', window])
    await session.execute(`${page}.editor.view().focus()`)
    execFileSync('xdotool', ['key', '--clearmodifiers', 'ctrl+v'])
    await session.waitFor(async () => (await editorText(session)).includes('![](assets/image.png)'))
      .catch(async (e) => { throw new Error(`${e.message}: ${await editorText(session)}`) })
    assert.deepEqual(await session.execute(`return [...${page}.saving.images.get('assets/image.png')]`), [...readFileSync(png)])
    await session.waitFor(async () => (await drawn(session))[0] === 40)
  } finally {
    owner.kill()
    await session.close()
  }
})

test('a pasted picture of a Markdown file that another program removed from beside it is written again by the next save', async () => {
  const folder = mkdtempSync(join(tmpdir(), 'scrivelle-beside-'))
  picture(join(folder, 'linked.png'), '6x2', '#20c040')
  const path = join(folder, 'Notes.md')
  writeFileSync(path, 'Words.\n\n![](linked.png)\n')
  const pasted = join(folder, 'pasted.png')
  picture(pasted, '5x5', '#c04020')
  const session = await start({ args: [path] })
  try {
    await session.waitFor(() => session.execute(`return ${page}.saving.path === arguments[0]`, path))
    await session.run(`await ${page}.images.add([{ name: 'pasted.png', bytes: new Uint8Array(args[0]) }], 0)`, [...readFileSync(pasted)])
    await session.waitFor(async () => (await editorText(session)).includes('![](assets/pasted.png)'))
    const beside = join(folder, 'assets/pasted.png')
    assert.equal(await session.run(`return ${page}.saving.save({ isAsked: true })`), true)
    assert.deepEqual(readFileSync(beside), readFileSync(pasted))
    rmSync(beside)
    await session.execute(`
      const view = ${page}.editor.view()
      view.dispatch({ changes: { from: view.state.doc.length, insert: 'More words.\\n' }, userEvent: 'input.type' })`)
    assert.equal(await session.run(`return ${page}.saving.save({ isAsked: true })`), true)
    assert.deepEqual(readFileSync(beside), readFileSync(pasted))
    assert.match(readFileSync(path, 'utf8'), /More words\./)
  } finally {
    await session.close()
  }
})

test('a TextPack whose picture name is written in another Unicode form than its text shows the picture and keeps it on saving', async () => {
  const folder = mkdtempSync(join(tmpdir(), 'scrivelle-unicode-'))
  const png = join(folder, 'p.png')
  picture(png, '7x3', '#c04020')
  const pack = join(folder, 'Pack.textpack')
  // The archive names the picture with a combining mark; the text writes "ü" as one character.
  writeFileSync(pack, zipSync({
    'Pack.textbundle/info.json': new TextEncoder().encode('{}'),
    'Pack.textbundle/text.md': new TextEncoder().encode('Words.\n\n![](assets/Grüße.png)\n'),
    'Pack.textbundle/assets/Gru\u0308ße.png': new Uint8Array(readFileSync(png)),
  }))
  const session = await start({ args: [pack] })
  try {
    await session.waitFor(async () => (await drawn(session))[0] === 7, { timeout: 15000 })
    await session.execute(`
      const view = ${page}.editor.view()
      view.dispatch({ changes: { from: view.state.doc.length, insert: 'More.\\n' }, userEvent: 'input.type' })`)
    assert.equal(await session.run(`return ${page}.saving.save({ isAsked: true })`), true)
    const entries = unzipSync(new Uint8Array(readFileSync(pack)))
    assert.match(new TextDecoder().decode(entries['Pack.textbundle/text.md']), /More\./)
    const pictures = Object.keys(entries).filter((name) => name.includes('/assets/'))
    assert.equal(pictures.length, 1, pictures.join(', '))
    assert.deepEqual(Buffer.from(entries[pictures[0]]), readFileSync(png))
  } finally {
    await session.close()
  }
})

test('a bundle whose picture links lead out of it opens with its own pictures, and a TextPack made from it carries nothing from outside', async () => {
  const folder = mkdtempSync(join(tmpdir(), 'scrivelle-links-'))
  const book = join(folder, 'Links.textbundle')
  mkdirSync(join(book, 'assets'), { recursive: true })
  picture(join(book, 'assets/own.png'), '3x3', '#c04020')
  writeFileSync(join(folder, 'secret'), 'not for sharing')
  symlinkSync(join(folder, 'secret'), join(book, 'assets/key.png'))
  symlinkSync('gone.png', join(book, 'assets/dangling.png'))
  writeFileSync(join(book, 'text.md'), '![](assets/own.png)\n\n![](assets/key.png)\n\n![](assets/dangling.png)\n')
  const session = await start({ args: [book] })
  try {
    await session.waitFor(async () => (await drawn(session))[0] === 3, { timeout: 15000 })
    assert.deepEqual(await session.execute(`return [...${page}.saving.images.images.keys()]`), ['assets/own.png'])
    const pack = join(folder, 'Shared.textpack')
    await session.execute(`window.__saved = null; ${page}.saving.saveAs().then((saved) => (window.__saved = saved))`)
    await saveAt(session, pack)
    await session.waitFor(() => session.execute('return window.__saved !== null'))
    const entries = unzipSync(new Uint8Array(readFileSync(pack)))
    assert.deepEqual(Object.keys(entries).filter((name) => name.includes('/assets/')), ['Shared.textbundle/assets/own.png'])
    assert.equal(readFileSync(join(folder, 'secret'), 'utf8'), 'not for sharing')
  } finally {
    await session.close()
  }
})

test('an HTML file whose pictures come from the web opens with them kept, and autosave leaves the file as it was', async () => {
  const folder = mkdtempSync(join(tmpdir(), 'scrivelle-web-'))
  const served = join(folder, 'served')
  mkdirSync(served)
  picture(join(served, 'x.png'), '8x4', '#3366cc')
  writeFileSync(join(served, 'fake.png'), 'not a picture\n')
  const server = createServer((request, response) => {
    const file = join(served, request.url.slice(1))
    if (!/^\/[a-z]+\.png$/.test(request.url) || !existsSync(file)) return response.writeHead(404).end('missing')
    response.writeHead(200, { 'content-type': 'image/png' }).end(readFileSync(file))
  })
  await new Promise((done) => server.listen(0, '127.0.0.1', done))
  const base = `http://127.0.0.1:${server.address().port}`
  const home = mkdtempSync(join(tmpdir(), 'scrivelle-home-'))
  const html = join(folder, 'page.html')
  const original = `<html><body><p>Before</p><p><img src="${base}/x.png" alt="ok"><img src="${base}/missing.png" alt="gone"><img src="${base}/fake.png" alt="fake"></p><p>After</p></body></html>\n`
  writeFileSync(html, original)
  // Autosave on from the start, as a user who turned it on.
  const first = await start({ home })
  await first.waitFor(() => first.execute("return typeof __SCRIVELLE__ !== 'undefined'"))
  await first.execute("__SCRIVELLE__.targets.settings.setApp('functionality.files.autosave', true)")
  await first.close()
  const session = await start({ home, args: [html] })
  try {
    await session.waitFor(async () => (await editorText(session))?.includes('![ok](assets/x.png)'), { timeout: 15000 })
    assert.equal(await session.execute(`return ${page}.saving.isAuto`), true)
    const text = await editorText(session)
    assert.ok(text.includes(`![gone](${base}/missing.png)`) && text.includes(`![fake](${base}/fake.png)`), text)
    assert.deepEqual(await session.execute(`return [...${page}.saving.images.images.keys()]`), ['assets/x.png'])
    assert.equal(await session.execute(`return ${page}.document.isEdited`), false)
    // Longer than the autosave delay: the file the user only opened is not written.
    await sleep(1500)
    assert.equal(readFileSync(html, 'utf8'), original)
  } finally {
    await session.close()
    server.close()
  }
})
