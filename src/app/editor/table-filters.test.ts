import { EditorSelection, type EditorState } from '@codemirror/state'
import { describe, expect, it } from 'vitest'
import { createEditorState } from './state'
import { parsed } from '@/app/functions/markdown/parsed.test-support'

/** The marked text ("‸" for the caret, two for a selection) after replacing the selection by `insert`. */
function replaced(marked: string, insert: string, userEvent = insert ? 'input.type' : 'delete.backward'): string {
  const [before, selected, after] = marked.split('‸')
  const text = before + selected + after
  let state: EditorState = createEditorState(text, {})
  state = state.update({ selection: EditorSelection.range(before.length, before.length + selected.length) }).state
  state = parsed(state)
  const { from, to } = state.selection.main
  state = state.update({ changes: { from, to, insert }, selection: EditorSelection.cursor(from + insert.length), userEvent }).state
  const head = state.selection.main.head
  const doc = state.doc.toString()
  return doc.slice(0, head) + '‸' + doc.slice(head)
}

const table = (...rows: string[]) => [rows[0], '| --- | --- |', ...rows.slice(1)].join('\n')

describe('typing over a selection that cuts tables', () => {
  it.each([
    ['across cells of one table', table('| a‸b | cd |', '| e | f‸g |'), 'X', '| aX‸ |  |\n| --- | --- |\n|  | g |'],
    ['from a cell into a cell of a second table', `${table('| a | b‸b |', '| c | d |')}\n\nmid\n\n${table('| e | f |', '| g‸h | i |')}`, 'X',
      '| a | bX‸ |\n| --- | --- |\n\n| --- | --- |\n| h | i |'],
    ['from a paragraph over a whole table into a second one', `p‸a\n\n${table('| a | b |', '| c | d |')}\n\nmid\n\n${table('| e | f |', '| g‸h | i |')}`, 'X',
      'pX‸\n\n| --- | --- |\n| h | i |'],
    ['from the blank line above a table into it', `p\n‸\n${table('| a | b‸c |', '| d | e |')}`, 'X', 'p\nX‸\n\n|  | c |\n| --- | --- |\n| d | e |'],
    ['from a middle row past the table into a paragraph', `${table('| a | b |', '| c‸c | d |', '| e | f |')}\n\npara‸graph\n\nnext`, 'X',
      '| a | b |\n| --- | --- |\n| cX‸ |  |\n\ngraph\n\nnext'],
    ['from the last row into the next paragraph: its rest joins the cell', `${table('| a | b |', '| c‸d | e |')}\n\npara‸graph\n\nnext`, 'X',
      '| a | b |\n| --- | --- |\n| cX‸graph |  |\n\nnext'],
    ['a cut bold text keeps its marks whole', `${table('| a | **bo‸ld** |', '| c | d‸ |')}\n\nq`, 'X',
      '| a | **bo**X‸ |\n| --- | --- |\n\nq'],
    ['text over whole middle rows splits the table', table('| h | i |', '‸| c | d |', '| e | f |\n‸| g | z |'), 'X',
      '| h | i |\n| --- | --- |\n\nX‸\n\n| --- | --- |\n| g | z |'],
    ['text from the delimiter row over the first body row splits the table there', '| h | i |\n| -‸-- | --- |\n| c | d‸ |\n| e | f |', 'X',
      '| h | i |\n| --- | --- |\n\nX‸\n\n| --- | --- |\n| e | f |'],
    ['text over whole first rows goes before the table', `‸${table('| h | i |', '| c | d |\n‸| e | f |')}`, 'X', 'X‸\n\n| --- | --- |\n| e | f |'],
    ['text over whole last rows goes after the table', `${table('| h | i |', '| c | d |', '‸| e | f |')}\n‸\nq`, 'X',
      '| h | i |\n| --- | --- |\n| c | d |\n\nX‸\n\nq'],
  ])('%s', (_name, marked, insert, want) => {
    expect(replaced(marked, insert)).toBe(want)
  })
})

describe('deleting a selection that cuts tables', () => {
  it.each([
    ['from a paragraph into a table', `p‸a\n\n${table('| a | b |', '| c‸c | d |')}`, 'p‸\n\n| --- | --- |\n| c | d |'],
    ['whole rows of two tables and the text between', `${table('| a | b |', '| c | d‸ |', '| e | f |')}\n\nmid\n\n${table('| g | h |', '| i | j |')}\n‸| k | l |`,
      '| a | b |\n| --- | --- |\n| c | d‸ |\n\n| --- | --- |\n| k | l |'],
    ['a whole row: the row looks follow the rows kept',
      `<!-- row:{ 3:{ color:red } } -->\n${table('| a | b |', '‸| c | d |', '‸| e | f |')}`,
      '<!-- row:{ 2:{ color:red } } -->\n| a | b |\n| --- | --- |\n| ‸e | f |'],
  ])('%s', (_name, marked, want) => {
    expect(replaced(marked, '')).toBe(want)
  })
})
