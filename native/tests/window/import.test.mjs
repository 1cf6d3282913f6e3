// Foreign files opened in the real window: an RTF and an HTML file show as Markdown, in place,
// and what Markdown cannot hold is said once.
import { test, describe, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { copyFileSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { dialogWindows, start, answerDialog } from './driver.mjs'

const page = '__SCRIVELLE__.targets'


const editorText = (session) => session.execute(`return ${page}.editor.getText()`)

describe('importing foreign files', () => {
  let session
  let folder
  before(async () => {
    folder = mkdtempSync(join(tmpdir(), 'scrivelle-import-'))
    session = await start()
  })
  after(async () => {
    await session?.close()
    rmSync(folder, { recursive: true, force: true })
  })

  test('an RTF and an HTML file open as Markdown', async () => {
    const rtf = join(folder, 'Letter.rtf')
    writeFileSync(rtf, '{\\rtf1\\ansi{\\fonttbl{\\f0 Helvetica;}}\\f0\\fs24{\\b\\fs32 Dear reader}\\par Body with {\\i slanted} words.\\par}')
    await session.run(`await ${page}.files.openPath(args[0])`, rtf)
    assert.equal(await editorText(session), '# Dear reader\n\nBody with *slanted* words.\n')
    assert.equal(await session.execute(`return ${page}.document.name`), 'Letter.rtf')

    const html = join(folder, 'Page.html')
    writeFileSync(html, '<!doctype html><title>P</title><h2>Section</h2><ul><li>one</li><li>two</li></ul>')
    await session.run(`await ${page}.files.openPath(args[0])`, html)
    assert.equal(await editorText(session), '## Section\n\n- one\n- two\n')
    assert.deepEqual(dialogWindows(), [])
  })

  test('a PDF written by the program opens as its Markdown, in place', async () => {
    const pdf = join(folder, 'Written.pdf')
    copyFileSync(new URL('./fixtures/Written.pdf', import.meta.url), pdf)
    await session.run(`await ${page}.files.openPath(args[0])`, pdf)
    assert.equal(await editorText(session), '# Written here\n\nIts words come back *exactly*.\n\n- one\n- two\n')
    assert.equal(await session.execute(`return ${page}.document.name`), 'Written.pdf')
    assert.deepEqual(dialogWindows(), [])
  })

  test('a script in an HTML file is left out and said to be', async () => {
    const html = join(folder, 'Active.html')
    writeFileSync(html, '<p>Safe words</p><script>document.title = "ran"</script>')
    const opening = session.run(`await ${page}.files.openPath(args[0])`, html)
    await answerDialog(session)
    await opening
    assert.equal(await editorText(session), 'Safe words\n')
    assert.notEqual(await session.execute('return document.title'), 'ran')
  })
})
