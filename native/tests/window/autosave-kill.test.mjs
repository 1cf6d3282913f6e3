// Autosave against a hard kill: run after run, the program is killed with SIGKILL before, during
// or just after an autosave, and the file is always the whole old or the whole new text. Several
// programs run side by side, each with its own home and file, to keep the wall time modest.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { mkdtempSync, readdirSync, readFileSync, readlinkSync, rmSync, watch, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { binary, freshHome, sleep, start } from './driver.mjs'

// As many runs as fit in the time below, up to `runs`: a slow machine does fewer, but never
// fewer than `fewest`, so the file ends well within the suite's time limit for a test file.
const runs = 200
const fewest = 40
const budget = 100_000
const sideBySide = 6

/** The process id of the program running with this home, or null. */
function programOf(home) {
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue
    try {
      if (readlinkSync(`/proc/${entry}/exe`) === binary && readFileSync(`/proc/${entry}/environ`, 'utf8').split('\0').includes(`HOME=${home}`)) {
        return Number(entry)
      }
    } catch {}
  }
  return null
}

/**
 * Starts the program under WebDriver, again when the driver itself failed to come up: a busy
 * machine can make the driver's start time out, which says nothing about saving.
 */
async function startRetrying(options) {
  for (let attempt = 1; ; attempt++) {
    try {
      return await start(options)
    } catch (error) {
      if (attempt === 3) throw error
      const pid = programOf(options.home)
      if (pid) process.kill(pid, 'SIGKILL')
      await sleep(500)
    }
  }
}

/**
 * One run: open the file, turn autosave on, type one character, and kill the program at a
 * moment around the write: a few runs before it starts, most while its temporary file exists,
 * some just after. Answers which text the file holds afterwards.
 */
async function killedRun(home, folder, old, typed) {
  const path = join(folder, 'Notes.md')
  writeFileSync(path, old)
  const session = await startRetrying({ home, args: [path] })
  const pid = programOf(home)
  let watcher
  try {
    await session.waitFor(() => session.execute("return typeof __SCRIVELLE__ !== 'undefined' && __SCRIVELLE__.targets.saving.path !== null"))
    await session.execute("__SCRIVELLE__.targets.settings.setApp('functionality.files.autosave', true)")
    let kill
    const killed = new Promise((done) => {
      kill = () => {
        try {
          process.kill(pid, 'SIGKILL')
        } catch {}
        done()
      }
    })
    const early = Math.random() < 0.15
    if (!early) {
      // The safe write's temporary file appears beside the document when the autosave begins.
      watcher = watch(folder, (_, name) => {
        if (name && name !== 'Notes.md') {
          watcher.close()
          // Mostly at once, while the write runs; now and then a little later, after the rename.
          setTimeout(kill, Math.random() ** 3 * 25)
        }
      })
    }
    await session.execute("__SCRIVELLE__.targets.editor.view().dispatch({ changes: { from: 0, insert: 'B' } })")
    setTimeout(kill, early ? Math.random() * 450 : 5000)
    await killed
  } finally {
    watcher?.close()
    await session.close()
  }
  const text = readFileSync(path, 'utf8')
  assert.ok(text === old || text === typed, `the file holds ${text.length} characters, neither version`)
  return text === old ? 'old' : 'new'
}

test(`killed with SIGKILL around autosaves up to ${runs} times, the file is always the whole old or the whole new text`, { timeout: 10 * 60_000 }, async () => {
  const old = 'A line of the old text, long enough that writing the file takes a moment.\n'.repeat(20000) + 'END\n'
  const typed = 'B' + old
  const outcomes = { old: 0, new: 0 }
  const began = Date.now()
  let next = 0
  const worker = async () => {
    const home = freshHome()
    const folder = mkdtempSync(join(tmpdir(), 'scrivelle-kill-'))
    try {
      while (next < runs && (next < fewest || Date.now() - began < budget)) {
        next++
        outcomes[await killedRun(home, folder, old, typed)]++
      }
    } finally {
      rmSync(folder, { recursive: true, force: true })
      rmSync(home, { recursive: true, force: true })
    }
  }
  await Promise.all(Array.from({ length: sideBySide }, worker))
  console.log(`${next} kills in ${Math.round((Date.now() - began) / 1000)} s: ${outcomes.old} left the old text, ${outcomes.new} the new`)
  assert.equal(outcomes.old + outcomes.new, next)
  assert.ok(outcomes.new > 0 && outcomes.old > 0, 'the kills did not fall on both sides of a write')
})
