// Plain text pasted into the real editor's text view at a caret inside a format: pasted
// paragraphs close the format before them and reopen it after, so no paragraph is left with
// an unclosed mark that would show as a literal "**".
import assert from 'node:assert/strict'
import { test } from 'node:test'
import { openPage } from '../support/context.mjs'
import { loadMarked } from '../support/probe.mjs'

async function paste(page, marked, text) {
  await loadMarked(page, marked, '‸')
  return page.evaluate((text) => {
    const data = new DataTransfer()
    data.setData('text/plain', text)
    const view = window.__SCRIVELLE__.targets.editor.view()
    view.contentDOM.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }))
    const head = view.state.selection.main.head
    const doc = view.state.doc.toString()
    return doc.slice(0, head) + '‸' + doc.slice(head)
  }, text)
}

test('pasting paragraphs at a caret inside a format keeps every paragraph balanced', async (t) => {
  const page = await openPage(t)
  await page.locator('.cm-content').waitFor()
  const cases = [
    // [text with the caret, pasted text, text after]
    ['**bo‸ld** x', 'a\r\n\r\nb', '**bo**a\n\nb‸**ld** x'],
    ['a *it‸al* b', 'one\n- two', 'a *it*one\n- two‸*al* b'],
    ['a `co‸de` b', 'one\n\ntwo', 'a `co`one\n\ntwo‸`de` b'],
    // One line, or a line break inside a paragraph, stays inside the format.
    ['**bo‸ld** x', 'a\nb', '**boa\nb‸ld** x'],
    ['**bo‸ld** x', 'word', '**boword‸ld** x'],
  ]
  for (const [marked, text, after] of cases) assert.equal(await paste(page, marked, text), after, `${marked} ${JSON.stringify(text)}`)
})
