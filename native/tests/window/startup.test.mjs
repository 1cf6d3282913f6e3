// Start-up, second starts and the placement of "main" in the real program.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { mkdirSync, readFileSync, writeFileSync, existsSync } from 'node:fs'
import { join } from 'node:path'
import { launch, start, freshHome, documentWindows, geometry, xprop, sleep, waitUntil } from './driver.mjs'

async function waitForWindow(program, count = 1) {
  for (let i = 0; i < 150; i++) {
    const ids = documentWindows()
    if (ids.length >= count) return ids
    await sleep(100)
  }
  throw new Error('no window: ' + program.output)
}

async function stop(program) {
  program.kill()
  await program.exited
}

test('"main" receives the command-line path; a later path opens beside it', async () => {
  const home = freshHome()
  writeFileSync(join(home, 'rel.md'), '# Rel\n')
  writeFileSync(join(home, 'later.md'), '# Later\n')
  const session = await start({ home, cwd: home, args: ['-x', 'rel.md'] })
  const given = () => session.execute('return __SCRIVELLE__.targets.saving.path')
  try {
    await session.waitFor(async () => (await given()) === join(home, 'rel.md'))
    // "main" now holds rel.md, so the next path gets a window of its own.
    const second = launch({ home, cwd: home, args: ['later.md'] })
    assert.equal(await second.exited, 0)
    await session.waitFor(() => documentWindows().length === 2)
    assert.equal(await given(), join(home, 'rel.md'))
  } finally {
    await session.close()
  }
})

test('a second start hands over its file, exits 0 and opens no second process', async () => {
  const home = freshHome()
  writeFileSync(join(home, 'a.md'), '# A\n')
  const session = await start({ home, cwd: home })
  const shown = () => session.execute('return __SCRIVELLE__.targets.saving.path')
  try {
    const second = launch({ home, cwd: home, args: ['a.md'] })
    assert.equal(await second.exited, 0, second.output)
    // The untouched "main" takes the file, given relative to the second start's folder.
    await session.waitFor(async () => (await shown()) === join(home, 'a.md'))
    assert.equal(documentWindows().length, 1)
  } finally {
    await session.close()
  }
})

test('without a session bus the program runs on its own and says so', async () => {
  const home = freshHome()
  const env = { DBUS_SESSION_BUS_ADDRESS: `unix:path=${join(home, 'no-bus')}` }
  const program = launch({ home, cwd: home, env })
  try {
    await waitForWindow(program)
    await waitUntil(() => /no session bus/.test(program.output)).catch(() => {})
    assert.match(program.output, /no session bus/)
    assert.equal(program.exitCode, null, 'it runs')
  } finally {
    await stop(program)
  }
})

test('a second start without a file restores a minimised "main"', async () => {
  const home = freshHome()
  const program = launch({ home, cwd: home })
  try {
    const [id] = await waitForWindow(program)
    execFileSync('xdotool', ['windowminimize', '--sync', id])
    assert.equal(documentWindows().length, 0)
    const second = launch({ home, cwd: home })
    assert.equal(await second.exited, 0)
    await waitForWindow(program)
    const active = execFileSync('xdotool', ['getactivewindow'], { encoding: 'utf8' }).trim()
    assert.equal(active, id)
  } finally {
    await stop(program)
  }
})

test('the placement of "main" is saved after it stops moving and restored at the next start', async () => {
  const home = freshHome()
  const state = join(home, '.config/app.scrivelle/.window-state.json')
  let program = launch({ home, cwd: home })
  let id
  try {
    ;[id] = await waitForWindow(program)
    // First run: an outer frame of 1728×1080, window-manager frame included, centred on the
    // 1920×1200 screen. The frame is known only once the window is mapped; the placement waits
    // for it instead of counting it as nothing.
    const outer = () => {
      const info = execFileSync('xwininfo', ['-id', id], { encoding: 'utf8' })
      const field = (name) => Number(info.match(new RegExp(name + ':\\s+(-?\\d+)'))[1])
      const [left, right, top, bottom] = xprop(id, '_NET_FRAME_EXTENTS').split('=')[1].split(',').map(Number)
      return {
        x: field('Absolute upper-left X') - left,
        y: field('Absolute upper-left Y') - top,
        width: field('Width') + left + right,
        height: field('Height') + top + bottom,
      }
    }
    const expected = { x: 96, y: 60, width: 1728, height: 1080 }
    await waitUntil(() => JSON.stringify(outer()) === JSON.stringify(expected)).catch(() => {})
    assert.deepEqual(outer(), expected)
    for (const x of [100, 140, 180]) {
      execFileSync('xdotool', ['windowsize', '--sync', id, '900', '700'])
      execFileSync('xdotool', ['windowmove', '--sync', id, String(x), '120'])
      await sleep(200)
    }
    // Saved half a second after the last move.
    const saved = () => (existsSync(state) ? JSON.parse(readFileSync(state, 'utf8') || '{}').main : undefined)
    await waitUntil(() => saved()?.width === 900).catch(() => {})
    assert.ok(existsSync(state), 'saved half a second after the last move')
    assert.deepEqual([saved().width, saved().height], [900, 700])
  } finally {
    await stop(program)
  }
  program = launch({ home, cwd: home })
  try {
    ;[id] = await waitForWindow(program)
    await waitUntil(() => geometry(id).WIDTH === 900 && geometry(id).HEIGHT === 700).catch(() => {})
    const again = geometry(id)
    assert.deepEqual([again.WIDTH, again.HEIGHT], [900, 700])
  } finally {
    await stop(program)
  }
})

test('an unreadable window-state file means neither restore nor first-run placement', async () => {
  const home = freshHome()
  mkdirSync(join(home, '.config/app.scrivelle'), { recursive: true })
  writeFileSync(join(home, '.config/app.scrivelle/.window-state.json'), '{ not json')
  const program = launch({ home, cwd: home })
  try {
    const [id] = await waitForWindow(program)
    const { WIDTH, HEIGHT } = geometry(id)
    assert.deepEqual([WIDTH, HEIGHT], [1000, 760])
  } finally {
    await stop(program)
  }
})

test('a note-mode frame left from the last run places "main", even on the first run', async () => {
  const home = freshHome()
  const folder = join(home, '.config/app.scrivelle')
  mkdirSync(folder, { recursive: true })
  writeFileSync(join(folder, '.note-mode-frame.json'), JSON.stringify({ x: 300, y: 200, width: 700, height: 500 }))
  const program = launch({ home, cwd: home })
  try {
    const [id] = await waitForWindow(program)
    await waitUntil(() => geometry(id).WIDTH === 700 && geometry(id).HEIGHT === 500).catch(() => {})
    const { WIDTH, HEIGHT } = geometry(id)
    assert.deepEqual([WIDTH, HEIGHT], [700, 500])
    assert.equal(existsSync(join(folder, '.note-mode-frame.json')), false, 'read once, then removed')
  } finally {
    await stop(program)
  }
})
