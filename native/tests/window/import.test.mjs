// Foreign files opened in the real window: an RTF and an HTML file show as Markdown, in place,
// what Markdown cannot hold is said once, and files of other programs take typed words and
// save back in place, where LibreOffice finds them with every other word.
import { test, describe, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { copyFileSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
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

  test('Word, OpenDocument, RTF and HTML files of other programs save back in place with a typed line', async () => {
    const run = (program, ...args) => execFileSync(program, args, { cwd: folder, stdio: 'pipe' })
    const source = '# Visit\n\nGrüße aus Köln, 日本語 & < > signs.\n\n7. seventh\n8. eighth\n\n| Name | Value |\n| --- | --- |\n| pipe | a \\| b |\n'
    writeFileSync(join(folder, 'visit.md'), source)
    run('pandoc', 'visit.md', '-o', 'Visit.docx')
    run('pandoc', 'visit.md', '-o', 'Visit.html')
    const office = (into, target, ...files) =>
      run('soffice', `-env:UserInstallation=file://${join(folder, 'profile')}`, '--headless', '--convert-to', target, '--outdir', join(folder, into), ...files)
    office('.', 'odt', 'Visit.docx')
    office('.', 'rtf', 'Visit.docx')
    const names = ['Visit.docx', 'Visit.odt', 'Visit.rtf', 'Visit.html']
    for (const name of names) {
      const path = join(folder, name)
      await session.run(`await ${page}.files.openPath(args[0])`, path)
      assert.equal(await session.execute(`return ${page}.saving.path`), path, name)
      assert.match(await editorText(session), /^7\. seventh\n8\. eighth$/m, name)
      await session.execute(
        `const view = ${page}.editor.view()
         view.dispatch({ changes: { from: view.state.doc.length, insert: '\\nTyped in the window.\\n' }, userEvent: 'input.type' })`,
      )
      assert.equal(await session.run(`return ${page}.saving.save({ isAsked: true })`), true, name)
    }
    assert.deepEqual(dialogWindows(), [])
    // The saved files go apart under names of their own, so that their texts do not meet.
    const saved = names.map((name) => {
      const copy = join(folder, `saved-${name.replace('.', '-')}.${name.split('.')[1]}`)
      copyFileSync(join(folder, name), copy)
      return copy
    })
    office('txt', 'txt:Text (encoded):UTF8', ...saved)
    for (const name of names) {
      const text = readFileSync(join(folder, 'txt', `saved-${name.replace('.', '-')}.txt`), 'utf8').replace(/\s+/g, ' ')
      for (const words of ['Visit', 'Grüße aus Köln, 日本語 & < > signs.', '7. seventh', '8. eighth', 'pipe', 'a | b', 'Typed in the window.']) {
        assert.ok(text.includes(words), `${name}: ${words} in ${text}`)
      }
    }
  })
})
