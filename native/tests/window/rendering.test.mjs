// The formatted text view in the real WebKitGTK window: marks hidden, bullets and task boxes
// drawn, hanging indents in place.
import { test, describe, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { start } from './driver.mjs'

const doc = '**bold** word\n\n- one\n  - two ' + 'long '.repeat(40) + '\n\n- [ ] open\n- [x] done\n\n1. a\n10. b\n\nend'

describe('the text view in the window', () => {
  let session
  before(async () => {
    session = await start()
    await session.waitFor(() => session.execute('return !!window.__SCRIVELLE__ && !!document.querySelector(".cm-content")'))
    await session.execute(`const editor = __SCRIVELLE__.targets.editor; editor.load(arguments[0]); editor.view().dispatch({ selection: { anchor: arguments[0].length } })`, doc)
    await session.waitFor(() => session.execute('return document.querySelectorAll(".cm-bullet").length >= 2'))
  })
  after(async () => session?.close())

  test('hides the marks and draws bullets, boxes and numbers', async () => {
    const shown = await session.execute(`
      const lines = [...document.querySelectorAll('.cm-line')].map((line) => line.textContent)
      const bullet = document.querySelector('.cm-line > .cm-bullet')
      const mark = getComputedStyle(bullet, '::before')
      return {
        first: lines[0],
        strong: document.querySelector('.cm-strong')?.textContent,
        bullets: [...document.querySelectorAll('.cm-line > .cm-bullet')].map((node) => node.className),
        bulletWidth: parseFloat(mark.width),
        bulletMask: mark.maskImage || mark.webkitMaskImage,
        boxes: [...document.querySelectorAll('.cm-line > input.cm-task-checkbox')].map((box) => box.checked),
        numbers: [...document.querySelectorAll('.cm-number')].map((node) => Math.round(node.getBoundingClientRect().width * 10)),
      }`)
    assert.equal(shown.first, 'bold word')
    assert.equal(shown.strong, 'bold')
    assert.deepEqual(shown.bullets, ['cm-bullet cm-bullet--1', 'cm-bullet cm-bullet--2'])
    assert.ok(shown.bulletWidth > 0, 'the bullet shape has a size')
    assert.match(shown.bulletMask, /gradient|url\(/, 'the bullet shape is drawn as a mask')
    assert.deepEqual(shown.boxes, [false, true])
    assert.equal(shown.numbers.length, 2)
    assert.equal(shown.numbers[0], shown.numbers[1])
  })

  test('a wrapped nested item hangs under its text', async () => {
    const rows = await session.execute(`
      const line = document.querySelectorAll('.cm-hanging')[1]
      const textNode = [...line.childNodes].filter((node) => node.nodeType === Node.TEXT_NODE).at(-1)
      const range = document.createRange()
      const start = textNode.textContent.search(/\\S/)
      range.setStart(textNode, start)
      range.setEnd(textNode, start + 1)
      const first = range.getBoundingClientRect().left
      range.setEnd(textNode, textNode.textContent.length)
      const outer = document.querySelectorAll('.cm-hanging')[0]
      const outerText = [...outer.childNodes].filter((node) => node.nodeType === Node.TEXT_NODE).at(-1)
      const outerRange = document.createRange()
      outerRange.setStart(outerText, outerText.textContent.search(/\\S/))
      outerRange.setEnd(outerText, outerText.textContent.search(/\\S/) + 1)
      return { outer: outerRange.getBoundingClientRect().left, first, rows: [...range.getClientRects()].slice(1).map((rect) => rect.left) }`)
    assert.ok(rows.rows.length > 0, 'the nested item wraps')
    assert.ok(Math.abs(rows.rows[0] - rows.first) <= 1, `second row at ${rows.rows[0]}, text at ${rows.first}`)
    assert.ok(rows.first > rows.outer + 5, 'the nested item is indented past its parent')
  })
})
