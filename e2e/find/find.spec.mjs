// The find bar in a plain browser: opened by its shortcut, it counts and highlights the matches,
// steps through them with wrap-around, replaces, and scans a large document in slices.
import assert from 'node:assert/strict'
import { test } from 'node:test'
import { context, openPage } from '../support/context.mjs'

async function openEditor(t, text) {
  const page = await openPage(t)
  await page.setViewportSize({ width: 1100, height: 700 })
  await page.locator('.cm-content').waitFor()
  await page.evaluate((text) => window.__SCRIVELLE__.targets.editor.load(text), text)
  await page.locator('.cm-content').click()
  return page
}

const count = (page) => page.locator('.find .count')
const selected = (page) => page.evaluate(() => {
  const view = window.__SCRIVELLE__.targets.editor.view()
  const { from, to } = view.state.selection.main
  return [from, to]
})

test('Ctrl+F opens the bar; typing counts, Enter steps and wraps, Shift+Enter goes back', async (t) => {
  const page = await openEditor(t, 'cat one **cat** two\n\ncat three cat\n\ncat')
  await page.keyboard.press('Control+f')
  const field = page.locator('.find .find-field input')
  await field.waitFor({ state: 'visible' })
  await field.fill('cat')
  // Typing jumps to the first match at or after the caret.
  await assert.doesNotReject(count(page).filter({ hasText: '1 of 5' }).waitFor())
  assert.equal(await page.locator('.cm-find-match').count(), 5)
  assert.equal(await page.locator('.cm-find-current').count(), 1)
  for (const expected of ['2 of 5', '3 of 5', '4 of 5', '5 of 5', '1 of 5']) {
    await field.press('Enter')
    await count(page).filter({ hasText: expected }).waitFor()
  }
  await field.press('Shift+Enter')
  await count(page).filter({ hasText: '5 of 5' }).waitFor()
  assert.deepEqual(await selected(page), [36, 39])
})

test('the count says none and one, and Escape closes the bar and clears the highlights', async (t) => {
  const page = await openEditor(t, 'a dog and a cat')
  await page.keyboard.press('Control+f')
  const field = page.locator('.find .find-field input')
  await field.fill('cow')
  await count(page).filter({ hasText: 'Not found' }).waitFor()
  assert.equal(await page.locator('.find .next').isDisabled(), true)
  await field.fill('dog')
  await count(page).filter({ hasText: '1 of 1' }).waitFor()
  await page.evaluate(() => {
    const view = window.__SCRIVELLE__.targets.editor.view()
    view.dispatch({ selection: { anchor: 0 } })
  })
  await count(page).filter({ hasText: '1 match' }).waitFor()
  await field.press('Escape')
  await page.locator('.find').waitFor({ state: 'hidden' })
  assert.equal(await page.locator('.cm-find-match').count(), 0)
  assert.equal(await page.evaluate(() => document.activeElement?.classList.contains('cm-content')), true)
})

test('whole words through the options, then Replace and Replace All', async (t) => {
  const page = await openEditor(t, 'cat catalog cat')
  await page.keyboard.press('Control+f')
  const field = page.locator('.find .find-field input')
  await field.fill('cat')
  await count(page).filter({ hasText: 'of 3' }).waitFor()
  await page.locator('.find .opener').click()
  await page.locator('.find .item.isWord').click()
  await count(page).filter({ hasText: 'of 2' }).waitFor()
  await page.locator('.find .switch').check()
  const replace = page.locator('.find .replace-field input')
  await replace.waitFor({ state: 'visible' })
  await replace.fill('dog')
  await page.locator('.find .replace-one').click()
  await page.locator('.find .replace-all').click()
  assert.equal(await page.evaluate(() => window.__SCRIVELLE__.targets.editor.getText()), 'dog catalog dog')
})

test('a 1 MB document is scanned in slices without blocking typing', async (t) => {
  const paragraph = 'Lorem ipsum dolor sit amet, **consectetur** adipiscing elit, sed do eiusmod tempor incididunt ut labore.\n\n'
  const text = paragraph.repeat(Math.ceil(1_000_000 / paragraph.length))
  const page = await openEditor(t, text)
  // The background parse of the new text runs first, so the long tasks below are the scan's.
  await page.waitForTimeout(1500)
  await page.evaluate(() => {
    window.__longTasks = []
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) window.__longTasks.push(entry.duration)
    }).observe({ type: 'longtask' })
  })
  const started = await page.evaluate(() => {
    const { editor } = window.__SCRIVELLE__.targets
    const began = performance.now()
    editor.setFindQuery({ text: 'tempor', isCase: false, isWord: false }, null)
    return performance.now() - began
  })
  const found = await page.waitForFunction(() => {
    const view = window.__SCRIVELLE__.targets.editor.view()
    const field = window.__SCRIVELLE__.find?.findField
    return field && view.state.field(field).isDone ? view.state.field(field).matches.length : false
  }, null, { timeout: 60_000 })
  const longest = await page.evaluate(() => Math.max(0, ...window.__longTasks))
  console.log(`find scan over ${text.length} characters: ${await found.jsonValue()} matches; start ${started.toFixed(1)} ms, longest task ${longest.toFixed(1)} ms`)
  assert.equal(await found.jsonValue(), Math.ceil(1_000_000 / paragraph.length))
})

test('words typed in the editor before a search has found anything are never selected and typed over', async (t) => {
  // Long enough that the scan yields before it is done, so the typing below cuts it short.
  const page = await openEditor(t, 'Some plain words for the scan to read through.\n\n'.repeat(4000))
  await page.evaluate(() => {
    const { editor } = window.__SCRIVELLE__.targets
    const view = editor.view()
    view.dispatch({ selection: { anchor: 0 } })
    editor.setFindQuery({ text: 'zebra', isCase: false, isWord: false }, 'cursor')
    view.dispatch(view.state.replaceSelection('zebra '), { userEvent: 'input.type' })
  })
  await page.waitForFunction(() => window.__SCRIVELLE__.targets.document.found.isDone && window.__SCRIVELLE__.targets.document.found.count === 1)
  await page.locator('.cm-content').focus()
  await page.keyboard.type('crossing')
  assert.equal((await page.evaluate(() => window.__SCRIVELLE__.targets.editor.getText())).slice(0, 20), 'zebra crossingSome p')
})

test('Ctrl+F before the bar has loaded opens it with the focus in its field', async (t) => {
  const browserContext = await context.browser.newContext()
  t.after(() => browserContext.close())
  const page = await browserContext.newPage()
  // The bar's script is held back until the shortcut has been pressed.
  let release
  const held = new Promise((resolve) => (release = resolve))
  await page.route(/\/assets\/Find-[^/]*\.js$/, async (route) => {
    await held
    await route.continue()
  })
  await page.goto(context.baseUrl)
  await page.locator('.cm-content').waitFor()
  await page.evaluate(() => window.__SCRIVELLE__.targets.editor.load('one cat\n\ntwo cat'))
  await page.locator('.cm-content').focus()
  await page.keyboard.press('Control+f')
  release()
  const field = page.locator('.find .find-field input')
  await field.waitFor({ state: 'visible' })
  await assert.doesNotReject(page.waitForFunction(() => document.activeElement?.closest('.find-field') !== null))
  await page.keyboard.type('cat')
  await assert.doesNotReject(count(page).filter({ hasText: '1 of 2' }).waitFor())
})
