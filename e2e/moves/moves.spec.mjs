// Block moves in a plain browser: Alt+ArrowUp moves a paragraph and slides it into place, and a
// block that cannot move bumps; the classes are checked against Playwright's clock.
import assert from 'node:assert/strict'
import { test } from 'node:test'
import { context } from '../support/context.mjs'

async function openWithClock(t, text) {
  const browserContext = await context.browser.newContext()
  t.after(() => browserContext.close())
  const page = await browserContext.newPage()
  await page.clock.install()
  await page.goto(new URL('/', context.baseUrl).href)
  await page.setViewportSize({ width: 1000, height: 700 })
  await page.locator('.cm-content').waitFor()
  await page.evaluate((text) => window.__SCRIVELLE__.targets.editor.load(text), text)
  // The installed clock keeps running until paused; paused, the animation frames wait for runFor.
  await page.clock.pauseAt(Date.now() + 1000)
  return page
}

const text = (page) => page.evaluate(() => window.__SCRIVELLE__.targets.editor.getText())

test('Alt+ArrowUp moves a paragraph and slides it; undo restores it in one step', async (t) => {
  const page = await openWithClock(t, 'First paragraph\n\nSecond paragraph')
  await page.locator('.cm-line', { hasText: 'Second' }).click()
  await page.keyboard.press('Alt+ArrowUp')
  assert.equal(await text(page), 'Second paragraph\n\nFirst paragraph')
  assert.equal(await page.locator('.cm-line.cm-slide-from').count(), 2)
  await page.clock.runFor(40)
  assert.equal(await page.locator('.cm-line.cm-slide-to').count(), 2)
  await page.clock.runFor(250)
  assert.equal(await page.locator('.cm-slide-from, .cm-slide-to').count(), 0)
  await page.keyboard.press('Control+z')
  assert.equal(await text(page), 'First paragraph\n\nSecond paragraph')
})

test('the first section bumps up, with alternating classes for a repeated bump', async (t) => {
  const page = await openWithClock(t, '# Title\n\nText')
  await page.locator('.cm-line', { hasText: 'Title' }).click()
  await page.keyboard.press('Alt+ArrowUp')
  // The heading stands for its whole section.
  assert.equal(await page.locator('.cm-line.cm-bump').count(), 2)
  const bumped = page.locator('.cm-line.cm-bump').first()
  assert.match(await bumped.getAttribute('class'), /cm-bump--up-a/)
  assert.match(await bumped.getAttribute('style'), /--bump: 7px; --bump-duration: 308ms/)
  await page.keyboard.press('Alt+ArrowUp')
  assert.match(await bumped.getAttribute('class'), /cm-bump--up-b/)
  await page.clock.runFor(400)
  assert.equal(await page.locator('.cm-bump').count(), 0)
  assert.equal(await text(page), '# Title\n\nText')
})

test('Alt+ArrowUp swaps table body rows; the first body row bumps as a row', async (t) => {
  const page = await openWithClock(t, '| a | b |\n| --- | --- |\n| c | d |\n| e | f |')
  const placeCaret = (pos) =>
    page.evaluate((pos) => {
      const view = window.__SCRIVELLE__.targets.editor.view()
      view.dispatch({ selection: { anchor: pos } })
      view.focus()
    }, pos)
  await placeCaret('| a | b |\n| --- | --- |\n| c | d |\n| e'.length)
  await page.keyboard.press('Alt+ArrowUp')
  assert.equal(await text(page), '| a | b |\n| --- | --- |\n| e | f |\n| c | d |')
  await page.keyboard.press('Alt+ArrowUp')
  const bumped = page.locator('.cm-line.cm-bump')
  assert.equal(await bumped.count(), 1)
  assert.match(await bumped.getAttribute('class'), /cm-row-bump cm-dnd-columns cm-dnd-right-1 cm-dnd-edge-1/)
  assert.match(await bumped.getAttribute('style'), /--dnd-row-h: [\d.]+px; --bump-scale: [\d.]+; --bump-scale-back: [\d.]+/)
  await page.keyboard.press('Control+z')
  assert.equal(await text(page), '| a | b |\n| --- | --- |\n| c | d |\n| e | f |')
})

test('Alt+ArrowUp carries a first nested item to the end of the item above', async (t) => {
  const page = await openWithClock(t, '- a\n- b\n  - one\n  - two')
  await page.locator('.cm-line', { hasText: 'one' }).click()
  await page.keyboard.press('Alt+ArrowUp')
  assert.equal(await text(page), '- a\n  - one\n- b\n  - two')
})

test('scrollToPosition brings a line to the top where the first line stands; scrollToCaret puts the caret a quarter down', async (t) => {
  const browserContext = await context.browser.newContext({ reducedMotion: 'reduce' })
  t.after(() => browserContext.close())
  const page = await browserContext.newPage()
  await page.goto(new URL('/', context.baseUrl).href)
  await page.setViewportSize({ width: 1000, height: 700 })
  await page.locator('.cm-content').waitFor()
  const paragraphs = Array.from({ length: 80 }, (_, i) => `Paragraph ${i + 1}`).join('\n\n')
  await page.evaluate((text) => window.__SCRIVELLE__.targets.editor.load(text), `# Top\n\n${paragraphs}`)
  const firstTextTop = () =>
    page.evaluate(() => {
      const view = window.__SCRIVELLE__.targets.editor.view()
      const line = [...view.contentDOM.querySelectorAll('.cm-line')].find((each) => each.textContent === 'Paragraph 40')
      const style = getComputedStyle(line)
      return line ? line.getBoundingClientRect().top + parseFloat(style.borderTopWidth) - view.scrollDOM.getBoundingClientRect().top : null
    })
  const documentTextTop = await page.evaluate(() => {
    const view = window.__SCRIVELLE__.targets.editor.view()
    const line = view.contentDOM.querySelector('.cm-line')
    return line.getBoundingClientRect().top + parseFloat(getComputedStyle(line).borderTopWidth) - view.scrollDOM.getBoundingClientRect().top
  })
  await page.evaluate(() => {
    const view = window.__SCRIVELLE__.targets.editor.view()
    window.__SCRIVELLE__.scrolling.scrollToPosition(view, view.state.doc.toString().indexOf('Paragraph 40\n'))
  })
  await page.waitForFunction(() => !window.__SCRIVELLE__.scrolling.isFollowing(window.__SCRIVELLE__.targets.editor.view()))
  assert.ok(Math.abs((await firstTextTop()) - documentTextTop) <= 1, `the line stands at ${await firstTextTop()}, the first line at ${documentTextTop}`)

  await page.evaluate(() => {
    const view = window.__SCRIVELLE__.targets.editor.view()
    view.dispatch({ selection: { anchor: view.state.doc.toString().indexOf('Paragraph 70') } })
    window.__SCRIVELLE__.scrolling.scrollToCaret(view)
  })
  await page.waitForFunction(() => {
    const view = window.__SCRIVELLE__.targets.editor.view()
    const line = [...view.contentDOM.querySelectorAll('.cm-line')].find((each) => each.textContent === 'Paragraph 70')
    if (!line) return false
    const wanted = Math.max(0, innerHeight / 4 - view.scrollDOM.getBoundingClientRect().top) + view.scrollDOM.getBoundingClientRect().top
    return Math.abs(line.getBoundingClientRect().top - wanted) <= 1
  })
})
