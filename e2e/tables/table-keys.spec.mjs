// Table keys and commands typed into the real editor: each probe loads a document with "‸" for
// the caret (two for a selection), presses keys or runs an editor action, and compares the
// whole text and caret.
import assert from 'node:assert/strict'
import { test } from 'node:test'
import { openPage } from '../support/context.mjs'
import { loadMarked } from '../support/probe.mjs'

async function openEditor(t, view = 'text') {
  const page = await openPage(t)
  await page.locator('.cm-content').waitFor()
  if (view === 'markdown') await page.evaluate(() => window.__SCRIVELLE__.targets.window.toggleMarkdown())
  await page.locator(view === 'markdown' ? '.cm-editor.cm-markdown' : '.cm-editor.cm-text').waitFor()
  return page
}

/** Loads `marked`, then presses each key (or runs each function of the editor target) and answers the marked text. */
async function probe(page, marked, steps) {
  await loadMarked(page, marked, '‸')
  for (const step of steps) {
    if (Array.isArray(step)) await page.evaluate(([name, ...args]) => window.__SCRIVELLE__.targets.editor[name](...args), step)
    else if (step.startsWith('type:')) await page.keyboard.type(step.slice(5))
    else await page.keyboard.press(step)
  }
  return page.evaluate(() => {
    const view = window.__SCRIVELLE__.targets.editor.view()
    const { from, to } = view.state.selection.main
    const text = view.state.doc.toString()
    return from === to ? text.slice(0, from) + '‸' + text.slice(from) : text.slice(0, from) + '‸' + text.slice(from, to) + '‸' + text.slice(to)
  })
}

async function runCases(t, view, cases) {
  const page = await openEditor(t, view)
  const failures = []
  for (const [name, before, steps, after] of cases) {
    const got = await probe(page, before, steps)
    if (got !== after) failures.push(`${view}: ${name}\n  from ${JSON.stringify(before)}\n  want ${JSON.stringify(after)}\n  got  ${JSON.stringify(got)}`)
  }
  assert.deepEqual(failures, [])
}

const table = '| a | b |\n| --- | --- |\n| c | d |'

test('table keys in the text view', async (t) => {
  await runCases(t, 'text', [
    ['Tab goes to the end of the next cell', '| a‸ | bc |\n| --- | --- |', ['Tab'], '| a | bc‸ |\n| --- | --- |'],
    ['Tab wraps to the next row', '| a | b‸ |\n| --- | --- |\n| c | d |', ['Tab'], '| a | b |\n| --- | --- |\n| c‸ | d |'],
    ['Tab in the last cell appends a row', '| a | b |\n| --- | --- |\n| c | d‸ |', ['Tab'], table + '\n| ‸ |  |'],
    ['Shift-Tab in the first cell does nothing', '| ‸a | b |\n| --- | --- |', ['Shift+Tab'], '| ‸a | b |\n| --- | --- |'],
    ['Shift-Tab wraps to the row above', '| a | b |\n| --- | --- |\n| ‸c | d |', ['Shift+Tab'], '| a | b‸ |\n| --- | --- |\n| c | d |'],
    ['Enter goes down the column', '| a | ‸b |\n| --- | --- |\n| c | d |', ['Enter'], '| a | b |\n| --- | --- |\n| c | d‸ |'],
    ['Enter in the last row adds a row in the same column', '| a | b |\n| --- | --- |\n| c | ‸d |', ['Enter'], table + '\n|  | ‸ |'],
    ['Shift-Enter writes a break', '| a | b |\n| --- | --- |\n| c‸ | d |', ['Shift+Enter'], '| a | b |\n| --- | --- |\n| c<br>‸ | d |'],
    ['Backspace in an empty body row deletes it', table + '\n| ‸ |  |', ['Backspace'], '| a | b |\n| --- | --- |\n| c | d‸ |'],
    ['Backspace at a cell start moves its text to the cell before', '| a | ‸b |\n| --- | --- |', ['Backspace'], '| a ‸b |  |\n| --- | --- |'],
    ['Backspace in an all-empty table deletes it', 'x\n\n| ‸ |  |\n| --- | --- |\n|  |  |', ['Backspace'], 'x\n‸'],
    ['ArrowLeft at a row start goes to the line above, past the hidden delimiter', 'p\n\n| a | b |\n| --- | --- |\n| ‸c | d |', ['ArrowLeft'], 'p\n\n| a | b‸ |\n| --- | --- |\n| c | d |'],
    ['ArrowRight at a row end goes to the next line, past a hidden blank line', '| a | b‸ |\n| --- | --- |\n\nq', ['ArrowRight'], '| a | b |\n| --- | --- |\n\n‸q'],
    ['ArrowRight inside a row moves as usual', '| a | ‸bc |\n| --- | --- |', ['ArrowRight'], '| a | b‸c |\n| --- | --- |'],
    ['Delete at a cell end keeps the pipes', '| a‸ | b |\n| --- | --- |', ['Delete'], '| a‸ | b |\n| --- | --- |'],
    ['ArrowDown moves past a break within the cell first', '| a‸<br>xyz | b |\n| --- | --- |\n| c | d |', ['ArrowDown'], '| a<br>x‸yz | b |\n| --- | --- |\n| c | d |'],
    ['Ctrl+Enter adds a row below', '| a | b‸ |\n| --- | --- |\n| c | d |', ['Control+Enter'], '| a | b |\n| --- | --- |\n|  | ‸ |\n| c | d |'],
    ['Ctrl+Shift+Tab merges into the left column', '| a | ‸b |\n| --- | --- | --- |\n| c | d | e |', ['Control+Shift+Tab'],
      '| a ‸b |  |\n| ---------------------------------------- | -------------------- |\n| c d | e |'],
    ['Alt+ArrowRight moves the column', '| ‸a | b |\n| :--- | --- |', ['Alt+ArrowRight'], '| b | ‸a |\n| --- | :--- |'],
  ])
})

test('Shift-Arrow extends a selection cell by cell and over the edges of a table', async (t) => {
  await runCases(t, 'text', [
    ['Shift-ArrowRight at a cell end reaches the next cell start', '| a‸ | b |\n| --- | --- |', ['Shift+ArrowRight'], '| a‸ | ‸b |\n| --- | --- |'],
    ['Shift-ArrowRight from the last cell reaches the next row', '| a | b‸ |\n| --- | --- |\n| c | d |', ['Shift+ArrowRight'], '| a | b‸ |\n| --- | --- |\n| ‸c | d |'],
    ['Shift-ArrowLeft at a cell start reaches the previous cell end', '| a | ‸b |\n| --- | --- |', ['Shift+ArrowLeft'], '| a‸ | ‸b |\n| --- | --- |'],
    ['Shift-ArrowLeft from the first cell reaches the row above', '| a | b |\n| --- | --- |\n| ‸c | d |', ['Shift+ArrowLeft'], '| a | b‸ |\n| --- | --- |\n| ‸c | d |'],
    ['Shift-ArrowRight at a line end above a table reaches its first row', 'p‸\n\n| a | b |\n| --- | --- |', ['Shift+ArrowRight'], 'p‸\n\n| ‸a | b |\n| --- | --- |'],
    ['Shift-ArrowRight at the last row end reaches the next paragraph', '| a | b‸ |\n| --- | --- |\n\nq', ['Shift+ArrowRight'], '| a | b‸ |\n| --- | --- |\n\n‸q'],
    ['Shift-ArrowRight at the last row end takes a following list whole', '| a | b‸ |\n| --- | --- |\n\n- x\n- y\n\nq', ['Shift+ArrowRight'],
      '| a | b‸ |\n| --- | --- |\n\n- x\n- y‸\n\nq'],
    ['Shift-ArrowRight inside a cell moves by a letter', '| ‸ab | c |\n| --- | --- |', ['Shift+ArrowRight'], '| ‸a‸b | c |\n| --- | --- |'],
  ])
})

test('table keys in the Markdown view', async (t) => {
  await runCases(t, 'markdown', [
    ['Tab still moves between cells', '| a‸ | bc |\n| --- | --- |', ['Tab'], '| a | bc‸ |\n| --- | --- |'],
    ['Enter still adds a row at the end', '| a | b |\n| --- | --- |\n| c‸ | d |', ['Enter'], table + '\n| ‸ |  |'],
    ['Backspace is plain text', '| a | ‸b |\n| --- | --- |', ['Backspace'], '| a |‸b |\n| --- | --- |'],
  ])
})

test('table commands: insert, alignment and widths', async (t) => {
  await runCases(t, 'text', [
    ['a tab-separated line becomes a header row', 'x\nleft\tright‸\ny', [['format', 'table']], 'x\n\n| left | right‸ |\n| --- | --- |\n\ny'],
    ['an empty line becomes an empty two-column table', 'x\n\n‸\n\ny', [['format', 'table']], 'x\n\n| ‸ |  |\n| --- | --- |\n|  |  |\n\ny'],
    ['a pipe in a line is escaped', 'a|b‸', [['format', 'table']], '| a\\|b‸ |\n| --- |'],
    ['a table turns back into text', '| a | b |\n| --- | --- |\n| c | d‸\\|e |', [['format', 'table']], 'a b\nc d‸|e'],
    ['aligning centre writes colons round the dashes', '| a | ‸b |\n| --- | ---------- |', [['setColumnAlign', 'center']], '| a | ‸b |\n| --- | :----------: |'],
    ['aligning none removes them', '| a | ‸b |\n| --- | :---: |', [['setColumnAlign', 'none']], '| a | ‸b |\n| --- | --- |'],
  ])
})

test('edits stay inside cells', async (t) => {
  await runCases(t, 'text', [
    ['Backspace at a cell middle deletes one letter', '| ab‸c | d |\n| --- | --- |', ['Backspace'], '| a‸c | d |\n| --- | --- |'],
    ['word deletion stops at the cell text', '| a | bc de‸ |\n| --- | --- |', ['Control+Backspace', 'Control+Backspace', 'Control+Backspace'], '| a | ‸ |\n| --- | --- |'],
    ['a blank typed after a cell\'s text stays where the next word goes', '| a‸ | b |\n| --- | --- |', ['type: c'], '| a c‸ | b |\n| --- | --- |'],
    ['typing after Tab into a cell padded for alignment goes right after its text', '| Name   | Si‸ze |\n| ------ | ---- |\n| apple  | 3    |', ['Tab', 'type:s pie'], '| Name   | Size |\n| ------ | ---- |\n| apples pie‸  | 3    |'],
    ['Backspace deletes a blank typed after a cell\'s text', '| a‸ | b |\n| --- | --- |', ['type: ', 'Backspace', 'type:x'], '| ax‸ | b |\n| --- | --- |'],
    ['typing over a selection across cells keeps the pipes', '| a‸b | cd |\n| --- | --- |\n| e | f‸g |', ['type:X'],
      '| aX‸ |  |\n| --- | --- |\n|  | g |'],
    ['deleting a selection across cells keeps the pipes', '| a‸b | c‸d |\n| --- | --- |', ['Backspace'], '| a‸ | d |\n| --- | --- |'],
    ['a selection from the last row into the next paragraph brings its rest into the cell', '| a | b |\n| --- | --- |\n| c‸d | e |\n\npara‸graph\n\nnext', ['type:X'],
      '| a | b |\n| --- | --- |\n| cX‸graph |  |\n\nnext'],
    ['a selection from a paragraph into a table keeps the rows whole', 'pa‸ra\n\n| a | b‸c |\n| --- | --- |\n| d | e |', ['type:X'],
      'paX‸\n\n|  | c |\n| --- | --- |\n| d | e |'],
    ['a typed pipe is escaped and keeps the cell whole', '| a | b‸ |\n| --- | --- |', ['type:|c'], '| a | b\\|c‸ |\n| --- | --- |'],
    ['pasted-over whole rows go', '| a | b |\n| --- | --- |\n| c‸ | d |\n| e | f |\n‸| g | h |', ['Delete'], '| a | b |\n| --- | --- |\n| c‸ |  |\n| g | h |'],
    // A word deleted beside a table or a rule never joins a paragraph onto its first or last row or its dashes.
    ['Ctrl+Delete before a table leaves its first row alone', 'a‸\n\n| x | y |\n| --- | --- |', ['Control+Delete'], 'a‸\n\n| x | y |\n| --- | --- |'],
    ['Ctrl+Backspace after a table leaves its last row alone', '| x | y |\n| --- | --- |\n| 1 | 2 |\n\n‸after', ['Control+Backspace'], '| x | y |\n| --- | --- |\n| 1 | 2 |\n\n‸after'],
    ['Ctrl+Delete before a rule leaves its dashes alone', 'a‸\n\n---\n\nb', ['Control+Delete'], 'a‸\n\n---\n\nb'],
    ['Ctrl+Backspace after a rule too', 'a\n\n---\n\n‸b', ['Control+Backspace'], 'a\n\n---\n\n‸b'],
  ])
})

test('a right click over a table row asks for the block menu and keeps the web view menu away', async (t) => {
  const page = await openEditor(t)
  await probe(page, '| a | b |\n| --- | --- |\n| c | d‸ |', [])
  const heard = await page.evaluate(() => {
    const view = window.__SCRIVELLE__.targets.editor.view()
    let record = null
    view.dom.addEventListener('tablemenu', (event) => (record = event.detail), { once: true })
    const box = view.coordsAtPos(view.state.doc.length - 3)
    const event = new MouseEvent('contextmenu', { clientX: box.left, clientY: (box.top + box.bottom) / 2, bubbles: true, cancelable: true })
    view.contentDOM.dispatchEvent(event)
    return { isPrevented: event.defaultPrevented, kind: record?.kind, row: record?.row, column: record?.column }
  })
  assert.deepEqual(heard, { isPrevented: true, kind: 'row', row: 1, column: 1 })
})

test('a caret set on the pipes of a row lands in its cells, and selected rows are marked', async (t) => {
  const page = await openEditor(t)
  await probe(page, '‸p\n\n| a | b |\n| --- | --- |\n| c | d |\n\nq', [])
  const result = await page.evaluate(() => {
    const view = window.__SCRIVELLE__.targets.editor.view()
    const row = view.state.doc.line(5)
    view.dispatch({ selection: { anchor: row.from } })
    const start = view.state.selection.main.head - row.from
    view.dispatch({ selection: { anchor: row.to } })
    const end = view.state.selection.main.head - row.from
    view.dispatch({ selection: { anchor: view.state.doc.line(3).from - 1, head: row.to } })
    const marks = [...document.querySelectorAll('.cm-table-row')].map((line) =>
      ['cm-table-row-selected', 'cm-table-row-below-selected'].filter((name) => line.classList.contains(name)).join(' '))
    return { start, end, marks }
  })
  assert.deepEqual(result, { start: 2, end: 7, marks: ['cm-table-row-selected', 'cm-table-row-selected'] })
})

test('table rows show as cells whose widths follow the dashes', async (t) => {
  const page = await openEditor(t)
  await probe(page, 'x‸\n\n| a | **b** |\n|:----------|--------------------:|\n| c |  |\n| d |', [])
  const rows = await page.evaluate(() =>
    [...document.querySelectorAll('.cm-table-row')].map((row) => ({
      classes: row.className.split(' ').filter((name) => name.startsWith('cm-table')).join(' '),
      style: row.getAttribute('style').replace(/;\s*$/, ''),
      cells: [...row.querySelectorAll('.cm-table-cell')].map((cell) => cell.className.replace('cm-table-cell ', '') + ':' + cell.textContent.replace(/[\u2060\u200b]/g, '')),
      width: Math.round(row.querySelector('.cm-col-1').getBoundingClientRect().width / row.querySelector('.cm-col-0').getBoundingClientRect().width),
    })),
  )
  const style = '--columns: 2; --table-width: calc((100% - var(--table-start, 1rem) - var(--table-end, 1rem)) * 0.5); --w-0: 16.667%; --w-1: 33.333%'
  assert.deepEqual(rows, [
    { classes: 'cm-table-row cm-table-header', style, cells: ['cm-col-0 cm-align-left:a', 'cm-col-1 cm-col-last cm-align-right:b'], width: 2 },
    { classes: 'cm-table-row', style, cells: ['cm-col-0 cm-align-left:c', 'cm-col-1 cm-col-last cm-align-right: '], width: 2 },
    { classes: 'cm-table-row cm-table-last', style, cells: ['cm-col-0 cm-align-left:d', 'cm-col-1 cm-col-last cm-align-right cm-table-empty:'], width: 2 },
  ])
  assert.equal(await page.locator('.cm-line', { hasText: '-----' }).count(), 0)
  // Fit columns (one dash) are as wide as their widest text; the other columns share the rest by their dashes.
  const fitWidths = async (marked) => {
    await probe(page, marked, [])
    return page.evaluate(() => {
      const row = document.querySelector('.cm-table-row')
      const line = row.getBoundingClientRect().width
      return [...row.querySelectorAll('.cm-table-cell')].map((cell) => Math.round((cell.getBoundingClientRect().width / line) * 100))
    })
  }
  const [fit, half] = await fitWidths('x‸\n\n| a | b |\n|-|------------------------------|\n| wide words | c |')
  assert.ok(fit > 5 && fit < 30 && half > 40 && half < 55, `${fit} ${half}`)
  const allFit = await fitWidths('x‸\n\n| a | bb |\n|-|-|')
  assert.ok(allFit.every((width) => width > 0 && width < 10), `${allFit}`)
  // Inline marks inside cells are drawn as in paragraphs: marks hidden, the text styled.
  await probe(page, 'x‸\n\n| **b** and *i* | [link](http://a.b) `c` \\| d |\n| --- | --- |', [])
  const inline = await page.evaluate(() => ({
    texts: [...document.querySelectorAll('.cm-table-cell')].map((cell) => cell.textContent.replace(/[\u2060\u200b]/g, '')),
    styled: ['.cm-strong', '.cm-emphasis', '.cm-link', '.cm-monospace'].map((name) => document.querySelector(`.cm-table-cell ${name}`)?.textContent ?? null),
  }))
  assert.deepEqual(inline, { texts: ['b and i', 'link c | d'], styled: ['b', 'i', 'link', 'c'] })
  // A break in a cell shows as a break; a placed, dashed table says so on its rows.
  await probe(page, '<!-- align:center border:{ style:dashed } -->\n| a<br>b‸ |\n| --- |', [])
  const look = await page.evaluate(() => ({
    breaks: document.querySelectorAll('.cm-table-cell .cm-cell-break').length,
    classes: document.querySelector('.cm-table-row').className.split(' ').filter((name) => /^cm-table-(center|border)/.test(name)),
    text: document.querySelector('.cm-table-cell').textContent.replace(/[\u2060]/g, ''),
  }))
  assert.deepEqual(look, { breaks: 1, classes: ['cm-table-center', 'cm-table-border-dashed'], text: 'a>b' })
  // Column looks reach the cells; a header cell leaves out the column's weight, its row's look comes last.
  await probe(page, '<!-- column:{ 1:{ font:{ weight:300 } color:red } } row:{ 2:{ color:blue } } -->\n| h‸ |\n| --- |\n| b |\n| c |', [])
  const styles = await page.evaluate(() => [...document.querySelectorAll('.cm-table-cell')].map((cell) => cell.getAttribute('style').replace(/^width:[^;]*;?\s*/, '')))
  assert.equal(styles.length, 3)
  assert.doesNotMatch(styles[0], /font-weight/)
  assert.match(styles[0], /color/)
  assert.match(styles[1], /font-weight: 300/)
  assert.notEqual(styles[1], styles[2])
  await page.screenshot({ path: '/tmp/tables-rendering.png' })
})

test('the caret outside a table at the document edges', async (t) => {
  const start = '| a | b |\n| --- | --- |'
  await runCases(t, 'text', [
    ['ArrowLeft at the first cell steps out; typing makes a paragraph above', '| ‸a | b |\n| --- | --- |', ['ArrowLeft', 'type:x'], 'x‸\n\n' + start],
    ['Backspace outside before does nothing', '| ‸a | b |\n| --- | --- |', ['ArrowLeft', 'Backspace', 'type:y'], 'y‸\n\n' + start],
    ['Delete outside before goes back into the table', '| ‸a | b |\n| --- | --- |', ['ArrowLeft', 'Delete'], '| ‸a | b |\n| --- | --- |'],
    ['ArrowRight at the last cell steps out; Enter makes a paragraph below', 'p\n\n| a | b‸ |\n| --- | --- |', ['ArrowRight', 'Enter'], 'p\n\n' + start + '\n\n‸\n'],
  ])
})

test('the page caret stays in the cell text at a cell start and end', async (t) => {
  const page = await openEditor(t)
  const cases = [
    ['start of a second cell', '| a | ‸bc |\n| --- | --- |', { text: 'bc', offset: 0 }],
    ['end of a first cell', '| ab‸ | c |\n| --- | --- |', { text: 'ab', offset: 2 }],
    ['start of an empty cell', '| a | ‸ |\n| --- | --- |', { text: ' ', offset: 0 }],
  ]
  const failures = []
  for (const [name, marked, want] of cases) {
    await probe(page, marked, [])
    const head = marked.indexOf('‸')
    // The caret is set again after the load, as a click or arrow key sets it.
    const got = await page.evaluate(async (head) => {
      const view = window.__SCRIVELLE__.targets.editor.view()
      view.dispatch({ selection: { anchor: head }, userEvent: 'select' })
      await new Promise((done) => requestAnimationFrame(() => setTimeout(done, 20)))
      const selection = document.getSelection()
      const node = selection.focusNode
      const parent = node?.nodeType === Node.TEXT_NODE ? node.parentElement : null
      return {
        text: parent?.closest('.cm-table-cell') && !parent.closest('.cm-cell-edge') ? node.textContent : null,
        offset: selection.focusOffset,
        head: view.state.selection.main.head,
      }
    }, head)
    if (JSON.stringify(got) !== JSON.stringify({ ...want, head })) failures.push(`${name}: want ${JSON.stringify({ ...want, head })} got ${JSON.stringify(got)}`)
  }
  assert.deepEqual(failures, [])
  // Typing at a cell start then goes into that cell.
  assert.equal(await probe(page, '| a | ‸bc |\n| --- | --- |', ['type:x']), '| a | x‸bc |\n| --- | --- |')
})

test('the row menu goes away at a key, and never acts on a text loaded after it opened', async (t) => {
  const page = await openEditor(t)
  await probe(page, '| a | b |\n| --- | --- |\n| c | d‸ |', [])
  const menu = page.locator('.block-menu')
  await page.locator('.cm-table-cell', { hasText: 'c' }).click({ button: 'right' })
  await menu.waitFor()
  await page.keyboard.press('x')
  await menu.waitFor({ state: 'detached' })

  await page.locator('.cm-table-cell', { hasText: 'c' }).click({ button: 'right' })
  await menu.waitFor()
  const other = '| one | two |\n| --- | --- |\n| three | four |\n\nMore words.'
  await page.evaluate((text) => window.__SCRIVELLE__.targets.editor.load(text), other)
  await menu.getByText('Delete Row').click()
  assert.equal(await page.evaluate(() => window.__SCRIVELLE__.targets.editor.getText()), other)
})
