// Save a Copy through the real Save dialog: the document is copied as PDF, HTML, plain text,
// Markdown, Word, OpenDocument and RTF beside itself, each file is read back by another program
// (pdftotext, a browser, LibreOffice), and the document's own file and state stay as they were.
import { test, describe, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { copyFileSync, readFileSync, rmSync } from 'node:fs'
import { join } from 'node:path'
import { answerDialog, startWithDocument } from './driver.mjs'

const page = '__SCRIVELLE__.targets'
const text = '# Trip notes\n\nA day by **the sea**, with shells.\n\n- towel\n- [ ] hat\n\n```\nlet tide = "low"\n```\n\n| Day | Place |\n|---|---|\n| one | beach |\n'

/** Saves a copy in a format, taking the name the Save dialog proposes. */
async function saveCopy(session, extension) {
  await session.execute(`window.__copied = false; ${page}.exporting.saveCopy(arguments[0]).then(() => (window.__copied = true))`, extension)
  await answerDialog(session)
  await session.waitFor(() => session.execute('return window.__copied === true'), { timeout: 15000 })
}

/** The words of the page a browser makes of an HTML file. */
function browserText(path) {
  const dom = execFileSync('chromium', ['--headless', '--disable-gpu', '--no-sandbox', '--dump-dom', `file://${path}`], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] })
  const body = /<body>([\s\S]*)<\/body>/.exec(dom)?.[1] ?? ''
  return body.replace(/<[^>]+>/g, ' ').replace(/\s+/g, ' ').trim()
}

describe('Save a Copy in the program', () => {
  let session
  let folder
  let document
  before(async () => {
    ;({ session, folder, path: document } = await startWithDocument('Trip.md', text, 'scrivelle-copies-'))
  })
  after(async () => {
    await session?.close()
    rmSync(folder, { recursive: true, force: true })
  })

  test('copies as PDF, HTML, text and Markdown are written and read back; the document stays itself', async () => {
    await saveCopy(session, 'pdf')
    const pdf = execFileSync('pdftotext', ['-layout', join(folder, 'Trip.pdf'), '-'], { encoding: 'utf8' })
    for (const words of ['Trip notes', 'A day by the sea, with shells.', 'towel', 'hat', 'let tide = "low"', 'Day', 'Place', 'beach']) assert.ok(pdf.includes(words), `${words} in:\n${pdf}`)

    await saveCopy(session, 'html')
    const html = readFileSync(join(folder, 'Trip.html'), 'utf8')
    assert.match(html, /^<!doctype html>/)
    assert.equal(browserText(join(folder, 'Trip.html')), 'Trip notes A day by the sea , with shells. towel hat let tide = "low" Day Place one beach')

    await saveCopy(session, 'txt')
    assert.equal(readFileSync(join(folder, 'Trip.txt'), 'utf8'), 'Trip notes\n\nA day by the sea, with shells.\n\n• towel\n\n☐ hat\n\nlet tide = "low"\n\nDay\tPlace\none\tbeach')

    await saveCopy(session, 'md')
    // The proposed name is free: the document's own name takes a number.
    assert.equal(readFileSync(join(folder, 'Trip 2.md'), 'utf8'), text)

    assert.equal(readFileSync(document, 'utf8'), text)
    assert.equal(await session.execute(`return ${page}.saving.path`), document)
    assert.equal(await session.execute('return localStorage.getItem("copy.extension")'), '"md"')
  })

  test('copies as Word, OpenDocument and RTF are written on first use and LibreOffice reads every word', async () => {
    const names = []
    for (const extension of ['docx', 'odt', 'rtf']) {
      await saveCopy(session, extension)
      // Apart under names of their own, so that LibreOffice's texts do not meet.
      names.push(join(folder, `copy-${extension}.${extension}`))
      copyFileSync(join(folder, `Trip.${extension}`), names.at(-1))
    }
    execFileSync('soffice', [`-env:UserInstallation=file://${join(folder, 'profile')}`, '--headless', '--convert-to', 'txt:Text (encoded):UTF8', '--outdir', join(folder, 'txt'), ...names], { stdio: 'ignore' })
    for (const extension of ['docx', 'odt', 'rtf']) {
      const words = readFileSync(join(folder, 'txt', `copy-${extension}.txt`), 'utf8').replace(/\s+/g, ' ')
      for (const part of ['Trip notes', 'A day by the sea, with shells.', 'towel', 'hat', 'let tide = "low"', 'Day', 'Place', 'one', 'beach']) assert.ok(words.includes(part), `${extension}: ${part} in ${words}`)
    }
    assert.equal(readFileSync(document, 'utf8'), text)
  })
})

describe('Fonts of a PDF copy', () => {
  let session
  let folder
  before(async () => {
    ;({ session, folder } = await startWithDocument('Faces.md', 'Plain, **bold**, *italic* and `code`.\n\n日本語のテキストです。\n', 'scrivelle-pdf-fonts-'))
    // The text is set in Inter rather than the desktop's interface font.
    await session.execute(`${page}.settings.setStyle('text', 'font.family', 'Inter')`)
  })
  after(async () => {
    await session?.close()
    rmSync(folder, { recursive: true, force: true })
  })

  test('the editor registers the faces of Inter and Source Code Pro from the interface\'s files', async () => {
    // Registered, not necessarily loaded: a face loads once some text needs it.
    const loaded = () => session.execute(`return [...document.fonts].filter((face) => face.status !== 'error').map((face) => face.family.replace(/"/g, '') + ' ' + face.weight + ' ' + face.style).sort()`)
    const expected = ['Inter 100 900 normal', 'Inter 400 italic', 'Inter 700 italic', 'Source Code Pro 400 italic', 'Source Code Pro 400 normal', 'Source Code Pro 700 italic', 'Source Code Pro 700 normal']
    await session.waitFor(async () => {
      const faces = await loaded()
      return expected.every((face) => faces.includes(face))
    }, { timeout: 15000 }).catch(async (error) => assert.fail(`${error.message}; loaded: ${(await loaded()).join(', ')}`))
  })

  test('embeds subsets of the interface\'s own Inter, Source Code Pro and Noto Sans JP', async () => {
    await saveCopy(session, 'pdf')
    const listed = execFileSync('pdffonts', [join(folder, 'Faces.pdf')], { encoding: 'utf8' })
    // name type encoding emb sub uni object ID: a subset is named with a six-letter tag and "+".
    const fonts = listed.split('\n').slice(2).filter(Boolean).map((line) => {
      const [name] = line.split(/\s+/)
      const [emb, sub] = line.match(/\s(yes|no)\s+(yes|no)\s+(yes|no)\s/).slice(1)
      return { name, emb, sub }
    })
    for (const face of ['Inter-Regular', 'Inter-Bold', 'Inter-Italic', 'SourceCodePro-Regular', 'NotoSansCJKjp-Regular']) {
      const font = fonts.find(({ name }) => name.replace(/^[A-Z]{6}\+/, '') === face)
      assert.ok(font, `${face} in:\n${listed}`)
      assert.match(font.name, /^[A-Z]{6}\+/)
      assert.deepEqual([font.emb, font.sub], ['yes', 'yes'], listed)
    }
  })
})
