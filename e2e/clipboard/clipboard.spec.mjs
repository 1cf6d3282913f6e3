// Copy and paste in the real editor with synthetic clipboard events: each case loads a marked
// document ("‸" for the caret, two for a selection), fires copy or paste with its own clipboard
// data, and compares the flavours written or the text and caret left.
import assert from 'node:assert/strict'
import { test } from 'node:test'
import { openPage } from '../support/context.mjs'
import { loadMarked } from '../support/probe.mjs'

async function openEditor(t) {
  const page = await openPage(t)
  await page.locator('.cm-editor.cm-text').waitFor()
  return page
}

async function load(page, marked) {
  await loadMarked(page, marked, '‸')
}

/** Copies (or cuts) the marked selection and answers the clipboard's flavours. */
async function copy(page, marked, type = 'copy') {
  await load(page, marked)
  return page.evaluate((type) => {
    const data = new DataTransfer()
    window.__SCRIVELLE__.targets.editor.view().contentDOM.dispatchEvent(new ClipboardEvent(type, { clipboardData: data, bubbles: true, cancelable: true }))
    return { plain: data.getData('text/plain'), html: data.getData('text/html') }
  }, type)
}

/** Pastes `text` as the clipboard's plain text over the marked selection; answers the marked result. */
async function paste(page, marked, text) {
  if (marked !== null) await load(page, marked)
  return page.evaluate((text) => {
    const view = window.__SCRIVELLE__.targets.editor.view()
    const data = new DataTransfer()
    data.setData('text/plain', text)
    data.setData('text/html', '<b>never read</b>')
    view.contentDOM.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }))
    const { from } = view.state.selection.main
    const doc = view.state.doc.toString()
    return doc.slice(0, from) + '‸' + doc.slice(from)
  }, text)
}

async function setCopyMarkdown(page, value) {
  await page.evaluate((value) => window.__SCRIVELLE__.targets.settings.setApp('functionality.editor.copy.markdown', value), value)
}

const meta = '<meta charset="utf-8">'

test('copy writes plain text and HTML from the blocks', async (t) => {
  const page = await openEditor(t)
  assert.deepEqual(await copy(page, 'x **‸bol‸d** y'), { plain: 'bol', html: `${meta}<p><strong>bol</strong></p>` })
  assert.deepEqual(await copy(page, '# Head‸ing\n\ntext'), { plain: 'Heading', html: `${meta}<h1>Heading</h1>` })
  const list = await copy(page, '‸1. one\n2. [two](http://a.b)‸')
  assert.equal(list.plain, '1. one\n2. two')
  assert.match(list.html, /<ol class="number">\n<li>one<\/li>\n<li><a href="http:\/\/a.b">two<\/a><\/li>\n<\/ol>/)
  await setCopyMarkdown(page, true)
  assert.equal((await copy(page, 'x **‸bol‸d** y')).plain, '**bol**')
  assert.equal((await copy(page, '‸a <!-- note --> b\n\n<!-- x -->\nc‸')).plain, 'a  b\n\nc')
  assert.equal((await copy(page, '```js\nlet a\nlet ‸b\n```\n\npara‸graph')).plain, '```js\nb\n```\n\npara')
  assert.equal((await copy(page, 'text ‸here\n\n```\nco‸de\nmore\n```')).plain, 'here\n\n```\nco\n```')
  await setCopyMarkdown(page, false)
})

test('copying table rows writes a table and tab-separated cells', async (t) => {
  const page = await openEditor(t)
  const table = '| a | b |\n| --- | --- |\n'
  // From the first body cell to the end of the last row: both rows whole, all inside the table.
  const rows = await copy(page, `p\n\n${table}| ‸c | d |\n| e | f\\|g |‸\n\nq`)
  assert.equal(rows.plain, 'c\td\ne\tf|g')
  assert.match(rows.html, /^<meta charset="utf-8"><table>\n<tbody>\n<tr><td>c<\/td><td>d<\/td><\/tr>\n<tr><td>e<\/td><td>f\|g<\/td><\/tr>\n<\/tbody>\n<\/table>$/)
  // Pasted back into a paragraph the copied rows become a new table, the first one its header.
  assert.equal(await paste(page, 'z‸ w', rows.plain), 'z\n\n| c | d |\n| --- | --- |\n| e | f\\|g |‸\n\n w')
  // A borderless table's rows are copied borderless, without the table's placement.
  const borderless = await copy(page, `<!-- align:center border:{ style:none } -->\n${table}| ‸c | d |\n| e | f |‸\n\nq`)
  assert.match(borderless.html, /^<meta charset="utf-8"><table class="borderless">\n<tbody>\n<tr><td>c<\/td><td>d<\/td><\/tr>/)
  const across = await copy(page, `${table}| c‸c | d |\n| e | f |\n| g | h‸h |\n\nq`)
  assert.match(across.html, /^<meta charset="utf-8"><p>c d<\/p>\n<table>\n<tbody>\n<tr><td>e<\/td><td>f<\/td><\/tr>\n<\/tbody>\n<\/table>\n<p>g h<\/p>$/)
})

test('a copy pasted back brings its Markdown', async (t) => {
  const page = await openEditor(t)
  const { plain } = await copy(page, '‸**bold** and *it*‸')
  assert.equal(plain, 'bold and it')
  assert.equal(await paste(page, 'x ‸', plain), 'x **bold** and *it*‸')
  // An empty selection copies its whole line; pasted back at a caret, the line goes above the caret's line.
  const line = await copy(page, 'one\n\n**t‸wo** words\n\nthree')
  assert.deepEqual(line, { plain: 'two words', html: `${meta}<p><strong>two</strong> words</p>` })
  assert.equal(await paste(page, null, line.plain).then(() => page.evaluate(() => {
    const view = window.__SCRIVELLE__.targets.editor.view()
    return view.state.doc.toString()
  })), 'one\n\n**two** words\n**two** words\n\nthree')
  // Text from elsewhere passes unchanged.
  assert.equal(await paste(page, 'x ‸', 'plain words'), 'x plain words‸')
})

test('a copy or cut that cuts into formatting pastes back with its marks whole, blanks kept', async (t) => {
  const page = await openEditor(t)
  // [copied selection, how, pasted at, result]
  const cases = [
    ['a **bo‸ld** c‸', 'copy', 'x ‸', 'x **ld** c‸'],
    ['‸a **bo‸ld** c', 'copy', 'x ‸', 'x a **bo**‸'],
    ['a *x ‸y* z [li‸nk](http://a.b)', 'copy', '‸', '*y* z [li](http://a.b)‸'],
    ['one ‸**bold** ‸two', 'copy', 'x‸', 'x**bold** ‸'],
    ['a **bo‸ld** c‸', 'cut', 'x ‸', 'x **ld** c‸'],
  ]
  const failures = []
  for (const [from, how, at, want] of cases) {
    const { plain } = await copy(page, from, how)
    const got = await paste(page, at, plain)
    if (got !== want) failures.push(`${how} ${JSON.stringify(from)}: want ${JSON.stringify(want)}, got ${JSON.stringify(got)}`)
  }
  assert.deepEqual(failures, [])
  // Pasted inside a bold run the copy comes as written, taking on the run's bold.
  assert.equal(await paste(page, '**x‸y**', (await copy(page, '**a‸b‸c**')).plain), '**xb‸y**')
  // The cut leaves the rest of the run bold.
  await copy(page, 'a **bo‸ld** c‸', 'cut')
  assert.equal(await page.evaluate(() => window.__SCRIVELLE__.targets.editor.getText()), 'a **bo**')
})

test('a copy in one window pastes its Markdown in another window of the program', async (t) => {
  const page = await openEditor(t)
  const other = await page.context().newPage()
  await other.goto(page.url())
  await other.locator('.cm-editor.cm-text').waitFor()
  // The other window hears of copies as the editor does, on the program's copy channel.
  const listen = (on) => on.evaluate(() => {
    window.__heard = false
    new BroadcastChannel('scrivelle.copies').onmessage = () => (window.__heard = true)
  })
  await listen(other)
  const { plain } = await copy(page, '‸a **bold** and [link](http://x.y)‸')
  assert.equal(plain, 'a bold and link')
  await other.waitForFunction(() => window.__heard)
  assert.equal(await paste(other, 'x ‸', plain), 'x a **bold** and [link](http://x.y)‸')
  // A window opened after the copy asks the others for it.
  const later = await page.context().newPage()
  await later.goto(page.url())
  await later.locator('.cm-editor.cm-text').waitFor()
  await listen(later)
  await later.evaluate(() => new BroadcastChannel('scrivelle.copies').postMessage({ kind: 'ask' }))
  await later.waitForFunction(() => window.__heard)
  assert.equal(await paste(later, '‸', plain), 'a **bold** and [link](http://x.y)‸')
  // A later copy anywhere replaces it: a Markdown-view copy keeps nothing to restore.
  await other.evaluate(() => window.__SCRIVELLE__.targets.window.toggleMarkdown())
  await other.locator('.cm-editor.cm-markdown').waitFor()
  await listen(page)
  await copy(other, '‸x‸')
  await page.waitForFunction(() => window.__heard)
  assert.equal(await paste(page, '‸', plain), 'a bold and link‸')
})

test('paste order: tables from tab-separated text, cell pastes, plain text', async (t) => {
  const page = await openEditor(t)
  const cases = [
    ['tab-separated lines between paragraphs', 'A\n‸\nB', 'a\tb\nc\td', 'A\n\n| a | b |\n| --- | --- |\n| c | d |‸\n\nB'],
    ['ragged lines stay text', 'A ‸', 'a\tb\nc', 'A a\tb\nc‸'],
    ['after a bare list marker the table goes above the line', 'A\n\n- ‸', 'a\tb\nc\td', 'A\n\n| a | b |\n| --- | --- |\n| c | d |‸\n\n- '],
    ['inside a code block it is text', '```\n‸\n```', 'a\tb\nc\td', '```\na\tb\nc\td‸\n```'],
    ['a pipe and a line break into a cell', '| a | ‸ |\n| --- | --- |', 'x|y\nz', '| a | x\\|y<br>z‸ |\n| --- | --- |'],
    ['a plain word into a cell', '| a | b‸ |\n| --- | --- |', 'w', '| a | bw‸ |\n| --- | --- |'],
  ]
  const failures = []
  for (const [name, before, text, after] of cases) {
    const got = await paste(page, before, text)
    if (got !== after) failures.push(`${name}: want ${JSON.stringify(after)} got ${JSON.stringify(got)}`)
  }
  assert.deepEqual(failures, [])
})

test('the Markdown view copies the Markdown only and still pastes tables', async (t) => {
  const page = await openEditor(t)
  await page.evaluate(() => window.__SCRIVELLE__.targets.window.toggleMarkdown())
  await page.locator('.cm-editor.cm-markdown').waitFor()
  assert.deepEqual(await copy(page, '‸**b**‸'), { plain: '**b**', html: '' })
  assert.equal(await paste(page, '‸', 'a\tb\nc\td'), '| a | b |\n| --- | --- |\n| c | d |‸')
})
