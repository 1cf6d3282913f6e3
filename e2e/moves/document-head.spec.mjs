// Block moves next to the document's head (front matter, the settings comment): the first block
// trades places with its neighbour without the head being copied or the blank lines growing, in
// both views, and undo gives the text back as it was.
import assert from 'node:assert/strict'
import { test } from 'node:test'
import { openPage } from '../support/context.mjs'
import { probe } from '../support/probe.mjs'

const front = '---\ntitle: T\n---\n\n'
const comment = '<!-- scrivelle v1\ntext: size 12\n-->\n\n'

const cases = [
  [comment + 'a\n\nb|', ['Alt+ArrowUp'], comment + 'b|\n\na'],
  [comment + 'b|\n\na', ['Alt+ArrowDown'], comment + 'a\n\nb|'],
  [front + 'a\n\nb|', ['Alt+ArrowUp'], front + 'b|\n\na'],
  [front + 'b|\n\na', ['Alt+ArrowDown'], front + 'a\n\nb|'],
  [front + '# A\n\na\n\n# B|\n\nb', ['Alt+ArrowUp'], front + '# B|\n\nb\n\n# A\n\na'],
  ['---\ntitle: T\n---\n' + comment + 'a\n\nb|', ['Alt+ArrowUp'], '---\ntitle: T\n---\n' + comment + 'b|\n\na'],
  // The first block after the head cannot go further up; the head stays as it was.
  [comment + 'b|\n\na', ['Alt+ArrowUp'], comment + 'b|\n\na'],
  [comment + 'a\n\nb|', ['Alt+ArrowUp', 'Control+z'], comment + 'a\n\nb|'],
]

for (const view of ['text', 'markdown']) {
  test(`moves next to the document head keep the head once (${view} view)`, async (t) => {
    const page = await openPage(t)
    await page.setViewportSize({ width: 1000, height: 700 })
    await page.locator('.cm-content').waitFor()
    if (view === 'markdown') {
      await page.evaluate(() => window.__SCRIVELLE__.targets.window.toggleMarkdown())
      await page.locator('.cm-editor.cm-markdown').waitFor()
    }
    for (const [marked, keys, expected] of cases) {
      assert.equal(await probe(page, marked, keys), expected, `${JSON.stringify(marked)} ${keys.join(' ')}`)
    }
  })
}
