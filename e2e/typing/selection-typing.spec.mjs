// Typing and deleting over a selection that runs from formatted text into another block, typed
// into the real editor's text view: what the file holds afterwards is sound Markdown of what the
// writer sees, with no mark left open and no block mark shown as text.
import assert from 'node:assert/strict'
import { test } from 'node:test'
import { openPage } from '../support/context.mjs'
import { probe } from '../support/probe.mjs'

test('a selection from formatted text into a fenced code block keeps both well formed', async (t) => {
  const page = await openPage(t)
  await page.locator('.cm-content').waitFor()
  const cases = [
    // [text with the selection, keys, text after]
    ['a *it|al*\n\n```\nco|de\n```', ['type:Z'], 'a *itZ|*\n\n```\nde\n```'],
    ['a **bo|ld**\n\n```\nco|de\n```', ['Backspace'], 'a **bo|**\n\n```\nde\n```'],
    ['a `co|de`\n\n```\nco|de\n```', ['type:Z'], 'a `coZ|`\n\n```\nde\n```'],
    ['a **bo|ld**\n\n> quo|te', ['type:Z'], 'a **boZ|**te'],
  ]
  for (const [text, keys, after] of cases) assert.equal(await probe(page, text, keys), after, `${text} ${keys.join(' ')}`)
})
