// The document's look comment at the top of the text, met through the keys in a plain browser:
// block moves next to it keep it once and in its place, in the text view and in the Markdown
// view while comments are hidden.
import assert from 'node:assert/strict'
import { test } from 'node:test'
import { openPage } from '../support/context.mjs'
import { probe } from '../support/probe.mjs'

const look = '<!-- scrivelle v1\ntext:{ font:{ size:14 } }\n-->\n'
const front = '---\ntitle: Trip\n---\n'

async function openEditor(t) {
  const page = await openPage(t)
  await page.setViewportSize({ width: 1000, height: 700 })
  await page.locator('.cm-content').waitFor()
  return page
}

const moves = [
  ['Alt+ArrowUp on the second block', `${look}\nOne\n\nTw|o\n`, ['Alt+ArrowUp'], `${look}\nTw|o\n\nOne\n`],
  ['Alt+ArrowDown on the first block', `${look}\nO|ne\n\nTwo\n`, ['Alt+ArrowDown'], `${look}\nTwo\n\nO|ne\n`],
  ['Alt+ArrowUp on the first block', `${look}\nO|ne\n\nTwo\n`, ['Alt+ArrowUp'], `${look}\nO|ne\n\nTwo\n`],
  ['Alt+ArrowUp under front matter', `${front}${look}\nOne\n\nTw|o\n`, ['Alt+ArrowUp'], `${front}${look}\nTw|o\n\nOne\n`],
  ['Alt+ArrowUp under front matter alone', `${front}\nOne\n\nTw|o\n`, ['Alt+ArrowUp'], `${front}\nTw|o\n\nOne\n`],
  ['Alt+ArrowUp past an empty block', `${look}\n\n\n\nO|ne\n`, ['Alt+ArrowUp'], `${look}\n\nO|ne\n\n\n\n`],
]

for (const view of ['text', 'markdown']) {
  test(`block moves beside the look comment keep it once, on top (${view} view)`, async (t) => {
    const page = await openEditor(t)
    if (view === 'markdown') {
      await page.evaluate(() => window.__SCRIVELLE__.targets.window.toggleMarkdown())
      await page.locator('.cm-editor.cm-markdown').waitFor()
    }
    for (const [name, marked, keys, expected] of moves) {
      if (view === 'markdown' && name.includes('empty block')) continue
      assert.equal(await probe(page, marked, keys), expected, name)
    }
  })
}

test('a comment typed into the text view keeps the text below it shown and the keys where they are typed', async (t) => {
  const page = await openEditor(t)
  const shown = () => page.evaluate(() => document.querySelector('.cm-content').innerText)
  // Once opened, the comment runs to the end of the text until its "-->" is typed.
  assert.equal(await probe(page, 'Body| text.\n\nMore.\n', ['Enter', 'type:<!--']), 'Body\n\n<!--| text.\n\nMore.\n')
  assert.match(await shown(), /<!-- text\.[\s\S]*More\./)
  assert.equal(await probe(page, 'Body| text.\n\nMore.\n', ['Enter', 'type:<!-- note -->', 'Enter', 'type:after']), 'Body\n\n<!-- note -->\nafter|text.\n\nMore.\n')
  assert.equal(await shown(), 'Body\naftertext.\nMore.')
})
