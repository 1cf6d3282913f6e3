// A file dragged from another program onto a window: the interface hears it with its path and
// position, and the page stays where it is.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync, spawn } from 'node:child_process'
import { writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { start, root, windowsNamed, documentWindows, geometry, sleep, dragSourceWindow } from './driver.mjs'

const xdotool = (...args) => execFileSync('xdotool', args.map(String))

test('a dropped file reaches the interface and never replaces the page', async () => {
  const session = await start()
  const file = join(session.home, 'dropped ä.md')
  writeFileSync(file, '# Dropped\n')
  const source = spawn(join(root, 'build/native/drag_source'), [file], { stdio: 'ignore' })
  try {
    await session.execute(`
      window.__drops = []
      __SHELL__.window.onDragDrop((event) => window.__drops.push(event))`)
    const sourceId = await dragSourceWindow()
    const [target] = documentWindows()
    const from = geometry(sourceId)
    const to = geometry(target)
    xdotool('mousemove', from.X + 60, from.Y + 50)
    xdotool('mousedown', 1)
    for (let step = 1; step <= 12; step++) {
      xdotool('mousemove', from.X + 60 + ((to.X + 300 - from.X - 60) * step) / 12, from.Y + 50 + ((to.Y + 300 - from.Y - 50) * step) / 12)
      await sleep(60)
    }
    await sleep(300)
    xdotool('mouseup', 1)
    await session.waitFor(() => session.execute(`return window.__drops.some((e) => e.type === 'drop')`), { timeout: 5000 })
      .catch(async (e) => { throw new Error(e.message + ' ' + JSON.stringify(await session.execute('return window.__drops'))) })
    const drops = await session.execute('return window.__drops')
    const drop = drops.find((e) => e.type === 'drop')
    assert.deepEqual(drop.paths, [file])
    assert.ok(drop.position.x > 0 && drop.position.y > 0)
    assert.ok(drops.some((e) => e.type === 'enter' && e.paths[0] === file), JSON.stringify(drops.map((e) => e.type)))
    await sleep(300)
    assert.equal(await session.url(), 'scrivelle://app/index.html')
  } finally {
    source.kill()
    await session.close()
  }
})
