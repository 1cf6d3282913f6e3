// The block keys in the real window: a list typed at the end of a file ends on an empty item,
// the file on disk reads what the user sees, and deleting a word keeps the blocks whole.
import { test, describe, before, after } from 'node:test'
import { execFileSync } from 'node:child_process'
import { readFileSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { documentWindows, freshHome, start } from './driver.mjs'

const press = (...keys) => execFileSync('xdotool', ['key', '--clearmodifiers', ...keys])
const type = (text) => execFileSync('xdotool', ['type', '--delay', '20', text])

describe('block keys in the window', () => {
  let session
  let home
  const text = () => session.execute('return __SCRIVELLE__.targets.editor.getText()')

  before(async () => {
    home = freshHome()
    writeFileSync(join(home, 'list.md'), '- one')
    session = await start({ home, cwd: home, args: ['list.md'] })
    await session.waitFor(async () => (await text()) === '- one')
    const [id] = documentWindows()
    execFileSync('xdotool', ['windowactivate', '--sync', id])
    await session.waitFor(() => session.execute('return document.activeElement?.classList.contains("cm-content")'))
  })
  after(async () => session?.close())

  test('Enter continues the list, Enter on the empty item ends it, and Ctrl+S saves what shows', async () => {
    press('ctrl+End')
    press('Return')
    type('two')
    await session.waitFor(async () => (await text()) === '- one\n- two')
    press('Return')
    press('Return')
    type('after')
    await session.waitFor(async () => (await text()) === '- one\n- two\n\nafter')
    press('ctrl+s')
    await session.waitFor(() => readFileSync(join(home, 'list.md'), 'utf8') === '- one\n- two\n\nafter')
  })

  test('Ctrl+Delete before a code block leaves its fence, and into a heading drops its marks', async () => {
    const before = 'a\n\n```\ncode\n```\n\nend\n\n# Head'
    await session.execute(`__SCRIVELLE__.targets.editor.load(arguments[0])`, before)
    const caretAfter = (word) =>
      session.execute(`const v = __SCRIVELLE__.targets.editor.view(); v.dispatch({ selection: { anchor: v.state.doc.toString().indexOf(arguments[0]) + arguments[0].length } }); v.focus()`, word)
    await caretAfter('a')
    press('ctrl+Delete')
    await caretAfter('end')
    press('ctrl+Delete')
    await session.waitFor(async () => (await text()) === 'a\n\n```\ncode\n```\n\nendHead')
  })

  test('End stops at the end of a paragraph, so typing goes on there', async () => {
    await session.execute(`__SCRIVELLE__.targets.editor.load(arguments[0])`, 'one two\n\nnext')
    await session.execute(`const v = __SCRIVELLE__.targets.editor.view(); v.dispatch({ selection: { anchor: 0 } }); v.focus()`)
    press('End')
    type(' three')
    await session.waitFor(async () => (await text()) === 'one two three\n\nnext')
  })
})
