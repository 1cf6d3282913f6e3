// The formatted text view in the real editor: hidden marks the caret steps over, blank-line
// runs as empty paragraphs, bullets and numbers with hanging indents, task boxes, variables.
import assert from 'node:assert/strict'
import { test } from 'node:test'
import { openPage } from '../support/context.mjs'

/** A page whose editor shows `text`, with the caret at `caret` (default the start). */
async function editorWith(t, text, caret = 0) {
  const page = await openPage(t)
  await page.locator('.cm-content').waitFor()
  await page.evaluate(
    ({ text, caret }) => {
      const editor = window.__SCRIVELLE__.targets.editor
      editor.load(text)
      const view = editor.view()
      view.dispatch({ selection: { anchor: caret } })
      view.focus()
    },
    { text, caret },
  )
  return page
}

const head = (page) => page.evaluate(() => window.__SCRIVELLE__.targets.editor.view().state.selection.main.head)
const text = (page) => page.evaluate(() => window.__SCRIVELLE__.targets.editor.getText())
const lineTexts = (page) => page.locator('.cm-line').evaluateAll((lines) => lines.map((line) => line.textContent))

test('a strong word shows without its asterisks and ArrowRight never stops inside them', async (t) => {
  const page = await editorWith(t, '**bold** word')
  assert.deepEqual(await lineTexts(page), ['bold word'])
  assert.equal(await page.locator('.cm-strong').textContent(), 'bold')
  assert.ok(Number(await page.locator('.cm-strong').evaluate((node) => getComputedStyle(node).fontWeight)) >= 600)
  const heads = []
  for (let step = 0; step < 11; step++) {
    await page.keyboard.press('ArrowRight')
    heads.push(await head(page))
  }
  for (const inside of [1, 7]) assert.ok(!heads.includes(inside), `the caret stopped at ${inside}: ${heads}`)
  assert.equal(heads.at(-1), 13)
})

test('a line of "#" marks only keeps its marks', async (t) => {
  const page = await editorWith(t, 'Text\n\n##\n\n## ', 8)
  assert.deepEqual(await lineTexts(page), ['Text', '##', '## '])
  assert.equal(await page.locator('.cm-raw-line').count(), 2)
})

test('blank-line runs: three blank lines make one empty paragraph, two make none', async (t) => {
  for (const [doc, count] of [
    ['p1\n\n\n\np2', 1],
    ['p1\n\n\np2', 0],
    ['p1\n\np2', 0],
  ]) {
    const page = await editorWith(t, doc, doc.length)
    assert.equal(await page.locator('.cm-empty-paragraph').count(), count, JSON.stringify(doc))
    const [first, last] = await page.locator('.cm-line:not(.cm-empty-paragraph)').evaluateAll((lines) => lines.filter((line) => line.textContent).map((line) => line.getBoundingClientRect()))
    // Every hidden blank line takes no height: the paragraphs are one block margin, plus an empty paragraph per pair.
    assert.ok(last.top - first.bottom < 60 * (count + 1), `${JSON.stringify(doc)}: ${last.top - first.bottom}px apart`)
  }
})

test('four nested bullet levels cycle three shapes and hang further each level', async (t) => {
  const doc = '- one\n  - two\n    - three\n      - four\n\nend'
  const page = await editorWith(t, doc, doc.length)
  const bullets = await page.locator('.cm-line > .cm-bullet').evaluateAll((nodes) => nodes.map((node) => node.className))
  assert.deepEqual(bullets, ['cm-bullet cm-bullet--1', 'cm-bullet cm-bullet--2', 'cm-bullet cm-bullet--3', 'cm-bullet cm-bullet--1'])
  const starts = await page.locator('.cm-hanging').evaluateAll((lines) =>
    lines.map((line) => {
      const range = document.createRange()
      const textNode = [...line.childNodes].filter((node) => node.nodeType === Node.TEXT_NODE).at(-1)
      range.setStart(textNode, textNode.textContent.search(/\S/))
      return range.getBoundingClientRect().left
    }),
  )
  for (let level = 1; level < 4; level++) assert.ok(starts[level] > starts[level - 1] + 5, `level ${level + 1} starts at ${starts}`)
  const masks = await page.locator('.cm-line > .cm-bullet').evaluateAll((nodes) => nodes.map((node) => getComputedStyle(node, '::before').width))
  assert.ok(masks.every((width) => parseFloat(width) > 0), `bullet shapes ${masks}`)
})

test('a ten-item numbered list gives every number the width of its two-digit number', async (t) => {
  const doc = Array.from({ length: 10 }, (_, index) => `${index + 1}. item ${'word '.repeat(30)}`).join('\n') + '\n\nend'
  const page = await editorWith(t, doc, doc.length)
  const numbers = await page.locator('.cm-number').evaluateAll((nodes) => nodes.map((node) => node.getBoundingClientRect()))
  assert.equal(numbers.length, 10)
  assert.equal(new Set(numbers.map((box) => Math.round(box.width * 10))).size, 1)
  assert.equal(new Set(numbers.map((box) => Math.round(box.right))).size, 1)
  const hangs = await page.locator('.cm-hanging').evaluateAll((lines) => lines.map((line) => line.style.getPropertyValue('--hang')))
  assert.equal(new Set(hangs).size, 1)
  // A wrapped item's second row starts under its text, not under its number.
  const rows = await page.locator('.cm-hanging').first().evaluate((line) => {
    const textNode = [...line.childNodes].filter((node) => node.nodeType === Node.TEXT_NODE).at(-1)
    const range = document.createRange()
    const start = textNode.textContent.search(/\S/)
    range.setStart(textNode, start)
    range.setEnd(textNode, start + 1)
    const first = range.getBoundingClientRect().left
    range.setEnd(textNode, textNode.textContent.length)
    return [first, ...[...range.getClientRects()].slice(1).map((rect) => rect.left)].map(Math.round)
  })
  assert.ok(rows.length > 1 && Math.abs(rows[1] - rows[0]) <= 1, `rows start at ${rows}`)
})

test('clicking a task box toggles it and undo restores it', async (t) => {
  const page = await editorWith(t, '- [ ] open\n- [x] done\n\nend', 26)
  const boxes = page.locator('input.cm-task-checkbox')
  assert.deepEqual(await boxes.evaluateAll((nodes) => nodes.map((node) => node.checked)), [false, true])
  await boxes.first().click()
  assert.equal(await text(page), '- [x] open\n- [x] done\n\nend')
  await boxes.nth(1).click()
  assert.equal(await text(page), '- [x] open\n- [ ] done\n\nend')
  await page.keyboard.press('Control+KeyZ')
  await page.keyboard.press('Control+KeyZ')
  assert.equal(await text(page), '- [ ] open\n- [x] done\n\nend')
  assert.deepEqual(await boxes.evaluateAll((nodes) => nodes.map((node) => node.checked)), [false, true])
})

test('variables show their values; missing ones are marked and keep their text', async (t) => {
  const page = await editorWith(t, '---\ntitle: Report\n---\nBy {{title}} on page {{page.number}}.', 24)
  assert.equal(await page.locator('.cm-variable:not(.missing)').textContent(), 'Report')
  assert.equal(await page.locator('.cm-variable.missing').textContent(), '{{page.number}}')
  const visible = await lineTexts(page)
  assert.deepEqual(visible.filter(Boolean), ['By Report on page {{page.number}}.'])
})

test('a click into the hidden blank lines between two paragraphs puts the caret at the end of the text above', async (t) => {
  const page = await editorWith(t, 'first paragraph\n\n\nsecond', 22)
  const [above, below] = await page.locator('.cm-line').evaluateAll((lines) => lines.map((line) => line.getBoundingClientRect().toJSON()))
  await page.mouse.click(above.right - 20, (above.bottom + below.top) / 2 - 1)
  assert.equal(await head(page), 'first paragraph'.length)
  assert.equal(await page.locator('.cm-empty-paragraph, .cm-new-line, .cm-new-block').count(), 0)
})

test('Enter at the end of a paragraph shows the new blank line; leaving it below the text keeps an empty paragraph', async (t) => {
  const page = await editorWith(t, 'one\n\ntwo', 3)
  await page.keyboard.press('Enter')
  // Enter makes a new paragraph: the caret's blank line shows as the empty paragraph between the two.
  assert.equal(await text(page), 'one\n\n\n\ntwo')
  assert.equal(await page.locator('.cm-new-line, .cm-empty-paragraph').count(), 1)
  await page.keyboard.press('Control+End')
  assert.equal(await page.locator('.cm-empty-paragraph').count(), 1)
})

test('front matter, the settings comment and code fences fold away; an empty quoted line is a gap', async (t) => {
  const doc = '---\ntitle: T\n---\n<!-- scrivelle v1\ntext:{ font:{ size:12 } }\n-->\n\n```\ncode\n```\n\n> a\n>\n> b'
  const page = await editorWith(t, doc, doc.length)
  const visible = await page.locator('.cm-line:not(.cm-collapsed-line)').evaluateAll((lines) => lines.map((line) => line.textContent).filter(Boolean))
  assert.deepEqual(visible, ['code', 'a', 'b'])
  assert.equal(await page.locator('.cm-quote-gap').count(), 1)
  const heights = await page.locator('.cm-collapsed-line').evaluateAll((lines) => lines.map((line) => line.getBoundingClientRect().height))
  assert.ok(heights.every((height) => height < 20), `folded lines ${heights}`)
})

test('a selected empty paragraph shows a small selected mark; hidden blank lines show nothing', async (t) => {
  const page = await editorWith(t, 'p1\n\n\n\np2', 8)
  await page.keyboard.press('Control+KeyA')
  assert.equal(await page.locator('.cm-selected-empty-mark').count(), 1)
  const mark = await page.locator('.cm-selected-empty-mark').boundingBox()
  assert.ok(mark.width > 2 && mark.width < 20, `mark ${mark.width}px wide`)
  await page.keyboard.press('ArrowRight')
  assert.equal(await page.locator('.cm-selected-empty-mark, .cm-selected-blank').count(), 0)
})

test('bold, italic, struck, linked and code words inside a heading keep the heading size', async (t) => {
  const page = await editorWith(t, '## Plain *slanted* **strong** ~~struck~~ [linked](https://x.org) `code`\n\nBody', 0)
  const looks = await page.locator('.cm-line').first().locator('span').evaluateAll((spans) =>
    spans.filter((span) => span.textContent.trim()).map((span) => {
      const style = getComputedStyle(span)
      return { text: span.textContent.trim(), size: parseFloat(style.fontSize), weight: Number(style.fontWeight), style: style.fontStyle }
    }))
  const plain = looks.find((look) => look.text === 'Plain')
  const body = parseFloat(await page.locator('.cm-line').last().evaluate((line) => getComputedStyle(line).fontSize))
  assert.ok(plain.size > body * 1.2, JSON.stringify({ plain, body }))
  for (const word of ['slanted', 'strong', 'struck', 'linked']) {
    const look = looks.find((each) => each.text === word)
    assert.ok(look && Math.abs(look.size - plain.size) < 0.5, `${word}: ${JSON.stringify(looks)}`)
  }
  const code = looks.find((each) => each.text === 'code')
  assert.ok(code.size > body, `code: ${JSON.stringify(looks)}`)
  const slanted = looks.find((each) => each.text === 'slanted')
  assert.equal(slanted.style, 'italic')
  assert.ok(slanted.weight >= 600, `the italic word lost the heading weight: ${slanted.weight}`)
})
