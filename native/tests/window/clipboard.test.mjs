// The clipboard in the real window: copying a bold word puts HTML and plain text on the system
// clipboard, and tab-separated rows put there by another program paste as a table.
import { test, describe, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync, spawn } from 'node:child_process'
import { writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { freshHome, start, documentWindows, waitUntil } from './driver.mjs'

const key = (...keys) => execFileSync('xdotool', ['key', '--clearmodifiers', ...keys])
const clipboard = (type, selection = 'clipboard') => {
  try {
    return execFileSync('xclip', ['-o', '-selection', selection, '-t', type], { encoding: 'utf8', timeout: 3000 })
  } catch {
    return ''
  }
}

describe('the clipboard in the window', () => {
  let session
  let main

  before(async () => {
    const home = freshHome()
    writeFileSync(join(home, 'note.md'), 'a **bold** word\n\nnext\n')
    session = await start({ home, cwd: home, args: ['note.md'] })
    await session.waitFor(async () => (await session.execute('return document.querySelector(".cm-content")?.textContent ?? ""')).includes('word'))
    ;[main] = documentWindows()
    execFileSync('xdotool', ['windowactivate', '--sync', main])
    await session.waitFor(() => session.execute('return document.activeElement?.classList.contains("cm-content")'))
  })
  after(async () => session?.close())

  test('copying a bold word writes its HTML and its plain text', async () => {
    await session.execute(`__SCRIVELLE__.targets.editor.view().dispatch({ selection: { anchor: 4, head: 8 } })`)
    key('ctrl+c')
    await waitUntil(() => clipboard('text/plain') === 'bold', 5000)
    assert.match(clipboard('text/html'), /<strong>bold<\/strong>/)
  })

  test('tab-separated rows from another program paste as a table on an empty line', async () => {
    // xclip stays up to serve the clipboard until the window takes it.
    const owner = spawn('xclip', ['-i', '-selection', 'clipboard', '-t', 'UTF8_STRING', '-loops', '3'], { stdio: ['pipe', 'ignore', 'ignore'] })
    owner.stdin.end('name\tsize\napple\t3\n')
    await waitUntil(() => clipboard('UTF8_STRING') === 'name\tsize\napple\t3\n', 5000)
    await session.execute(`__SCRIVELLE__.targets.editor.view().dispatch({ selection: { anchor: 'a **bold** word\\n'.length } })`)
    key('ctrl+v')
    const table = '| name | size |\n| --- | --- |\n| apple | 3 |'
    await session.waitFor(async () => (await session.execute('return __SCRIVELLE__.targets.editor.getText()')).includes(table))
    assert.equal(await session.execute('return __SCRIVELLE__.targets.editor.getText()'), `a **bold** word\n\n${table}\n\nnext\n`)
    owner.kill()
  })

  test('a copy pasted into a window opened after it brings its Markdown, link address and all', async () => {
    await session.execute(`__SCRIVELLE__.targets.editor.load('see **bold** [site](http://x.y)')`)
    await session.execute(`__SCRIVELLE__.targets.editor.view().dispatch({ selection: { anchor: 0, head: 29 } })`)
    key('ctrl+c')
    await waitUntil(() => clipboard('text/plain') === 'see bold site', 5000)
    key('ctrl+n')
    await waitUntil(() => documentWindows().length === 2, 10000)
    const other = documentWindows().find((id) => id !== main)
    execFileSync('xdotool', ['windowactivate', '--sync', other])
    key('ctrl+v')
    // The new window's Markdown, read back through its Markdown view's copy.
    key('ctrl+minus')
    await waitUntil(() => {
      if (clipboard('text/plain') === 'see **bold** [site](http://x.y)') return true
      key('ctrl+a', 'ctrl+c')
      return false
    }, 10000)
  })
})

describe('middle-click paste in the window', () => {
  let session

  before(async () => {
    const home = freshHome()
    writeFileSync(join(home, 'note.md'), 'first\n\n\n\nlast\n')
    session = await start({ home, cwd: home, args: ['note.md'] })
    await session.waitFor(async () => (await session.execute('return document.querySelector(".cm-content")?.textContent ?? ""')).includes('last'))
    const [id] = documentWindows()
    execFileSync('xdotool', ['windowactivate', '--sync', id])
    await session.waitFor(() => session.execute('return document.activeElement?.classList.contains("cm-content")'))
  })
  after(async () => session?.close())

  test('the primary selection pastes through the paste path: tab-separated rows become a table where the click was', async () => {
    const owner = spawn('xclip', ['-i', '-selection', 'primary', '-t', 'UTF8_STRING', '-loops', '10'], { stdio: ['pipe', 'ignore', 'ignore'] })
    owner.stdin.end('name\tsize\npear\t2\n')
    try {
      await waitUntil(() => clipboard('UTF8_STRING', 'primary') === 'name\tsize\npear\t2\n', 5000)
      // The click goes to the end of the first line, with the caret elsewhere.
      const [x, y] = await session.execute(`
        const view = __SCRIVELLE__.targets.editor.view()
        view.dispatch({ selection: { anchor: view.state.doc.length } })
        const box = view.coordsAtPos(view.state.doc.line(1).to)
        return [Math.round(box.left) + 1, Math.round((box.top + box.bottom) / 2)]`)
      const [id] = documentWindows()
      execFileSync('xdotool', ['mousemove', '--window', id, String(x), String(y), 'click', '2'])
      const table = '| name | size |\n| --- | --- |\n| pear | 2 |'
      await session.waitFor(async () => (await session.execute('return __SCRIVELLE__.targets.editor.getText()')).includes(table))
      // The table stands where the click was, not at the caret, apart from the text by empty lines.
      const text = await session.execute('return __SCRIVELLE__.targets.editor.getText()')
      assert.ok(text.startsWith(`first\n\n${table}\n\n`) && text.endsWith('\nlast\n'), JSON.stringify(text))
    } finally {
      owner.kill()
    }
  })
})
