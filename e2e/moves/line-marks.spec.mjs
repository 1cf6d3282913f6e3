// The keys beside the hidden marks at a line's start, typed into the real text view: each probe
// loads a document with "|" for the caret (anchor and head for a selection; "‸" where the text
// holds table pipes), presses keys, and compares the whole text with the selection marked.
import assert from 'node:assert/strict'
import { test } from 'node:test'
import { openPage } from '../support/context.mjs'
import { probe } from '../support/probe.mjs'

const cases = [
  ['ArrowLeft at a heading text goes to the end of the text above', 'one\n\n## |Two', ['ArrowLeft'], 'one|\n\n## Two'],
  ['past an empty paragraph it stops there', 'one\n\n\n\n## |Two', ['ArrowLeft'], 'one\n\n|\n\n## Two'],
  ['ArrowLeft at a task text skips the box', 'one\n- [ ] |two', ['ArrowLeft'], 'one|\n- [ ] two'],
  ['Ctrl+ArrowLeft at a quote text too', 'one\n\n> |two', ['Control+ArrowLeft'], 'one|\n\n> two'],
  ['ArrowLeft past a closing code fence', '```\ncode\n```\n# |Next', ['ArrowLeft'], '```\ncode|\n```\n# Next'],
  ['Home lands after the heading marks', '## Tw|o', ['Home'], '## |Two'],
  ['Shift+ArrowLeft takes in a list mark, then the text above', 'one\n\n- |item', ['Shift+ArrowLeft', 'Shift+ArrowLeft'], 'one|\n\n- |item'],
  ['a heading selection goes on to the text above', 'one\n\n## |Two', ['Shift+ArrowLeft'], 'one|\n\n## |Two'],
  ['Backspace after an escaped character takes its backslash', 'a \\*|b', ['Backspace'], 'a |b'],
  ['a selection into the next item joins without its mark', '- on|e\n|- two', ['Backspace'], '- on|two'],
  ['typing over it too', '# He|ad\n|- two', ['type:x'], '# Hex|two'],
  // Deleting a word forward over the blank lines joins the next block's text without its marks.
  ['Ctrl+Delete into a heading', 'one|\n\n# two', ['Control+Delete'], 'one|two'],
  ['Ctrl+Delete into a list item', 'one|\n\n- two', ['Control+Delete'], 'one|two'],
  ['Ctrl+Delete into a quote', 'one|\n\n> two', ['Control+Delete'], 'one|two'],
  ['Shift+ArrowLeft from a heading into a table ends at the last cell text', '| a | b |\n| - | - |\n| c | d |\n\n# ‸H', ['Shift+ArrowLeft'], '| a | b |\n| - | - |\n| c | d‸ |\n\n‸# H'],
]

test('line marks: arrows, selections and deletions in the text view', async (t) => {
  const page = await openPage(t)
  await page.locator('.cm-editor.cm-text').waitFor()
  const failures = []
  for (const [name, before, keys, after] of cases) {
    const got = await probe(page, before, keys)
    if (got !== after) failures.push(`${name}\n  from ${JSON.stringify(before)}\n  want ${JSON.stringify(after)}\n  got  ${JSON.stringify(got)}`)
  }
  assert.deepEqual(failures, [])
})

test('a click into the hidden marks of a heading puts the caret after them', async (t) => {
  const page = await openPage(t)
  await page.locator('.cm-editor.cm-text').waitFor()
  await page.evaluate(() => window.__SCRIVELLE__.targets.editor.load('Intro\n\n## Heading'))
  // The heading's face may still be loading: its line is measured once it is drawn in it.
  await page.evaluate(() => document.fonts.ready.then(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)))))
  const line = page.locator('.cm-line', { hasText: 'Heading' })
  const box = await line.boundingBox()
  // Just left of the heading's text, where the hidden "## " stands (the far left of the line's
  // padding holds the block's drag handle once the pointer is over the line).
  const textLeft = await page.evaluate(() => window.__SCRIVELLE__.targets.editor.view().coordsAtPos('Intro\n\n## '.length).left)
  await page.mouse.click(textLeft - 3, box.y + box.height / 2)
  const caret = await page.evaluate(() => window.__SCRIVELLE__.targets.editor.view().state.selection.main.head)
  assert.equal(caret, 'Intro\n\n## '.length)
})
