// The editor in the real window: the program started with a file shows its text, Ctrl+Minus
// switches to the Markdown view and back, typing and undo work across the switch, and idle
// work runs where the web view has no idle callbacks.
import { test, describe, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { freshHome, start, documentWindows } from './driver.mjs'

const key = (...keys) => execFileSync('xdotool', ['key', '--clearmodifiers', ...keys])
const type = (text) => execFileSync('xdotool', ['type', '--delay', '20', text])

describe('the editor in the window', () => {
  let session
  const text = () => session.execute('return __SCRIVELLE__.targets.editor.getText()')
  const editorClass = () => session.execute('return document.querySelector(".cm-editor").className')

  before(async () => {
    const home = freshHome()
    writeFileSync(join(home, 'letter.md'), 'Dear reader,\r\n\r\nthe first paragraph.\r\n')
    session = await start({ home, cwd: home, args: ['letter.md'] })
    await session.waitFor(async () => (await session.execute('return document.querySelector(".cm-content")?.textContent ?? ""')).includes('Dear reader,'))
    const [id] = documentWindows()
    execFileSync('xdotool', ['windowactivate', '--sync', id])
    await session.waitFor(() => session.execute('return document.activeElement?.classList.contains("cm-content")'))
  })
  after(async () => session?.close())

  test('shows the file it was started with, and gives it back with its CR LF breaks', async () => {
    assert.match(await session.text('.cm-content'), /Dear reader,[\s\S]*the first paragraph\./)
    assert.equal(await text(), 'Dear reader,\r\n\r\nthe first paragraph.\r\n')
  })

  test('typing changes the text', async () => {
    await session.execute(`
      const view = __SCRIVELLE__.targets.editor.view()
      view.dispatch({ selection: { anchor: 'Dear reader'.length } })`)
    type(' and friend')
    await session.waitFor(async () => (await text()).startsWith('Dear reader and friend,\r\n'))
  })

  test('Ctrl+Minus switches to the Markdown view and back; undo works across the switch', async () => {
    key('ctrl+minus')
    await session.waitFor(async () => (await editorClass()).includes('cm-markdown'))
    assert.equal(await session.execute('return __SCRIVELLE__.targets.window.view'), 'markdown')
    key('ctrl+z')
    await session.waitFor(async () => (await text()).startsWith('Dear reader,\r\n'))
    key('ctrl+minus')
    await session.waitFor(async () => (await editorClass()).includes('cm-text'))
    key('ctrl+shift+z')
    await session.waitFor(async () => (await text()).startsWith('Dear reader and friend,\r\n'))
  })

  test('idle work runs without idle callbacks: a line typed into a heading gets its block class', async () => {
    const hasIdle = await session.execute('return typeof requestIdleCallback === "function"')
    await session.execute(`
      const view = __SCRIVELLE__.targets.editor.view()
      view.dispatch({ selection: { anchor: view.state.doc.line(3).from } })`)
    type('# ')
    await session.waitFor(() => session.execute('return !!document.querySelector(".cm-line.cm-block--heading")'))
    assert.equal(hasIdle, false, "this web view now has idle callbacks; the fallback is no longer what runs here")
  })
})
