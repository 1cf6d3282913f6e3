// A window opened for a document shows it from its first frame, drawn before the editor's
// script has loaded, and the editor then takes over without a visible jump (the window's pixels
// read back from the screen); typed keys reach the document.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { documentWindows, freshHome, launch, startWithDocument } from './driver.mjs'

const text = [
  '# A heading that stands out',
  '',
  'Some text with **strong words** and *slanted ones*, long enough to fill a line of the window and wrap onto the next one.',
  '',
  '## A second heading',
  '',
  'More text below it.',
  '',
].join('\n')

/** Luma of every 13th pixel of a window, as the screen shows it now. */
function lumaOf(id) {
  try {
    const raw = execFileSync('import', ['-silent', '-window', id, '-depth', '8', 'rgb:-'], {
      maxBuffer: 64 << 20,
      stdio: ['ignore', 'pipe', 'ignore'],
    })
    const luma = []
    for (let at = 0; at + 3 <= raw.length; at += 3 * 13) luma.push(0.3 * raw[at] + 0.59 * raw[at + 1] + 0.11 * raw[at + 2])
    return luma
  } catch {
    return null
  }
}

test('the first frame of a window opened for a document shows the document, and the editor takes over in place', async () => {
  const home = freshHome()
  writeFileSync(join(home, 'a.md'), text)
  const program = launch({ home, cwd: home, args: ['a.md'] })
  try {
    let id
    for (let i = 0; i < 3000 && !id; i++) [id] = documentWindows()
    assert.ok(id, program.output)
    const frames = []
    for (const end = Date.now() + 2500; Date.now() < end; ) {
      const luma = lumaOf(id)
      if (luma) frames.push(luma)
    }
    assert.ok(frames.length > 1)
    const inked = (luma) => luma.filter((value) => value < 128).length / luma.length
    // Text on a light page: the first frame read holds the document's ink already.
    assert.ok(inked(frames[0]) > 0.002, `first frame: ${inked(frames[0])} inked`)
    // Every later frame shows the text where the first one did: the last frame (the editor's)
    // differs from the first (the opening view's) in almost no sampled pixel.
    const last = frames[frames.length - 1]
    for (const [index, luma] of frames.entries()) {
      assert.ok(inked(luma) > 0.002, `frame ${index} of ${frames.length} has no text`)
      const moved = luma.filter((value, at) => Math.abs(value - last[at]) > 96).length
      assert.ok(moved / luma.length < 0.001, `frame ${index}: ${moved} of ${luma.length} pixels differ from the settled frame`)
    }
  } finally {
    program.kill()
    await program.exited
  }
})

test('the opening view is drawn before the window shows and leaves once the editor holds the document', async () => {
  const { session } = await startWithDocument('a.md', text)
  try {
    const seen = await session.waitFor(() => session.execute(
      `const at = (name) => performance.getEntriesByName(name)[0]?.startTime ?? null
       if (document.getElementById('opening')) return null
       return { opening: at('scrivelle:opening-frame'), ready: at('scrivelle:first-frame'), text: __SCRIVELLE__.targets.editor.view().state.doc.toString() }`,
    ))
    assert.ok(seen.opening !== null && seen.opening <= seen.ready, JSON.stringify(seen))
    assert.equal(seen.text, text)
  } finally {
    await session.close()
  }
})
