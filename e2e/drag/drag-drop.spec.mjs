// Dragging with the mouse in a plain browser: a paragraph dragged by its grip over two others
// lands where two Alt+ArrowDown presses would put it; Escape mid-drag puts everything back; a
// click on a table row's grip opens the row menu; a column border drag resizes the columns.
import assert from 'node:assert/strict'
import { test } from 'node:test'
import { openPage } from '../support/context.mjs'

async function open(t, text) {
  const page = await openPage(t)
  await page.setViewportSize({ width: 1000, height: 700 })
  await page.locator('.cm-content').waitFor()
  await page.evaluate((text) => window.__SCRIVELLE__.targets.editor.load(text), text)
  return page
}

const text = (page) => page.evaluate(() => window.__SCRIVELLE__.targets.editor.getText())

/** Hovers left of a line's text until its grip shows, and answers the grip's centre. */
async function grip(page, lineText) {
  const line = page.locator('.cm-line', { hasText: lineText }).first()
  const box = await line.boundingBox()
  const content = await page.locator('.cm-content').boundingBox()
  for (let x = box.x; x > content.x - 60; x -= 4) {
    await page.mouse.move(x, box.y + Math.min(box.height / 2, 12))
    const handle = page.locator('.cm-dnd-handle.is-visible:not(.cm-dnd-column-handle)')
    if (await handle.count()) {
      const at = await handle.boundingBox()
      return { x: at.x + at.width / 2, y: at.y + at.height / 2 }
    }
  }
  throw new Error(`no grip for ${lineText}`)
}

/** Presses at a point and moves down by `dy` in small steps. */
async function dragBy(page, from, dy) {
  await page.mouse.move(from.x, from.y)
  await page.mouse.down()
  for (let step = 1; step <= 10; step++) await page.mouse.move(from.x, from.y + (dy * step) / 10)
}

const paragraphs = 'First paragraph\n\nSecond paragraph\n\nThird paragraph\n\nFourth paragraph'

test('a paragraph dragged over the two below lands after them, as one undo step', async (t) => {
  const page = await open(t, paragraphs)
  const start = await grip(page, 'First')
  const first = await page.locator('.cm-line', { hasText: 'First' }).boundingBox()
  const third = await page.locator('.cm-line', { hasText: 'Third' }).boundingBox()
  await dragBy(page, start, third.y - first.y)
  assert.ok(await page.locator('.cm-dnd-preview').count(), 'no preview while dragging')
  assert.ok(await page.locator('.cm-line.cm-dnd-gap').count(), 'no gap while dragging')
  await page.evaluate(() => {
    new MutationObserver(() => {
      if (document.querySelector('.cm-line.cm-slide-from')) window.__slid = true
    }).observe(document.querySelector('.cm-content'), { subtree: true, attributes: true, attributeFilter: ['class'] })
  })
  await page.mouse.up()
  assert.equal(await text(page), 'Second paragraph\n\nThird paragraph\n\nFirst paragraph\n\nFourth paragraph')
  // The dropped paragraph glides into place from where it was let go.
  await page.waitForFunction(() => window.__slid === true)
  assert.equal(await page.locator('.cm-dnd-preview, .cm-dnd-gap').count(), 0)
  await page.keyboard.press('Control+z')
  assert.equal(await text(page), paragraphs)
})

test('Escape during a drag puts everything back and leaves the text unchanged', async (t) => {
  const page = await open(t, paragraphs)
  const start = await grip(page, 'Second')
  await dragBy(page, start, 80)
  await page.keyboard.press('Escape')
  await page.mouse.up()
  assert.equal(await text(page), paragraphs)
  assert.equal(await page.locator('.cm-dnd-preview, .cm-dnd-gap, .cm-dnd-line').count(), 0)
  assert.equal(await page.evaluate(() => document.documentElement.classList.contains('is-dragging')), false)
})

const table = 'Intro\n\n| Name | Size |\n|---|---|\n| one | 1 |\n| two | 2 |'

test('a click on a table row grip opens the row menu for that row; a paragraph grip opens nothing', async (t) => {
  const page = await open(t, table)
  const paragraph = await grip(page, 'Intro')
  await page.mouse.click(paragraph.x, paragraph.y)
  assert.equal(await page.locator('.block-menu').count(), 0)
  const row = await grip(page, 'two')
  await page.mouse.click(row.x, row.y)
  await page.locator('.block-menu').waitFor()
  assert.equal(await text(page), table)
})

test('dragging an inner column border resizes the columns in dashes', async (t) => {
  const page = await open(t, table)
  const cell = await page.locator('.cm-table-row .cm-col-0').first().boundingBox()
  const border = { x: cell.x + cell.width, y: cell.y + cell.height / 2 }
  await page.mouse.move(border.x - 20, border.y)
  await page.mouse.move(border.x, border.y)
  assert.ok(await page.locator('.cm-scroller.cm-table-resize').count(), 'no resize cursor on the border')
  await page.mouse.down()
  await page.mouse.move(border.x + 60, border.y, { steps: 5 })
  assert.equal(await text(page), table, 'the text changed before the release')
  await page.mouse.up()
  const [, delimiter] = /\n(\|[-| :]+\|)\n/.exec(await text(page))
  const dashes = delimiter.split('|').slice(1, -1).map((cell) => (cell.match(/-/g) ?? []).length)
  assert.equal(dashes.length, 2)
  assert.ok(dashes[0] > dashes[1], `the first column did not grow: ${delimiter}`)
  assert.ok(dashes.every((count) => count >= 4))
})

test('a picture dragged over the empty paragraph of blank lines shows the drop caret on it', async (t) => {
  const page = await open(t, 'first paragraph\n\n\n\nsecond paragraph')
  const place = await page.evaluate(() => {
    const view = window.__SCRIVELLE__.targets.editor.view()
    const box = view.coordsAtPos(view.state.doc.line(3).from)
    const editor = window.__SCRIVELLE__.targets.editor
    const at = editor.placeAtPoint(box.left + 4, (box.top + box.bottom) / 2)
    editor.showDropCaret(at)
    return at
  })
  // The three blank lines are drawn as one empty paragraph, on the last of them.
  assert.deepEqual(place, { kind: 'line', pos: 18 })
  await page.locator('.cm-drop-caret:not([style*="display: none"])').waitFor()
})

test('a column moved by its keys slides from its old place; at the edge it bumps', async (t) => {
  const page = await open(t, table)
  await page.locator('.cm-table-row .cm-col-0', { hasText: 'one' }).click()
  // The offsets are drawn at once and taken back after one layout: a record of the styles catches them.
  await page.evaluate(() => {
    window.__styles = []
    new MutationObserver((records) => records.forEach((r) => window.__styles.push(String(r.oldValue))))
      .observe(document.querySelector('.cm-content'), { subtree: true, attributes: true, attributeOldValue: true, attributeFilter: ['style'] })
  })
  await page.keyboard.press('Alt+ArrowRight')
  assert.match(await text(page), /^Intro\n\n\| Size \| Name \|/)
  const styles = await page.evaluate(() => window.__styles.filter((entry) => entry.includes('--dnd-shift')))
  assert.ok(styles.some((style) => /--dnd-shift-1: -\d/.test(style)) && styles.some((style) => /--dnd-shift-0: \d/.test(style)), JSON.stringify(styles))
  assert.equal(await page.locator('.cm-line.cm-dnd-sliding').count(), 3)
  await page.waitForFunction(() => document.querySelectorAll('.cm-dnd-columns').length === 0)
  await page.keyboard.press('Alt+ArrowRight')
  const bumped = await page.locator('.cm-line.cm-col-bump-1').first().getAttribute('class')
  assert.match(bumped, /cm-bump-right-a/)
  assert.match(await page.locator('.cm-line.cm-col-bump-1').first().getAttribute('style'), /--bump: 3px; --bump-duration: 201ms; --bump-scale: 1\.\d+/)
})

test('a table row dragged up over the row above swaps with it; the row left last draws the bottom border', async (t) => {
  const page = await open(t, table)
  const start = await grip(page, 'two')
  const one = await page.locator('.cm-line', { hasText: 'one' }).boundingBox()
  const two = await page.locator('.cm-line', { hasText: 'two' }).boundingBox()
  await dragBy(page, start, one.y - two.y)
  assert.equal(await page.locator('.cm-line.cm-dnd-row-last', { hasText: 'one' }).count(), 1)
  await page.mouse.up()
  assert.equal(await text(page), 'Intro\n\n| Name | Size |\n|---|---|\n| two | 2 |\n| one | 1 |')
})

test('a column dragged by its grip over the next one swaps with it; a click on the grip opens the column menu', async (t) => {
  const page = await open(t, table)
  const cell = await page.locator('.cm-table-row .cm-col-0').first().boundingBox()
  await page.mouse.move(cell.x + cell.width / 2, cell.y + 4)
  const handle = await page.locator('.cm-dnd-column-handle.is-visible').boundingBox()
  const at = { x: handle.x + handle.width / 2, y: handle.y + handle.height / 2 }
  await page.mouse.click(at.x, at.y)
  await page.locator('.block-menu').waitFor()
  await page.mouse.click(5, 5)
  await page.mouse.move(cell.x + cell.width / 2, cell.y + 4)
  await page.locator('.cm-dnd-column-handle.is-visible').waitFor()
  await page.mouse.move(at.x, at.y)
  await page.mouse.down()
  for (let step = 1; step <= 10; step++) await page.mouse.move(at.x + (cell.width * step) / 10, at.y)
  assert.equal(await page.locator('.cm-line.cm-dnd-gap-col-0').count(), 3)
  await page.mouse.up()
  assert.match(await text(page), /^Intro\n\n\| Size \| Name \|/)
})

test('a picture dropped over the bullet, number, box or hidden marks of a line lands after them', async (t) => {
  const page = await open(t, '')
  const cases = [
    ['Intro\n\n- item\n- more', 3, 'Intro\n\n- ![](pic.png)item\n- more'],
    ['1. one\n2. two', 2, '1. one\n2. ![](pic.png)two'],
    ['- [ ] task', 1, '- [ ] ![](pic.png)task'],
    ['Intro\n\n> quoted', 3, 'Intro\n\n> ![](pic.png)quoted'],
    ['# Head\n\nText', 1, '# ![](pic.png)Head\n\nText'],
  ]
  for (const [doc, line, expected] of cases) {
    const result = await page.evaluate(({ doc, line }) => {
      const editor = window.__SCRIVELLE__.targets.editor
      editor.load(doc)
      const view = editor.view()
      const content = view.contentDOM.getBoundingClientRect()
      const box = view.coordsAtPos(view.state.doc.line(line).to)
      editor.insertImages(['pic.png'], editor.placeAtPoint(content.left + 1, (box.top + box.bottom) / 2))
      return editor.getText()
    }, { doc, line })
    assert.equal(result, expected, JSON.stringify(doc))
  }
})

test('a picture dropped on the document head lands as a block below it', async (t) => {
  const page = await open(t, '')
  const cases = [
    ['<!-- scrivelle v1\ntext: size 12\n-->\n\nHello', '<!-- scrivelle v1\ntext: size 12\n-->\n\n![](pic.png)\n\nHello'],
    ['---\ntitle: T\n---\n\nHello', '---\ntitle: T\n---\n\n![](pic.png)\n\nHello'],
    ['---\ntitle: T\n---\nHello', '---\ntitle: T\n---\n![](pic.png)\n\nHello'],
  ]
  for (const [doc, expected] of cases) {
    const result = await page.evaluate((doc) => {
      const editor = window.__SCRIVELLE__.targets.editor
      editor.load(doc)
      editor.insertImages(['pic.png'], 0)
      return editor.getText()
    }, doc)
    assert.equal(result, expected, JSON.stringify(doc))
  }
})
