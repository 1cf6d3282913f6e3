// The block keys in the real window: a list typed at the end of a file ends on an empty item,
// and the file on disk reads what the user sees.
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
})
