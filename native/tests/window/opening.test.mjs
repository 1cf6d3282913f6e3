// A window opened for a document shows it from its first painted frame, drawn before the editor's
// script has loaded, and the editor then takes over without a visible jump (the window's pixels
// read back from the screen); typed keys reach the document.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { readFileSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { dialogWindows, documentWindows, freshHome, launch, shownWindow, sleep, startWithDocument, waitUntil, windowPixels } from './driver.mjs'

/**
 * The window's close button: the window manager is asked to close the window, which asks the
 * program. (A key binding of the window manager's such as Alt+F4 can be missed while it is still
 * taking in a window mapped a moment before; a request naming the window is not.)
 */
const closeButton = (id) => execFileSync('wmctrl', ['-i', '-c', id])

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

// Quotes, a rule, tasks and code: lines whose bars, rules and backgrounds are drawn from the line
// boxes, so they show a line box that sits a pixel apart, which text alone hides.
const blocksText = [
  '# Notes',
  '',
  '> A quote with *slanted* words and `code`, long enough to wrap across the width of the window at this size.',
  '>',
  '> - a quoted item',
  '',
  '---',
  '',
  '- [ ] an open task',
  '- [x] a done task',
  '  - a nested item',
  '',
  '1. first',
  '2. second',
  '',
  '```',
  'let x = 1',
  'print(x)',
  '```',
  '',
  'The end.',
  '',
].join('\n')

const lumaAt = (raw, pixel) => 0.3 * raw[3 * pixel] + 0.59 * raw[3 * pixel + 1] + 0.11 * raw[3 * pixel + 2]

/** The share of every 13th pixel that is ink (dark on the light page). */
function inked(raw) {
  let ink = 0
  let count = 0
  for (let pixel = 0; 3 * pixel + 3 <= raw.length; pixel += 13, count++) if (lumaAt(raw, pixel) < 128) ink++
  return ink / count
}

/**
 * The share of every 13th pixel of `raw` that the settled frame shows nowhere within a pixel of
 * it: text that moved, appeared or went, while a redraw a fraction of a pixel off counts as none.
 */
function moved(raw, settled, width) {
  let count = 0
  let off = 0
  const height = settled.length / 3 / width
  for (let pixel = 0; 3 * pixel + 3 <= raw.length; pixel += 13, count++) {
    const value = lumaAt(raw, pixel)
    const x = pixel % width
    const y = Math.floor(pixel / width)
    let isNear = false
    for (let dy = -1; dy <= 1 && !isNear; dy++) {
      for (let dx = -1; dx <= 1 && !isNear; dx++) {
        const nx = x + dx
        const ny = y + dy
        if (nx >= 0 && ny >= 0 && nx < width && ny < height) isNear = Math.abs(value - lumaAt(settled, ny * width + nx)) <= 96
      }
    }
    if (!isNear) off++
  }
  return off / count
}

for (const [name, fixture] of [['text', text], ['blocks', blocksText]]) {
  test(`the first frame of a window opened for a document of ${name} shows the document, and the editor takes over in place`, async () => {
    const home = freshHome()
    writeFileSync(join(home, 'a.md'), fixture)
    const program = launch({ home, cwd: home, args: ['a.md'] })
    try {
      const id = shownWindow(program.output)
      const frames = []
      for (const end = Date.now() + 2500; Date.now() < end; ) {
        const raw = windowPixels(id)
        if (raw) frames.push(raw)
      }
      assert.ok(frames.length > 1)
      const width = Number(/Width: (\d+)/.exec(execFileSync('xwininfo', ['-id', id], { encoding: 'utf8' }))?.[1])
      // The window may be mapped a moment before the web view's first frame reaches the screen
      // (blank, or dark without a desktop portal to give the theme);
      // from the first frame with text on, every frame shows the text where the settled frame
      // (the editor's) does: the opening view and the editor differ in no sampled pixel but the
      // caret's.
      const settled = frames[frames.length - 1]
      // Text in grey (quotes) or in small faces inks less of the window than bold headings do.
      const least = Math.min(0.002, inked(settled) / 2)
      const first = frames.findIndex((raw) => inked(raw) > least && inked(raw) < 0.5)
      assert.ok(first >= 0, 'no frame shows the document')
      for (const [index, raw] of frames.slice(first).entries()) {
        assert.ok(inked(raw) > least, `frame ${first + index} of ${frames.length} has no text`)
        if (raw.length !== settled.length) continue
        const share = moved(raw, settled, width)
        assert.ok(share < 0.0005, `frame ${first + index}: ${share} of the sampled pixels differ from the settled frame`)
      }
    } finally {
      program.kill()
      await program.exited
    }
  })
}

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

test('keys typed and the close button pressed the moment the window shows are kept: the document asks to save them', async () => {
  // The keys reach the page only after the close, while the editor's script still loads; a few
  // rounds, since the order they arrive in varies from start to start.
  for (let round = 0; round < 3; round++) {
    const home = freshHome()
    const path = join(home, 'a.md')
    writeFileSync(path, text)
    // The keys go to the window that shows first: none of an earlier test may still be there.
    await waitUntil(() => documentWindows().length === 0, 10000)
    const program = launch({ home, cwd: home, args: ['a.md'] })
    try {
      // Typed keys go to the focused window: the new one may be shown a moment before it has the focus.
      const id = shownWindow()
      execFileSync('xdotool', ['windowactivate', '--sync', id])
      execFileSync('xdotool', ['type', '--delay', '0', 'Kept'])
      closeButton(id)
      const ended = program.exited.then(() => 'ended')
      const asked = waitUntil(() => dialogWindows().length === 1, 10000).then(() => 'asked', () => 'no dialog')
      assert.equal(await Promise.race([ended, asked]), 'asked', `round ${round}: ${program.output}`)
      execFileSync('xdotool', ['windowactivate', '--sync', dialogWindows()[0]])
      execFileSync('xdotool', ['key', '--clearmodifiers', 'Return'])
      assert.equal(await Promise.race([program.exited, sleep(10000).then(() => 'still running')]), 0)
      assert.ok(readFileSync(path, 'utf8').startsWith('# KeptA heading'), readFileSync(path, 'utf8'))
    } finally {
      program.kill()
      await program.exited
    }
  }
})

test('a window closed the moment it shows, with nothing typed, closes without asking', async () => {
  const home = freshHome()
  writeFileSync(join(home, 'a.md'), text)
  await waitUntil(() => documentWindows().length === 0, 10000)
  const program = launch({ home, cwd: home, args: ['a.md'] })
  try {
    closeButton(shownWindow())
    assert.equal(await Promise.race([program.exited, sleep(10000).then(() => 'still running')]), 0)
  } finally {
    program.kill()
    await program.exited
  }
})
