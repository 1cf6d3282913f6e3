import { EditorSelection, EditorState, Transaction, type TransactionSpec } from '@codemirror/state'
import { describe, expect, it } from 'vitest'
import { createEditorState } from './state'
import { insertTable, moveTableRow, runTableCommand, setCellLook, tableRowBlock } from './table-commands'
import { tableLookFacet } from './table-model'
import { parsed } from '@/app/functions/markdown/parsed.test-support'

/** A stand-in view over the marked text: "‸" for the caret, two for a selection. */
function viewOf(marked: string, extensions = EditorState.allowMultipleSelections.of(true)) {
  const marks: number[] = []
  let text = ''
  marked.split('‸').forEach((piece, index) => {
    if (index > 0) marks.push(text.length)
    text += piece
  })
  let state = createEditorState(text, { extensions })
  const range = marks.length === 2 ? EditorSelection.range(marks[0], marks[1]) : EditorSelection.cursor(marks[0] ?? 0)
  state = state.update({ selection: EditorSelection.create([range]) }).state
  state = parsed(state)
  const view = {
    state,
    dispatch: (spec: Transaction | TransactionSpec) => void (view.state = parsed(spec instanceof Transaction ? spec.state : view.state.update(spec).state)),
  }
  return view
}

function marked(view: { state: EditorState }): string {
  const text = view.state.doc.toString()
  let out = ''
  let at = 0
  for (const range of view.state.selection.ranges) {
    out += text.slice(at, range.from) + '‸'
    if (!range.empty) out += text.slice(range.from, range.to) + '‸'
    at = range.to
  }
  return out + text.slice(at)
}

describe('insertTable', () => {
  it.each([
    ['two tab-separated words become a header row', 'a\tb‸', '| a | b‸ |\n| --- | --- |'],
    ['a group of lines with a missing cell', '‸x\ty\nz‸', '| ‸x | y |\n| --- | --- |\n| z‸ |  |'],
    ['lines apart by blank lines join one table', '‸a\n\nb‸', '| ‸a |\n| --- |\n| b‸ |'],
    ['a list item loses its marker', '- item‸', '| item‸ |\n| --- |'],
    ['neighbours get an empty line', 'p\nrow‸\nq', 'p\n\n| row‸ |\n| --- |\n\nq'],
    ['a setext underline goes', 'Head‸\n===\n\nnext', '| Head‸ |\n| --- |\n\nnext'],
    ['a backslash before a backslash leaves the pipe to be escaped', 'a\\\\|b‸', '| a\\\\\\|b‸ |\n| --- |'],
  ])('%s', (_name, before, after) => {
    const view = viewOf(before)
    expect(insertTable(view)).toBe(true)
    expect(marked(view)).toBe(after)
  })

  it('turns every table a selection touches back into text', () => {
    const view = viewOf('‸| a | b |\n| --- | --- |\n\ntext\n\n| c |\n| --- |\n|  |\n| d‸ |')
    insertTable(view)
    expect(view.state.doc.toString()).toBe('a b\n\ntext\n\nc\nd')
  })
})

describe('table looks in the settings comment', () => {
  const table = '| a | b‸ |\n| --- | --- |\n| c | d |'
  const run = (before: string, actions: string[], extensions = EditorState.allowMultipleSelections.of(true)) => {
    const view = viewOf(before, extensions)
    const handled = actions.map((action) => runTableCommand(view, action, { pos: view.state.selection.main.head }))
    return { text: view.state.doc.toString(), handled }
  }

  it('places the table and takes the placement back to the default', () => {
    const placed = run(table, ['placeCenter'])
    expect(placed.text).toBe('<!-- align:center -->\n| a | b |\n| --- | --- |\n| c | d |')
    expect(run(placed.text.replace('| b |', '| b‸ |'), ['placeNone']).text).toBe('| a | b |\n| --- | --- |\n| c | d |')
    // The document default is written as nothing; with nothing to write the command refuses.
    expect(run(table, ['placeLeft']).handled).toEqual([false])
  })

  it('toggles borders against the document default', () => {
    expect(run(table, ['borders']).text).toBe('<!-- border:{ style:none } -->\n| a | b |\n| --- | --- |\n| c | d |')
    const borderless = tableLookFacet.of({ align: 'left', border: { style: 'none' } })
    expect(run(table, ['borders'], borderless).text).toBe('<!-- border:{ style:solid } -->\n| a | b |\n| --- | --- |\n| c | d |')
  })

  it('sets a look of the caret cell column', () => {
    const view = viewOf(table)
    expect(setCellLook(view, 'column', 'font.weight', 700)).toBe(true)
    expect(view.state.doc.line(1).text).toMatch(/^<!--.*column.*700.*-->$/)
  })
})

describe('body row moves', () => {
  const table = '| a |\n| --- |\n| b |\n| cc‸c |\n| d |'
  it.each([
    ['up', -1, '| a |\n| --- |\n| cc‸c |\n| b |\n| d |'],
    ['down', 1, '| a |\n| --- |\n| b |\n| d |\n| cc‸c |'],
  ])('%s swaps with the neighbouring body row, the caret moving along', (_name, direction, after) => {
    const view = viewOf(table)
    const spec = moveTableRow(view.state, direction as -1 | 1)
    view.dispatch(spec!)
    expect(marked(view)).toBe(after)
  })

  it('has no move past the header or the end, and none outside body rows', () => {
    expect(moveTableRow(viewOf('| a |\n| --- |\n| b‸ |').state, -1)).toBeNull()
    expect(moveTableRow(viewOf('| a‸ |\n| --- |\n| b |').state, 1)).toBeUndefined()
    expect(tableRowBlock(viewOf(table).state)).toEqual({ from: 4, to: 4, kind: 'tableRow', columns: 1 })
  })
})

describe('row and column looks follow their rows and columns', () => {
  it.each([
    ['deleting a row drops its look and moves the later ones up', 'deleteRow', { row: 1 }, '<!-- column:{ 2:{ color:green } } row:{ 1:{ color:red } 2:{ color:blue } } -->'],
    ['a row added above shifts the looks down', 'rowAbove', { row: 0 }, '<!-- column:{ 2:{ color:green } } row:{ 2:{ color:red } 4:{ color:blue } } -->'],
    ['a moved column takes its look along', 'moveLeft', { column: 1 }, '<!-- column:{ 1:{ color:green } } row:{ 1:{ color:red } 3:{ color:blue } } -->'],
  ])('%s', (_name, action, options, comment) => {
    const view = viewOf('<!-- row:{ 1:{ color:red } 3:{ color:blue } } column:{ 2:{ color:green } } -->\n| a | b‸ |\n| --- | --- |\n| c | d |\n| e | f |')
    expect(runTableCommand(view, action, { pos: view.state.selection.main.head, ...options })).toBe(true)
    expect(view.state.doc.line(1).text).toBe(comment)
  })
})
