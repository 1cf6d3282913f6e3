// Keys typed into the real editor: the shortcut table's editor actions, the library keys that
// stay free for block moves, and the Markdown view's folded comments under the arrow keys.
import assert from 'node:assert/strict'
import { test } from 'node:test'
import { context, openPage } from '../support/context.mjs'

async function openEditor(t, text) {
  const page = await openPage(t)
  await page.locator('.cm-content').waitFor()
  await page.evaluate((text) => {
    const { editor } = window.__SCRIVELLE__.targets
    editor.load(text)
    editor.focus()
  }, text)
  return page
}

const textOf = (page) => page.evaluate(() => window.__SCRIVELLE__.targets.editor.getText())
const caretOf = (page) => page.evaluate(() => window.__SCRIVELLE__.targets.editor.view().state.selection.main.head)
const placeCaret = (page, pos) => page.evaluate((pos) => window.__SCRIVELLE__.targets.editor.view().dispatch({ selection: { anchor: pos } }), pos)

test('editor keys from the shortcut table and the library', async (t) => {
  const cases = [
    // [name, text, caret, keys, text after, caret after]
    ['Ctrl+E with the code button off neither formats nor types', 'one two', 3, ['Control+KeyE'], 'one two', 3],
    ['Alt+ArrowUp does not move the line', 'one\ntwo', 5, ['Alt+ArrowUp'], 'one\ntwo', null],
    ['Alt+ArrowDown does not move the line', 'one\ntwo', 1, ['Alt+ArrowDown'], 'one\ntwo', null],
    ['Shift+Alt+ArrowDown does not copy the line', 'one\ntwo', 1, ['Shift+Alt+ArrowDown'], 'one\ntwo', null],
    ['Ctrl+Z undoes typing and Ctrl+Shift+Z redoes it', 'one', 3, ['x', 'Control+KeyZ', 'Control+Shift+KeyZ'], 'onex', 4],
    ['Ctrl+Z twice goes back to the loaded text', 'one', 3, ['x', 'Control+KeyZ', 'Control+KeyZ'], 'one', 3],
  ]
  const page = await openEditor(t, '')
  // The code format is on by default; the first case needs it off.
  await page.evaluate(() => window.__SCRIVELLE__.targets.settings.setApp('functionality.editor.code', false))
  for (const [name, text, caret, keys, after, caretAfter] of cases) {
    await page.evaluate((text) => window.__SCRIVELLE__.targets.editor.load(text), text)
    await page.evaluate(() => window.__SCRIVELLE__.targets.editor.focus())
    await placeCaret(page, caret)
    for (const key of keys) await page.keyboard.press(key)
    assert.equal(await textOf(page), after, name)
    if (caretAfter !== null) assert.equal(await caretOf(page), caretAfter, name)
  }
})

test('Ctrl+Minus switches to the Markdown view and back, keeping the undo history', async (t) => {
  const page = await openEditor(t, 'Hello')
  await placeCaret(page, 5)
  await page.keyboard.type(' world')
  await page.keyboard.press('Control+Minus')
  await page.locator('.cm-editor.cm-markdown').waitFor()
  await page.keyboard.press('Control+KeyZ')
  assert.equal(await textOf(page), 'Hello')
  await page.keyboard.press('Control+Minus')
  await page.locator('.cm-editor.cm-text').waitFor()
  await page.keyboard.press('Control+Shift+KeyZ')
  assert.equal(await textOf(page), 'Hello world')
})

test('in the Markdown view a comment at the top and its blank line are hidden and skipped', async (t) => {
  const page = await openEditor(t, '<!-- a note -->\n\nFirst\nSecond')
  await page.evaluate(() => window.__SCRIVELLE__.targets.window.toggleMarkdown())
  await page.locator('.cm-editor.cm-markdown').waitFor()
  const shown = await page.evaluate(() =>
    [...document.querySelectorAll('.cm-line')].filter((line) => line.getBoundingClientRect().height > 0).map((line) => line.textContent))
  assert.deepEqual(shown, ['First', 'Second'])
  const first = '<!-- a note -->\n\n'.length
  await placeCaret(page, first + 'First\n'.length)
  await page.keyboard.press('ArrowUp')
  assert.equal(await caretOf(page), first)
  await page.keyboard.press('ArrowUp')
  await page.keyboard.press('ArrowLeft')
  assert.ok((await caretOf(page)) === 0 || (await caretOf(page)) === first, `the caret stopped inside the comment at ${await caretOf(page)}`)
})

// The comment changes no look, so every line keeps its height and only the lines above move.
test('writing the settings comment at the top keeps the line being read in place', async (t) => {
  const text = Array.from({ length: 300 }, (_, i) => `Paragraph ${i + 1}`).join('\n\n')
  const page = await openEditor(t, text)
  const topOf = () => page.evaluate(() => {
    const view = window.__SCRIVELLE__.targets.editor.view()
    const { scrolling } = window.__SCRIVELLE__
    return scrolling.lineTop(view, view.state.doc.line(299).from) - scrolling.scrollerOf(view).scrollTop
  })
  for (let i = 0; i < 5; i++) {
    await page.evaluate(() => {
      const view = window.__SCRIVELLE__.targets.editor.view()
      const { scrolling } = window.__SCRIVELLE__
      scrolling.scrollerOf(view).scrollTop = scrolling.lineTop(view, view.state.doc.line(299).from) - 200
    })
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))))
  }
  const before = await topOf()
  await page.evaluate(() => window.__SCRIVELLE__.targets.editor.setDocumentSettings('<!-- scrivelle v1 -->\n<!-- x -->\n<!-- y -->\n'))
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => requestAnimationFrame(done)))))
  assert.match(await textOf(page), /^<!-- scrivelle v1 -->\n<!-- x -->/)
  const after = await page.evaluate(() => {
    const view = window.__SCRIVELLE__.targets.editor.view()
    const { scrolling } = window.__SCRIVELLE__
    return scrolling.lineTop(view, view.state.doc.line(304).from) - scrolling.scrollerOf(view).scrollTop
  })
  assert.ok(Math.abs(after - before) <= 1, `the read line moved from ${before} to ${after}`)
})

test('the editor works before the HTML language has loaded, and closes typed tags once it has', async (t) => {
  const browserContext = await context.browser.newContext()
  t.after(() => browserContext.close())
  const page = await browserContext.newPage()
  let release
  const held = new Promise((resolve) => (release = resolve))
  await page.route(/\/assets\/html-language-[^/]*\.js$/, async (route) => {
    await held
    await route.continue()
  })
  await page.goto(context.baseUrl)
  await page.locator('.cm-content').waitFor()
  await page.evaluate(() => {
    const { editor } = window.__SCRIVELLE__.targets
    editor.load('')
    editor.focus()
  })
  // Without the HTML language typing works and no tag closes.
  await page.keyboard.type('<p>')
  assert.equal(await textOf(page), '<p>')
  await page.keyboard.press('Enter')
  await page.keyboard.press('Enter')
  release()
  // The same view takes the language in once it has loaded: a tag typed then closes itself.
  await page.waitForLoadState('networkidle')
  await page.keyboard.type('<div>')
  assert.match(await textOf(page), /^<p>\n+<div><\/div>\n*$/)
})

test('a text with comments but no tags never loads the HTML language; the first tag typed loads it and closes', async (t) => {
  const asked = []
  const page = await openPage(t, '/', {
    before: (page) => page.route(/\/assets\/html-language-[^/]*\.js$/, (route) => (asked.push(route.request().url()), route.continue())),
  })
  await page.locator('.cm-content').waitFor()
  await page.evaluate(() => {
    const { editor } = window.__SCRIVELLE__.targets
    editor.load('# Notes\n\n<!-- a note -->\n\nPlain text.')
    editor.focus()
    editor.view().dispatch({ selection: { anchor: editor.view().state.doc.length } })
  })
  await page.waitForLoadState('networkidle')
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => setTimeout(done, 300))))
  assert.equal(asked.length, 0, 'the HTML language loaded for a text without tags')
  // At a fast typist's pace: the language loads between the "<" and the ">".
  await page.keyboard.type('\n\n<div>', { delay: 60 })
  assert.equal(asked.length, 1)
  assert.match(await textOf(page), /\n<div><\/div>\n*$/)
})
