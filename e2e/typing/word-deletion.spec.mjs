// Word-wise deletion typed into the real editor's text view beside hidden marks: Ctrl+Backspace
// and Ctrl+Delete take the word behind the marks at the first press, and what is left is sound
// Markdown of what the writer sees.
import assert from 'node:assert/strict'
import { test } from 'node:test'
import { openPage } from '../support/context.mjs'
import { probe } from '../support/probe.mjs'

test('Ctrl+Backspace and Ctrl+Delete beside hidden marks take the word at the first press', async (t) => {
  const page = await openPage(t)
  await page.locator('.cm-content').waitFor()
  const cases = [
    // [text with the caret, keys, text after]
    ['one **two**|', ['Control+Backspace'], 'one |'],
    ['one *two*| three', ['Control+Backspace'], 'one | three'],
    ['one [two](https://example.org)|', ['Control+Backspace'], 'one |'],
    ['one `two`|', ['Control+Backspace'], 'one |'],
    ['one **two three**|', ['Control+Backspace'], 'one **two** |'],
    ['|**one** two', ['Control+Delete'], '| two'],
    ['a |*one two* b', ['Control+Delete'], 'a | *two* b'],
    // Emptied by the word deletion, the format stays pending for what is typed next.
    ['one **two**|', ['Control+Backspace', 'type:six'], 'one **six|**'],
    // Without marks beside the caret the library's word deletion is unchanged.
    ['one two|', ['Control+Backspace'], 'one |'],
    ['one **two** |three', ['Control+Backspace'], 'one **two|**three'],
  ]
  for (const [text, keys, after] of cases) assert.equal(await probe(page, text, keys), after, `${text} ${keys.join(' ')}`)
})
