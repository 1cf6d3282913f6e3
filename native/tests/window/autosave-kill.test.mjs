// Autosave against a hard kill: the program is killed with SIGKILL at moments spread over its
// autosaves, run after run, and the file is always the whole old or the whole new text.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { documentWindows, freshHome, launch, sleep, start } from './driver.mjs'

const runs = 200

const windowName = (id) => {
  try {
    return execFileSync('xdotool', ['getwindowname', id], { encoding: 'utf8' }).trim()
  } catch {
    return ''
  }
}

async function waitFor(check, what, timeout = 15000) {
  const end = Date.now() + timeout
  for (;;) {
    const value = check()
    if (value) return value
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`)
    await sleep(20)
  }
}

test(`killed with SIGKILL during autosaves ${runs} times, the file is always the whole old or the whole new text`, async () => {
  const home = freshHome()
  const folder = mkdtempSync(join(tmpdir(), 'scrivelle-kill-'))
  const path = join(folder, 'Notes.md')
  // Large enough that a write takes a while, so many kills land inside one.
  const old = 'A line of the old text, long enough that writing the file takes a moment.\n'.repeat(40000) + 'END\n'
  const typed = 'B' + old
  writeFileSync(path, old)
  let duration = 0
  const session = await start({ home, args: [path] })
  try {
    await session.waitFor(() => session.execute('return __SCRIVELLE__.targets.saving.path !== null'))
    await session.execute("__SCRIVELLE__.targets.settings.setApp('functionality.files.autosave', true)")
    await session.execute("__SCRIVELLE__.targets.editor.view().dispatch({ changes: { from: 0, insert: 'B' } })")
    await session.waitFor(() => readFileSync(path, 'utf8') === typed, { timeout: 15000 })
    duration = await session.execute('return __SCRIVELLE__.targets.saving.duration')
  } finally {
    await session.close()
  }

  const outcomes = { old: 0, new: 0 }
  const began = Date.now()
  try {
    for (let run = 0; run < runs; run++) {
      writeFileSync(path, old)
      const program = launch({ home, args: [path] })
      try {
        const window = await waitFor(() => documentWindows().find((id) => windowName(id) === 'Notes.md'), 'the window')
        execFileSync('xdotool', ['windowactivate', '--sync', window])
        execFileSync('xdotool', ['key', '--clearmodifiers', 'B'])
        // The autosave starts 400 ms after the key; the kill falls before, inside or after the write.
        await sleep(400 + Math.random() * (3 * duration + 40) - 20)
      } finally {
        program.kill('SIGKILL')
        await program.exited
      }
      const text = readFileSync(path, 'utf8')
      assert.ok(text === old || text === typed, `run ${run}: the file holds ${text.length} characters, neither version`)
      outcomes[text === old ? 'old' : 'new']++
    }
  } finally {
    rmSync(folder, { recursive: true, force: true })
  }
  console.log(`${runs} kills in ${Math.round((Date.now() - began) / 1000)} s around writes of ${duration} ms: ` +
    `${outcomes.old} left the old text, ${outcomes.new} the new`)
  assert.ok(outcomes.new > 0, 'no autosave finished before a kill, so the keys never reached the text')
})
