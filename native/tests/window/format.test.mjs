// Formatting in the real window: a selected word made bold with Ctrl+B is saved as "**word**",
// and Ctrl+Z with another save gives the file back as it was.
import { test, describe, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { readFileSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { freshHome, start, documentWindows, waitUntil } from './driver.mjs'

const key = (...keys) => execFileSync('xdotool', ['key', '--clearmodifiers', ...keys])

describe('format keys in the window', () => {
  let session
  let file

  before(async () => {
    const home = freshHome()
    file = join(home, 'note.md')
    writeFileSync(file, 'one word here\n')
    session = await start({ home, cwd: home, args: ['note.md'] })
    await session.waitFor(async () => (await session.execute('return document.querySelector(".cm-content")?.textContent ?? ""')).includes('one word here'))
    const [id] = documentWindows()
    execFileSync('xdotool', ['windowactivate', '--sync', id])
    await session.waitFor(() => session.execute('return document.activeElement?.classList.contains("cm-content")'))
  })
  after(async () => session?.close())

  test('Ctrl+B on a selected word and Ctrl+S write its marks; Ctrl+Z and Ctrl+S take them back', async () => {
    await session.execute(`__SCRIVELLE__.targets.editor.view().dispatch({ selection: { anchor: 4, head: 8 } })`)
    key('ctrl+b')
    await session.waitFor(async () => (await session.execute('return __SCRIVELLE__.targets.editor.getText()')) === 'one **word** here\n')
    key('ctrl+s')
    await waitUntil(() => readFileSync(file, 'utf8') === 'one **word** here\n', 10000)
    key('ctrl+z')
    await session.waitFor(async () => (await session.execute('return __SCRIVELLE__.targets.editor.getText()')) === 'one word here\n')
    key('ctrl+s')
    await waitUntil(() => readFileSync(file, 'utf8') === 'one word here\n', 10000)
    assert.equal(readFileSync(file, 'utf8'), 'one word here\n')
  })
})
