// The clipboard in the real window: copying a bold word puts HTML and plain text on the system
// clipboard, and tab-separated rows put there by another program paste as a table.
import { test, describe, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync, spawn } from 'node:child_process'
import { writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { freshHome, start, documentWindows, waitUntil } from './driver.mjs'

const key = (...keys) => execFileSync('xdotool', ['key', '--clearmodifiers', ...keys])
const clipboard = (type) => {
  try {
    return execFileSync('xclip', ['-o', '-selection', 'clipboard', '-t', type], { encoding: 'utf8', timeout: 3000 })
  } catch {
    return ''
  }
}

describe('the clipboard in the window', () => {
  let session

  before(async () => {
    const home = freshHome()
    writeFileSync(join(home, 'note.md'), 'a **bold** word\n\nnext\n')
    session = await start({ home, cwd: home, args: ['note.md'] })
    await session.waitFor(async () => (await session.execute('return document.querySelector(".cm-content")?.textContent ?? ""')).includes('word'))
    const [id] = documentWindows()
    execFileSync('xdotool', ['windowactivate', '--sync', id])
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
})
