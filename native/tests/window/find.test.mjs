// Find and block moves in the real window: Ctrl+F opens the find bar, a typed word is found and
// Enter selects its next match; Alt+ArrowUp moves a paragraph above the one before it; ArrowLeft
// steps over a heading's hidden marks.
import { test, describe, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { freshHome, start, documentWindows } from './driver.mjs'

const key = (...keys) => execFileSync('xdotool', ['key', '--clearmodifiers', ...keys])
const type = (text) => execFileSync('xdotool', ['type', '--clearmodifiers', '--delay', '30', text])

describe('find and moves in the window', () => {
  let session

  before(async () => {
    const home = freshHome()
    writeFileSync(join(home, 'note.md'), 'A cat sat.\n\nAnother cat ran.\n')
    session = await start({ home, cwd: home, args: ['note.md'] })
    await session.waitFor(async () => (await session.execute('return document.querySelector(".cm-content")?.textContent ?? ""')).includes('Another cat'))
    const [id] = documentWindows()
    execFileSync('xdotool', ['windowactivate', '--sync', id])
    await session.waitFor(() => session.execute('return document.activeElement?.classList.contains("cm-content")'))
  })
  after(async () => session?.close())

  const selection = () => session.execute('const { from, to } = __SCRIVELLE__.targets.editor.view().state.selection.main; return [from, to]')

  test('Ctrl+F, a word, and Enter selects the next match', async () => {
    key('ctrl+f')
    await session.waitFor(() => session.execute('return document.activeElement?.closest(".find-field") !== null'))
    type('cat')
    await session.waitFor(async () => JSON.stringify(await selection()) === '[2,5]')
    key('Return')
    await session.waitFor(async () => JSON.stringify(await selection()) === '[20,23]')
    assert.equal(await session.execute('return document.querySelector(".find .count")?.textContent'), '2 of 2')
    key('Escape')
    await session.waitFor(() => session.execute('return document.activeElement?.classList.contains("cm-content")'))
  })

  test('Alt+ArrowUp moves a paragraph', async () => {
    await session.execute('__SCRIVELLE__.targets.editor.view().dispatch({ selection: { anchor: 14 } })')
    key('alt+Up')
    await session.waitFor(async () => (await session.execute('return __SCRIVELLE__.targets.editor.getText()')) === 'Another cat ran.\n\nA cat sat.\n')
  })

  test('ArrowLeft at a heading text steps over its hidden marks to the text above', async () => {
    await session.execute('__SCRIVELLE__.targets.editor.load("Intro\\n\\n## Head"); __SCRIVELLE__.targets.editor.view().dispatch({ selection: { anchor: 10 } })')
    key('Left')
    await session.waitFor(() => session.execute('return __SCRIVELLE__.targets.editor.view().state.selection.main.head === 5'))
  })
})
