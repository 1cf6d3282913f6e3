import { describe, expect, it } from 'vitest'
import { applyTableAction, caretOffsetIn, cellPasteText, escapePipes, gridOf, rowCellsOf, tsvToTable, writeTable, type TableGrid } from './table-grid'
import { scanTableRow } from './dialect-tables'

const grid = (text: string): TableGrid => {
  const lines = text.split('\n')
  return gridOf(lines, lines.findIndex((line) => /^\|?[\s:|-]+$/.test(line) && line.includes('-')))
}

describe('row cells', () => {
  it.each([
    ['| a | b |', ['a', 'b']],
    ['a | b', ['a', 'b']],
    ['|  | b |', ['', 'b']],
    ['| a \\| b | c |', ['a \\| b', 'c']],
    // A backslash that escapes a backslash leaves the pipe a cell border, as the parser reads it.
    ['| a\\\\|b |', ['a\\\\', 'b']],
  ])('%s', (line, texts) => {
    const cells = rowCellsOf(line)
    expect(cells.map((cell) => cell.text)).toEqual(texts)
    expect(cells.length).toBe(scanTableRow(line))
  })

  it('escapes only the pipes that would end a cell', () => {
    expect(escapePipes('a|b\\|c\\\\|d')).toBe('a\\|b\\|c\\\\\\|d')
    expect(rowCellsOf(`| ${escapePipes('x\\\\|y')} |`).map((cell) => cell.text)).toEqual(['x\\\\\\|y'])
  })
})

describe('normal form', () => {
  it.each([
    ['equal short dashes become three', '| a | b |\n|-|--|\n| c |', '| a | b |\n| - | -- |\n| c |  |'],
    ['equal two-dash columns become three', '|a|b|\n|:--|--:|', '| a | b |\n| :--- | ---: |'],
    ['equal wide columns filling the width become three', '|a|b|\n|:------------------------------:|------------------------------|', '| a | b |\n| :---: | --- |'],
    ['unequal counts stay', '|a|b|\n|----------|--|', '| a | b |\n| ---------- | -- |'],
    ['all fit columns stay fit', '|a|b|\n|-|-|', '| a | b |\n| - | - |'],
    ['headerless table starts with the delimiter', '|---|---|\n| a | b |', '| --- | --- |\n| a | b |'],
  ])('%s', (_name, text, written) => {
    expect(writeTable(grid(text))).toBe(written)
  })

  it('puts the caret at a cell text start plus the offset', () => {
    const table = grid('| ab |  |\n|---|---|\n| c | d |')
    const text = writeTable(table)
    expect(text.slice(caretOffsetIn(table, { row: 1, column: 1, offset: 0 }))).toBe('d |')
    expect(text.slice(caretOffsetIn(table, { row: 0, column: 1, offset: 0 }))).toBe(' |\n| --- | --- |\n| c | d |')
    expect(text.slice(caretOffsetIn(table, { row: 0, column: 0, offset: 9 }))).toBe(' |  |\n| --- | --- |\n| c | d |')
  })
})

describe('table actions', () => {
  const base = '| a | b |\n| --- | --- |\n| c | d |'
  const run = (text: string, action: string, options = {}) => {
    const result = applyTableAction(grid(text), action, options)
    return result && result !== 'delete' ? { text: writeTable(result.grid), caret: result.caret } : result
  }
  it.each([
    ['rowAbove on the header makes the new row the header', base, 'rowAbove', { row: 0 }, '|  |  |\n| --- | --- |\n| a | b |\n| c | d |'],
    ['rowBelow', base, 'rowBelow', { row: 1 }, '| a | b |\n| --- | --- |\n| c | d |\n|  |  |'],
    ['deleteRow of the header leaves none', base, 'deleteRow', { row: 0 }, '| --- | --- |\n| c | d |'],
    ['makeHeader swaps with the header', base + '\n| e | f |', 'makeHeader', { row: 2 }, '| e | f |\n| --- | --- |\n| c | d |\n| a | b |'],
    ['removeHeader', base, 'removeHeader', {}, '| --- | --- |\n| a | b |\n| c | d |'],
    ['columnRight averages the wide columns', '| a | b | c |\n|----------|--------------------|------------------------------|', 'columnRight', { column: 2 },
      '| a | b | c |  |\n| ---------- | -------------------- | ------------------------------ | -------------------- |'],
    ['columnLeft on an all-fit table is fit', '| a | b |\n|-|-|', 'columnLeft', {}, '|  | a | b |\n| - | - | - |'],
    ['deleteColumn', base, 'deleteColumn', { column: 0 }, '| b |\n| --- |\n| d |'],
    ['moveRight carries alignment', '| a | b |\n| :---: | --- |', 'moveRight', {}, '| b | a |\n| --- | :---: |'],
    ['alignCenter', base, 'alignCenter', { column: 1 }, '| a | b |\n| --- | :---: |'.concat('\n| c | d |')],
    ['mergeLeft on default widths of three', '| a | b | c |\n| --- | --- | --- |\n| d |  | f |', 'mergeLeft', { column: 1 },
      '| a b | c |\n| ---------------------------------------- | -------------------- |\n| d | f |'],
    ['mergeUp joins the first body row into the header', base, 'mergeUp', { row: 1 }, '| a c | b d |\n| --- | --- |'],
    // 20, 20 and 20 fill the width equally, which the normal form writes as the default widths.
    ['fillColumn takes the rest of the width', '| a | b | c |\n|--------------------|-|--------------------|', 'fillColumn', { column: 1 },
      '| a | b | c |\n| --- | --- | --- |'],
    ['fillColumn leaves at least four dashes', '| a | b | c |\n|------------------------------|-|----------------------------|', 'fillColumn', { column: 1 },
      '| a | b | c |\n| ------------------------------ | ---- | ---------------------------- |'],
    ['fitContent', base, 'fitContent', {}, '| a | b |\n| - | - |\n| c | d |'],
    ['setWidths fills missing with three', base, 'setWidths', { dashes: [10] }, '| a | b |\n| ---------- | --- |\n| c | d |'],
  ])('%s', (_name, text, action, options, written) => {
    expect(run(text, action, options)).toMatchObject({ text: written })
  })

  it.each([
    ['makeHeader on the header', base, 'makeHeader', { row: 0 }],
    ['removeHeader without header', '| --- | --- |\n| a | b |', 'removeHeader', {}],
    ['moveLeft from the first column', base, 'moveLeft', { column: 0 }],
    ['mergeLeft in the first column', base, 'mergeLeft', { column: 0 }],
    ['mergeUp on the first row', base, 'mergeUp', { row: 0 }],
    ['fillColumn on default widths', base, 'fillColumn', {}],
    ['fillColumn when the width is full', '| a | b |\n|------------------------------|------------------------------|\n', 'fillColumn', {}],
    ['an unknown action', base, 'explode', {}],
  ])('refuses %s', (_name, text, action, options) => {
    expect(run(text, action, options)).toBeNull()
  })

  it('deletes the table for the last row or column', () => {
    expect(run('| a |\n| --- |', 'deleteRow')).toBe('delete')
    expect(run('| a |\n| --- |\n| b |', 'deleteColumn')).toBe('delete')
  })

  it('puts the merge caret before the second text', () => {
    expect(run(base, 'mergeLeft', { row: 1, column: 1 })).toMatchObject({ caret: { row: 1, column: 0, offset: 2 } })
  })

  it('keeps an escaped pipe and an escaped backslash cell apart through a rewrite', () => {
    const text = '| a\\\\| b \\| c |\n| --- | --- |'
    const rewritten = run(text, 'alignLeft')
    expect(rewritten).toMatchObject({ text: '| a\\\\ | b \\| c |\n| :--- | --- |' })
    expect(scanTableRow(text.split('\n')[0])).toBe(2)
  })
})

describe('clipboard text helpers', () => {
  it.each([
    ['a\tb\nc\td\n', '| a | b |\n| --- | --- |\n| c | d |'],
    ['a|x\tb\r\nc\td', '| a\\|x | b |\n| --- | --- |\n| c | d |'],
    ['a\tb', null],
    ['a\tb\nc', null],
    ['a\nb', null],
  ])('tsvToTable %j', (text, table) => {
    expect(tsvToTable(text)).toBe(table)
  })

  it('makes text fit for a cell', () => {
    expect(cellPasteText('a|b\r\nc\td\n\n')).toBe('a\\|b<br>c d')
    expect(cellPasteText('x\\|y')).toBe('x\\|y')
  })
})
