// Document windows in the real program, driven as a user does: a new window opens beside the
// focused one and takes the focus; Quit closes every window and the program ends with code 0.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { launch, freshHome, documentWindows, geometry, sleep, waitUntil } from './driver.mjs'

async function waitForWindows(count, program) {
  for (let i = 0; i < 150; i++) {
    const ids = documentWindows()
    if (ids.length === count) return ids
    await sleep(100)
  }
  throw new Error(`expected ${count} windows, have ${documentWindows().length}: ${program.output}`)
}

/** Activates "main" and presses Ctrl+N; answers both windows' ids. */
async function openSecond(program) {
  const [main] = await waitForWindows(1, program)
  execFileSync('xdotool', ['windowactivate', '--sync', main])
  await waitUntil(() => execFileSync('xdotool', ['getactivewindow'], { encoding: 'utf8' }).trim() === main)
  execFileSync('xdotool', ['key', '--clearmodifiers', 'ctrl+n'])
  const ids = await waitForWindows(2, program)
  const second = ids.find((id) => id !== main)
  // The new window is placed and then takes the focus.
  const active = () => execFileSync('xdotool', ['getactivewindow'], { encoding: 'utf8' }).trim()
  await waitUntil(() => active() === second).catch(() => {})
  return { main, second }
}

test('New opens a focused window beside "main"; Quit closes both and ends with code 0', async () => {
  const home = freshHome()
  // A saved placement, so "main" starts at a known place rather than centred.
  mkdirSync(join(home, '.config/app.scrivelle'), { recursive: true })
  writeFileSync(
    join(home, '.config/app.scrivelle/.window-state.json'),
    JSON.stringify({ main: { width: 800, height: 600, x: 100, y: 100, prev_x: 100, prev_y: 100, maximized: false, visible: true, decorated: true, fullscreen: false } }),
  )
  const program = launch({ home, cwd: home })
  try {
    const { main, second } = await openSecond(program)
    const a = geometry(main)
    const b = geometry(second)
    assert.deepEqual([b.WIDTH, b.HEIGHT], [a.WIDTH, a.HEIGHT], 'the new window has the content size of the focused one')
    assert.ok(b.X > a.X && b.Y > a.Y, `placed beside, down and to the right: ${JSON.stringify({ a, b })}`)
    assert.equal(execFileSync('xdotool', ['getactivewindow'], { encoding: 'utf8' }).trim(), second)

    execFileSync('xdotool', ['key', '--clearmodifiers', 'ctrl+q'])
    const code = await Promise.race([program.exited, sleep(15000).then(() => 'still running')])
    assert.equal(code, 0, program.output)
    assert.equal(documentWindows().length, 0)
  } finally {
    program.kill()
    await program.exited
  }
})

test('closing one of two windows leaves the other; closing the last ends the program', async () => {
  const home = freshHome()
  const program = launch({ home, cwd: home })
  try {
    const { main, second } = await openSecond(program)
    execFileSync('xdotool', ['windowactivate', '--sync', second])
    execFileSync('xdotool', ['key', '--clearmodifiers', 'ctrl+w'])
    await waitForWindows(1, program)
    assert.equal(program.exitCode, null)
    execFileSync('xdotool', ['windowactivate', '--sync', main])
    execFileSync('xdotool', ['key', '--clearmodifiers', 'ctrl+w'])
    const code = await Promise.race([program.exited, sleep(15000).then(() => 'still running')])
    assert.equal(code, 0, program.output)
  } finally {
    program.kill()
    await program.exited
  }
})

/** The web processes the program started: WebKit's page processes among its descendants. */
function webProcesses(pid) {
  const children = new Map()
  for (const entry of readdirSync('/proc').filter((e) => /^\d+$/.test(e))) {
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8')
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1])
      children.set(parent, [...(children.get(parent) ?? []), Number(entry)])
    } catch {}
  }
  const found = []
  const walk = (p) => {
    for (const child of children.get(p) ?? []) {
      try {
        if (readFileSync(`/proc/${child}/comm`, 'utf8').startsWith('WebKitWebProces')) found.push(child)
      } catch {}
      walk(child)
    }
  }
  walk(pid)
  return found
}

test('a second document window shares the first one\'s web process', async () => {
  const home = freshHome()
  const program = launch({ home, cwd: home })
  try {
    await openSecond(program)
    await waitUntil(() => webProcesses(program.pid).length > 0)
    assert.equal(webProcesses(program.pid).length, 1)
  } finally {
    program.kill()
    await program.exited
  }
})
