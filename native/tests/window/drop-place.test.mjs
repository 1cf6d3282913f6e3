// A picture dragged from another program onto a blank line of the text: the drop caret shows
// on the way, and the picture's link lands on that line as a paragraph of its own.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync, spawn } from 'node:child_process'
import { writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { start, root, windowsNamed, documentWindows, geometry, sleep, dragSourceWindow } from './driver.mjs'

const xdotool = (...args) => execFileSync('xdotool', args.map(String))

test('a picture dropped onto a blank line inserts its link there', async () => {
  const session = await start()
  const file = join(session.home, 'dropped.png')
  // A 1×1 PNG.
  writeFileSync(file, Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==', 'base64'))
  const source = spawn(join(root, 'build/native/drag_source'), [file], { stdio: 'ignore' })
  try {
    await session.execute(`
      const view = __SCRIVELLE__.targets.editor.view()
      view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: 'first paragraph\\n\\n\\n\\nsecond paragraph' } })
      window.__carets = []
      new MutationObserver(() => {
        const caret = document.querySelector('.cm-drop-caret')
        if (caret && caret.style.display !== 'none') window.__carets.push(caret.className)
      }).observe(document.body, { subtree: true, attributes: true, attributeFilter: ['style', 'class'] })`)
    // The blank line in the middle (line 3), in the window's own coordinates.
    const point = await session.execute(`
      const view = __SCRIVELLE__.targets.editor.view()
      const box = view.coordsAtPos(view.state.doc.line(3).from)
      return { x: box.left + 4, y: (box.top + box.bottom) / 2 }`)
    const sourceId = await dragSourceWindow()
    const [target] = documentWindows()
    const from = geometry(sourceId)
    const to = geometry(target)
    // The page's origin on the screen, found from where a plain pointer move lands in the page.
    await session.execute(`window.addEventListener('mousemove', (e) => { window.__moved = { x: e.clientX, y: e.clientY } })`)
    xdotool('mousemove', to.X + point.x, to.Y + point.y)
    await session.waitFor(() => session.execute('return !!window.__moved'), { timeout: 3000 })
    const moved = await session.execute('return window.__moved')
    const end = { x: to.X + point.x - (moved.x - point.x), y: to.Y + point.y - (moved.y - point.y) }
    xdotool('mousemove', from.X + 60, from.Y + 50)
    xdotool('mousedown', 1)
    for (let step = 1; step <= 12; step++) {
      xdotool('mousemove', Math.round(from.X + 60 + ((end.x - from.X - 60) * step) / 12), Math.round(from.Y + 50 + ((end.y - from.Y - 50) * step) / 12))
      await sleep(60)
    }
    await sleep(300)
    xdotool('mouseup', 1)
    const text = () => session.execute('return __SCRIVELLE__.targets.editor.getText()')
    await session.waitFor(async () => (await text()).includes('dropped.png'), { timeout: 5000 })
      .catch(async (e) => { throw new Error(`${e.message}: ${JSON.stringify(await text())}`) })
    // The empty paragraph the three blank lines stand for gives way to the picture.
    assert.match(await text(), /^first paragraph\n\n\n!\[[^\]]*\]\([^)]*dropped\.png\)\n\nsecond paragraph$/)
    assert.ok((await session.execute('return window.__carets')).length > 0, 'the drop caret never showed')
    assert.equal(await session.execute('return document.querySelector(".cm-drop-caret").style.display'), 'none')
  } finally {
    source.kill()
    await session.close()
  }
})
