// The window's document on a real disk, driven as a user does: a file named on the command line
// shows, typed words reach the file with its encoding and line breaks on Ctrl+S, another
// program's change shows or asks, nothing is overwritten silently, a full disk or the file-size limit loses nothing,
// bundles keep their parts, and a window with unsaved words asks before it closes.
import { test, describe, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, renameSync, rmSync, utimesSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { unzipSync, zipSync } from 'fflate'
import { dialogWindows, documentWindows, launch, programsOf, sleep, start, answerDialog } from './driver.mjs'

const page = '__SCRIVELLE__.targets'


const editorText = (session) => session.execute(`return ${page}.editor.getText()`)

/** Opens a path in the window, as the Open dialog's choice or a drop does. */
async function open(session, path) {
  await session.run(`await ${page}.files.openPath(args[0])`, path)
  assert.equal(await session.execute(`return ${page}.saving.path`), path)
}

/** Adds text at the end of the editor, as typing there does. */
function typeAtEnd(session, text) {
  return session.execute(
    `const view = ${page}.editor.view()
     view.dispatch({ changes: { from: view.state.doc.length, insert: arguments[0] }, userEvent: 'input.type' })`,
    text,
  )
}

function activate(id) {
  execFileSync('xdotool', ['windowactivate', '--sync', id])
}

function press(...keys) {
  execFileSync('xdotool', ['key', '--clearmodifiers', ...keys])
}

/** Waits for the one message box over the window, and answers it with a key. */
async function answerDialogAndWait(session, key) {
  await answerDialog(session, key)
  await session.waitFor(() => dialogWindows().length === 0)
}

/** A second start's exit code once it handed its file over; one that runs on its own is ended. */
async function handedOver(program) {
  const code = await Promise.race([program.exited, sleep(15000).then(() => 'still running')])
  if (code === 'still running') {
    program.kill('SIGKILL')
    await program.exited
  }
  return code
}

const encoders = {
  'utf-8': (text) => Buffer.from(text, 'utf8'),
  'utf-16le': (text) => Buffer.from(text, 'utf16le'),
  'utf-16be': (text) => Buffer.from(text, 'utf16le').swap16(),
  'windows-1252': (text) => Buffer.from(text, 'latin1'),
}

describe('the document on disk', () => {
  let session
  let folder
  before(async () => {
    folder = mkdtempSync(join(tmpdir(), 'scrivelle-documents-'))
    writeFileSync(join(folder, 'Notes.md'), '# Notes\r\nfirst line\r\n')
    session = await start({ args: [join(folder, 'Notes.md')] })
  })
  after(async () => {
    await session?.close()
    rmSync(folder, { recursive: true, force: true })
  })

  test('the main road: opened from the command line, typed, saved with Ctrl+S keeping CR LF, and another program\'s change shows', async () => {
    const path = join(folder, 'Notes.md')
    await session.waitFor(async () => (await editorText(session)) === '# Notes\r\nfirst line\r\n')
    const [window] = documentWindows()
    activate(window)
    await session.waitFor(() => session.execute('return document.activeElement?.classList.contains("cm-content")'))
    // The file's last line break is no line of its own in the text view: Enter starts a paragraph.
    press('ctrl+End')
    press('Return')
    execFileSync('xdotool', ['type', '--delay', '20', 'more words'])
    await session.waitFor(() => session.execute(`return ${page}.document.isEdited`))
    press('ctrl+s')
    await session.waitFor(() => readFileSync(path, 'utf8') === '# Notes\r\nfirst line\r\n\r\nmore words\r\n')
    await session.waitFor(async () => !(await session.execute(`return ${page}.document.isEdited`)))

    // Rewritten in place, then replaced by a rename: each new version shows, without a question.
    const began = Date.now()
    writeFileSync(path, '# Changed\r\nby another program\r\n')
    await session.waitFor(async () => (await editorText(session)) === '# Changed\r\nby another program\r\n')
    const shownAfter = Date.now() - began
    writeFileSync(join(folder, 'Notes.md.tmp'), '# Renamed over\n')
    renameSync(join(folder, 'Notes.md.tmp'), path)
    await session.waitFor(async () => (await editorText(session)) === '# Renamed over\n')
    assert.deepEqual(dialogWindows(), [])
    assert.equal(await session.execute(`return ${page}.document.isEdited`), false)
    console.log(`another program's change showed after ${shownAfter} ms`)
  })

  test('typed words are saved in the file\'s own encoding, byte-order mark and line breaks', async () => {
    const cases = [
      ['utf-8', '', '\n'],
      ['utf-8', '\ufeff', '\r\n'],
      ['utf-16le', '\ufeff', '\r\n'],
      ['utf-16be', '\ufeff', '\n'],
      ['windows-1252', '', '\r\n'],
    ]
    for (const [encoding, bom, eol] of cases) {
      const path = join(folder, `${encoding}${bom ? '-bom' : ''}.md`)
      const original = `${bom}# Caf\u00e9${eol}body${eol}`
      writeFileSync(path, encoders[encoding](original))
      await open(session, path)
      assert.equal(await session.execute(`return ${page}.saving.encoding`), encoding, path)
      await typeAtEnd(session, 'x\ny \u00e9')
      assert.equal(await session.run(`return ${page}.saving.save({ isAsked: true })`), true, path)
      assert.deepEqual(readFileSync(path), encoders[encoding](`${original}x${eol}y \u00e9`), path)
    }
  })

  test('with unsaved words another program\'s change asks; Keep Mine overwrites nothing until Save is answered with Replace', async () => {
    const path = join(folder, 'Mine.md')
    writeFileSync(path, 'mine\n')
    await open(session, path)
    await typeAtEnd(session, 'unsaved words')
    writeFileSync(path, 'theirs\n')
    await answerDialogAndWait(session, 'Escape')
    assert.equal(await session.execute(`return ${page}.saving.isConflict`), true)
    assert.equal(await editorText(session), 'mine\nunsaved words')
    assert.equal(readFileSync(path, 'utf8'), 'theirs\n')

    await session.execute(`${page}.saving.save({ isAsked: true }).then((saved) => (window.__saved = saved))`)
    await answerDialogAndWait(session, 'Return')
    await session.waitFor(() => session.execute('return window.__saved === true'))
    assert.equal(readFileSync(path, 'utf8'), 'mine\nunsaved words')
  })

  test('the question that another program\'s change puts up while words are typed takes a stray Space or Enter as Keep Mine', async () => {
    for (const key of ['space', 'Return']) {
      const path = join(folder, `Stray ${key}.md`)
      writeFileSync(path, 'mine\n')
      await open(session, path)
      await typeAtEnd(session, 'typed on')
      writeFileSync(path, 'theirs\n')
      await answerDialogAndWait(session, key)
      assert.equal(await editorText(session), 'mine\ntyped on', key)
      assert.equal(await session.execute(`return ${page}.saving.isConflict`), true, key)
      assert.equal(readFileSync(path, 'utf8'), 'theirs\n', key)
      await session.execute(`${page}.editor.load(${page}.saving.savedText)`)
      await session.execute(`${page}.document.edited()`)
    }
  })

  test('a file with mixed line breaks opens unedited: another program\'s change shows without a question', async () => {
    const path = join(folder, 'Mixed.md')
    writeFileSync(path, '# Mixed\r\n\r\nold\nlines\rhere\r\n')
    await open(session, path)
    assert.equal(await session.execute(`return ${page}.saving.isUnsaved()`), false)
    writeFileSync(path, '# Mixed\r\n\r\nnew\nlines\r\n')
    await session.waitFor(async () => (await editorText(session)) === '# Mixed\n\nnew\nlines\n')
    assert.deepEqual(dialogWindows(), [])
    assert.equal(await session.execute(`return ${page}.saving.isUnsaved()`), false)
  })

  test('a touch of the file with unsaved words asks nothing and keeps them; Save then writes them without a question', async () => {
    const path = join(folder, 'Touched.md')
    writeFileSync(path, 'kept\n')
    await open(session, path)
    await typeAtEnd(session, 'unsaved words')
    const modified = await session.execute(`return ${page}.saving.modified`)
    const later = new Date(Date.now() + 60_000)
    utimesSync(path, later, later)
    await session.waitFor(async () => (await session.execute(`return ${page}.saving.modified`)) !== modified)
    assert.deepEqual(dialogWindows(), [])
    assert.equal(await editorText(session), 'kept\nunsaved words')
    assert.equal(await session.run(`return ${page}.saving.save({ isAsked: true })`), true)
    assert.equal(readFileSync(path, 'utf8'), 'kept\nunsaved words')
  })

  test('another program\'s version with other line breaks or a byte-order mark keeps the caret on its line and the place in view', async () => {
    let body = ''
    for (let i = 0; i < 300; i++) body += `Line ${i} of the document.\n\n`
    const path = join(folder, 'Breaks.md')
    writeFileSync(path, body)
    await open(session, path)
    const place = () => session.execute(
      `const view = ${page}.editor.view()
       const scroller = __SCRIVELLE__.scrolling.scrollerOf(view)
       const head = view.state.selection.main.head
       const caret = view.coordsAtPos(head)
       const box = scroller.getBoundingClientRect()
       return { line: view.state.doc.lineAt(head).text, column: head - view.state.doc.lineAt(head).from,
                isShown: !!caret && caret.top >= box.top && caret.bottom <= box.bottom }`)
    await session.execute(
      `const view = ${page}.editor.view()
       view.dispatch({ selection: { anchor: arguments[0] }, scrollIntoView: true })`,
      body.indexOf('Line 200 ') + 5,
    )
    await session.waitFor(async () => (await place()).isShown)
    const versions = [
      ['CR LF', `New first line.\r\n\r\n${body.replaceAll('\n', '\r\n')}`],
      ['a byte-order mark', `\ufeffNew first line.\r\n\r\n${body.replaceAll('\n', '\r\n')}`],
      ['LF again', `New first line.\n\n${body}`],
    ]
    for (const [label, text] of versions) {
      writeFileSync(path, text)
      await session.waitFor(async () => (await editorText(session)) === text)
      assert.deepEqual(await place(), { line: 'Line 200 of the document.', column: 5, isShown: true }, label)
    }
    assert.equal(await session.execute(`return ${page}.document.isEdited`), false)
  })

  test('a folder deleted and made again with the file, as a checkout of another branch does, goes on showing the file\'s changes', async () => {
    const sub = join(folder, 'branch')
    mkdirSync(sub)
    const path = join(sub, 'Chapter.md')
    writeFileSync(path, 'first branch\n')
    await open(session, path)
    rmSync(sub, { recursive: true })
    mkdirSync(sub)
    writeFileSync(path, 'second branch\n')
    await session.waitFor(async () => (await editorText(session)) === 'second branch\n')
    writeFileSync(path, 'second branch, edited by another program\n')
    await session.waitFor(async () => (await editorText(session)) === 'second branch, edited by another program\n')
    assert.deepEqual(dialogWindows(), [])
  })

  test('Ctrl+S after another program deleted the file writes the shown words to it again', async () => {
    const path = join(folder, 'Deleted.md')
    writeFileSync(path, '# Kept\r\nwords on screen\r\n')
    await open(session, path)
    rmSync(path)
    // The watcher reports the deletion; with no file there is nothing to reload.
    await sleep(500)
    assert.equal(await editorText(session), '# Kept\r\nwords on screen\r\n')
    const [window] = documentWindows()
    activate(window)
    press('ctrl+s')
    await session.waitFor(() => existsSync(path))
    await session.waitFor(() => readFileSync(path, 'utf8') === '# Kept\r\nwords on screen\r\n')
    assert.deepEqual(dialogWindows(), [])
  })

  test('Save As takes a typed name with the extension of another offered format as it stands, in that format', async () => {
    const path = join(folder, 'Typed.md')
    writeFileSync(path, '# Typed\n')
    await open(session, path)
    await typeAtEnd(session, 'saved as\n')
    for (const name of ['Typed.txt', 'Typed.textpack']) {
      await session.execute(`window.__saved = null; ${page}.saving.saveAs().then((saved) => (window.__saved = saved))`)
      const [dialog] = await session.waitFor(() => {
        const found = dialogWindows()
        return found.length === 1 && found
      })
      activate(dialog)
      // The dialog offers Markdown first; the name typed says otherwise.
      press('ctrl+a')
      execFileSync('xdotool', ['type', '--delay', '10', name])
      press('Return')
      await session.waitFor(() => session.execute('return window.__saved === true'))
      assert.equal(await session.execute(`return ${page}.saving.path`), join(folder, name))
    }
    assert.equal(readFileSync(join(folder, 'Typed.txt'), 'utf8'), '# Typed\nsaved as\n')
    const entries = unzipSync(new Uint8Array(readFileSync(join(folder, 'Typed.textpack'))))
    assert.equal(new TextDecoder().decode(entries['Typed.textbundle/text.md']), '# Typed\nsaved as\n')
    assert.deepEqual(readdirSync(folder).filter((name) => name.startsWith('Typed.') && name.endsWith('.md') && name !== 'Typed.md'), [])
  })

  test('a full disk during a save keeps the original file and the words, and says why', async (t) => {
    const small = join(folder, 'small')
    mkdirSync(small)
    try {
      execFileSync('mount', ['-t', 'tmpfs', '-o', 'size=64k', 'tmpfs', small], { stdio: 'pipe' })
    } catch (error) {
      t.skip(`a small tmpfs cannot be mounted here (${String(error.stderr || error.message).trim()})`)
      return
    }
    try {
      const path = join(small, 'Full.md')
      writeFileSync(path, 'the original words\n')
      await open(session, path)
      await typeAtEnd(session, 'many more words '.repeat(8000))
      await session.execute(`window.__saved = null; ${page}.saving.save({ isAsked: true }).then((saved) => (window.__saved = saved))`)
      await answerDialogAndWait(session, 'Return')
      await session.waitFor(() => session.execute('return window.__saved === false'))
      assert.equal(readFileSync(path, 'utf8'), 'the original words\n')
      assert.equal((await editorText(session)).length, 'the original words\n'.length + 16 * 8000)
      assert.equal(await session.execute(`return ${page}.document.isEdited`), true)
      assert.match(await session.execute(`return ${page}.saving.error.message`), /space/i)
      // Nothing unsaved is left behind for the next test's open.
      await session.execute(`${page}.editor.load(${page}.saving.savedText)`)
      await session.execute(`${page}.document.edited()`)
    } finally {
      execFileSync('umount', ['-l', small])
    }
  })

  test('a save over the file-size limit keeps the original file and the words, says why, and the program lives on', async () => {
    const path = join(folder, 'Limit.md')
    writeFileSync(path, 'the original words\n')
    await open(session, path)
    await typeAtEnd(session, 'many more words '.repeat(8000))
    const [pid] = programsOf(session.home)
    execFileSync('prlimit', [`--pid=${pid}`, '--fsize=65536'])
    try {
      await session.execute(`window.__saved = null; ${page}.saving.save({ isAsked: true }).then((saved) => (window.__saved = saved))`)
      await answerDialogAndWait(session, 'Return')
      await session.waitFor(() => session.execute('return window.__saved === false'))
      assert.equal(readFileSync(path, 'utf8'), 'the original words\n')
      assert.deepEqual(readdirSync(folder).filter((name) => name.endsWith('.saving')), [])
      assert.match(await session.execute(`return ${page}.saving.error.message`), /large/i)
      assert.equal(await session.execute(`return ${page}.document.isEdited`), true)
    } finally {
      // A program that the limit ended has nothing to restore; the test has failed already.
      try {
        execFileSync('prlimit', [`--pid=${pid}`, '--fsize=unlimited'], { stdio: 'ignore' })
      } catch {}
    }
    await session.execute(`${page}.editor.load(${page}.saving.savedText)`)
    await session.execute(`${page}.document.edited()`)
  })

  test('a damaged Word file says why, and the window keeps its document', async () => {
    const before = await editorText(session)
    const path = join(folder, 'Letter.docx')
    writeFileSync(path, zipSync({ '[Content_Types].xml': new TextEncoder().encode('<Types/>') }))
    const opening = session.run(`await ${page}.files.openPath(args[0])`, path)
    await answerDialogAndWait(session, 'Return')
    await opening
    assert.equal(await editorText(session), before)
    assert.notEqual(await session.execute(`return ${page}.saving.path`), path)
  })

  test('a TextBundle folder and a TextPack open with their text; saving keeps info.json and the pictures', async () => {
    const picture = Uint8Array.from({ length: 300 }, (_, i) => (i * 7) % 256)
    const info = '{"version":2,"type":"net.daringfireball.markdown","transient":false}\n'

    const bundle = join(folder, 'Trip.textbundle')
    mkdirSync(join(bundle, 'assets'), { recursive: true })
    writeFileSync(join(bundle, 'text.md'), '# Trip\n\n![](assets/map.png)\n')
    writeFileSync(join(bundle, 'info.json'), info)
    writeFileSync(join(bundle, 'assets/map.png'), picture)
    await open(session, bundle)
    assert.equal(await editorText(session), '# Trip\n\n![](assets/map.png)\n')
    await typeAtEnd(session, 'A day by the sea.\n')
    assert.equal(await session.run(`return ${page}.saving.save({ isAsked: true })`), true)
    assert.equal(readFileSync(join(bundle, 'text.md'), 'utf8'), '# Trip\n\n![](assets/map.png)\nA day by the sea.\n')
    assert.equal(readFileSync(join(bundle, 'info.json'), 'utf8'), info)
    assert.deepEqual(new Uint8Array(readFileSync(join(bundle, 'assets/map.png'))), picture)

    const pack = join(folder, 'Walk.textpack')
    writeFileSync(pack, zipSync({
      'Walk.textbundle/text.md': new TextEncoder().encode('# Walk\n\n![](assets/path.png)\n'),
      'Walk.textbundle/info.json': new TextEncoder().encode(info),
      'Walk.textbundle/assets/path.png': picture,
    }))
    await open(session, pack)
    assert.equal(await editorText(session), '# Walk\n\n![](assets/path.png)\n')
    await typeAtEnd(session, 'Through the woods.\n')
    assert.equal(await session.run(`return ${page}.saving.save({ isAsked: true })`), true)
    const entries = unzipSync(new Uint8Array(readFileSync(pack)))
    assert.equal(new TextDecoder().decode(entries['Walk.textbundle/text.md']), '# Walk\n\n![](assets/path.png)\nThrough the woods.\n')
    JSON.parse(new TextDecoder().decode(entries['Walk.textbundle/info.json']))
    assert.deepEqual(entries['Walk.textbundle/assets/path.png'], picture)
  })

  test('saving a TextBundle keeps the files its text names in a link, an HTML picture or a reference, spelled with percent signs', async () => {
    const bundle = join(folder, 'Spelled.textbundle')
    mkdirSync(join(bundle, 'assets'), { recursive: true })
    writeFileSync(join(bundle, 'text.md'),
      '# Spelled\n\nSee [the report](assets/My%20Report.pdf) and <img src="assets/caf%C3%A9.png">.\n\n![][map]\n\n[map]: assets/old%20map.png\n')
    const named = ['My Report.pdf', 'café.png', 'old map.png']
    for (const name of [...named, 'unused.png']) writeFileSync(join(bundle, 'assets', name), `the bytes of ${name}`)
    await open(session, bundle)
    await typeAtEnd(session, 'More words.\n')
    assert.equal(await session.run(`return ${page}.saving.save({ isAsked: true })`), true)
    assert.deepEqual(readdirSync(join(bundle, 'assets')).sort(), [...named].sort())
    for (const name of named) assert.equal(readFileSync(join(bundle, 'assets', name), 'utf8'), `the bytes of ${name}`)
  })

  test('a second start opens another file in a new window, and the same file again brings its window forward', async () => {
    const other = join(folder, 'Other.md')
    writeFileSync(other, '# Other\n')
    const windows = documentWindows().length
    assert.equal(await handedOver(launch({ home: session.home, cwd: folder, args: ['Other.md'] })), 0)
    await session.waitFor(() => documentWindows().length === windows + 1)
    const opened = documentWindows().length
    assert.equal(await handedOver(launch({ home: session.home, cwd: folder, args: [other] })), 0)
    await sleep(500)
    assert.equal(documentWindows().length, opened)
  })

  test('with autosave and copies on, typed words reach the file and a whole copy in the folder named after it', async () => {
    const path = join(folder, 'Kept.md')
    writeFileSync(path, 'kept\n')
    await open(session, path)
    await session.execute(`${page}.settings.setApp('functionality.files.autosave', true)`)
    await session.execute(`${page}.settings.setApp('functionality.files.copies', true)`)
    try {
      await typeAtEnd(session, 'typed')
      const copies = join(folder, 'Kept')
      const copy = await session.waitFor(() => existsSync(copies) && readdirSync(copies).find((name) => !name.startsWith('.')))
      assert.match(copy, /^Kept - \d{6} - \d{6}\.md$/)
      assert.equal(readFileSync(path, 'utf8'), 'kept\ntyped')
      assert.equal(readFileSync(join(copies, copy), 'utf8'), 'kept\ntyped')
      assert.deepEqual(readdirSync(copies), [copy])
    } finally {
      await session.execute(`${page}.settings.setApp('functionality.files.copies', false)`)
      await session.execute(`${page}.settings.setApp('functionality.files.autosave', false)`)
    }
  })

  test('with autosave on and the file\'s folder gone, closing asks, and Enter or Space on the question keeps the window and its words', async () => {
    const gone = join(folder, 'gone')
    mkdirSync(gone)
    const path = join(gone, 'Gone.md')
    writeFileSync(path, 'kept\n')
    await open(session, path)
    await session.execute(`${page}.settings.setApp('functionality.files.autosave', true)`)
    try {
      rmSync(gone, { recursive: true })
      await typeAtEnd(session, 'typed')
      // The autosave that fails says so once.
      await answerDialogAndWait(session, 'Return')
      const titled = () => documentWindows().find((id) => execFileSync('xdotool', ['getwindowname', id], { encoding: 'utf8' }).trim() === 'Gone.md')
      for (const key of ['Return', 'space']) {
        const window = await session.waitFor(titled)
        activate(window)
        press('ctrl+w')
        await answerDialogAndWait(session, key)
        await sleep(300)
        assert.ok(documentWindows().includes(window), `${key} closed the window`)
        assert.equal(await editorText(session), 'kept\ntyped')
      }
    } finally {
      await session.execute(`${page}.settings.setApp('functionality.files.autosave', false)`)
      // The folder comes back, and Save writes the words there: nothing is left unsaved for the next test.
      mkdirSync(gone, { recursive: true })
      await session.run(`await ${page}.saving.save({ isAsked: true })`)
    }
    assert.equal(readFileSync(path, 'utf8'), 'kept\ntyped')
  })

  test('closing a window with unsaved words asks; Cancel keeps it open', async () => {
    const path = join(folder, 'Close.md')
    writeFileSync(path, 'kept\n')
    await open(session, path)
    await typeAtEnd(session, 'not saved')
    const titled = () => documentWindows().find((id) => execFileSync('xdotool', ['getwindowname', id], { encoding: 'utf8' }).trim() === 'Close.md')
    const window = await session.waitFor(titled)
    activate(window)
    press('ctrl+w')
    await answerDialogAndWait(session, 'Escape')
    await sleep(300)
    assert.ok(documentWindows().includes(window))
    assert.equal(await editorText(session), 'kept\nnot saved')
    assert.equal(readFileSync(path, 'utf8'), 'kept\n')
  })
})

test('a file that cannot be opened at start says so above the window, not hidden behind it', async () => {
  const folder = mkdtempSync(join(tmpdir(), 'scrivelle-unopenable-'))
  const path = join(folder, 'Binary.md')
  writeFileSync(path, Buffer.from([0, 1, 2, 3, 0x81, 0xff, 0]))
  const program = launch({ args: [path] })
  try {
    const stacked = () => {
      const line = execFileSync('xprop', ['-root', '_NET_CLIENT_LIST_STACKING'], { encoding: 'utf8' })
      return [...line.matchAll(/0x[0-9a-f]+/g)].map((match) => Number.parseInt(match[0], 16))
    }
    const [dialog] = await waitUntilFound(() => dialogWindows())
    await waitUntilFound(() => documentWindows())
    // The window shows once its first frame is ready, or after three seconds at the latest.
    await sleep(3500)
    const order = stacked()
    const [window] = documentWindows()
    assert.ok(order.indexOf(Number(dialog)) > order.indexOf(Number(window)), `stacking ${order} with the dialog ${dialog} and the window ${window}`)
  } finally {
    program.kill('SIGKILL')
    await program.exited
    rmSync(folder, { recursive: true, force: true })
  }
})

/** Waits, looking every 100 ms for at most 15 s, until `find` answers a list that is not empty. */
async function waitUntilFound(find) {
  for (const end = Date.now() + 15000; ; await sleep(100)) {
    const found = find()
    if (found.length) return found
    if (Date.now() > end) throw new Error('timed out waiting')
  }
}
