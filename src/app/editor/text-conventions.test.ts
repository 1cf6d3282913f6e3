import { redo, undo, undoDepth } from '@codemirror/commands'
import { EditorState, type Transaction } from '@codemirror/state'
import { describe, expect, it } from 'vitest'
import { createEditorState } from './state'
import { fileLengthOf, fileTextOf, reloadChanges } from './text-conventions'

/** Runs a history command on a state and answers the new state. */
function run(state: EditorState, command: typeof undo): EditorState {
  let next = state
  command({ state, dispatch: (tr: Transaction) => void (next = tr.state) })
  return next
}

function reloaded(state: EditorState, text: string): EditorState {
  const answer = reloadChanges(state, text)
  if (answer.kind !== 'change') throw new Error(`expected a change, got ${answer.kind}`)
  return state.update(answer.spec).state
}

describe('a file text in the editor', () => {
  it.each([
    ['mark and CR LF', '\uFEFFa\r\nb\r\n', 'a\nb\n', 7],
    ['mixed breaks come back as LF', 'a\r\nb\nc', 'a\nb\nc', 5],
    ['lone CR comes back as LF', 'a\rb', 'a\nb', 3],
    ['plain LF', 'a\nb', 'a\nb', 3],
    ['no break at all', '\uFEFFabc', 'abc', 4],
    ['empty', '', '', 0],
  ])('%s', (_name, text, doc, length) => {
    const state = createEditorState(text)
    expect(state.doc.toString()).toBe(doc)
    const isKept = !/\r(?!\n)|[^\r]\n|^\n/.test(text.replace(/^\uFEFF/, ''))
    const expected = isKept ? text : (text.startsWith('\uFEFF') ? '\uFEFF' : '') + doc
    expect(fileTextOf(state)).toBe(expected)
    expect(fileLengthOf(state)).toBe(length)
    expect(fileLengthOf(state)).toBe(fileTextOf(state).length)
  })

  it.each([
    ['an LF', '\nx', 'a\r\nx\r\nb'],
    ['a CR LF', '\r\nx', 'a\r\nx\r\nb'],
    ['a lone CR', '\rx\n', 'a\r\nx\r\n\r\nb'],
  ])('keeps a CR LF file CR LF when an edit inserts %s', (_name, insert, file) => {
    const state = createEditorState('a\r\nb')
    const edited = state.update({ changes: { from: 1, insert }, selection: { anchor: 1 + insert.length } }).state
    expect(fileTextOf(edited)).toBe(file)
    expect(fileLengthOf(edited)).toBe(file.length)
    expect(edited.doc.lines).toBe(file.split('\r\n').length)
  })
})

describe('reloading a changed file', () => {
  it('replaces only the changed stretch, as one undo step', () => {
    const state = createEditorState('one two three\nfour')
    const answer = reloadChanges(state, 'one TWO three\nfour')
    expect(answer.kind).toBe('change')
    if (answer.kind !== 'change') return
    expect(answer.spec.changes).toEqual({ from: 4, to: 7, insert: 'TWO' })
    const next = state.update(answer.spec).state
    expect(next.doc.toString()).toBe('one TWO three\nfour')
    expect(undoDepth(next)).toBe(1)
    const undone = run(next, undo)
    expect(undone.doc.toString()).toBe('one two three\nfour')
    expect(run(undone, redo).doc.toString()).toBe('one TWO three\nfour')
  })

  it('stays its own undo step after typing just before it', () => {
    let state = createEditorState('abc')
    state = state.update({ changes: { from: 3, insert: 'd' }, userEvent: 'input.type' }).state
    state = reloaded(state, 'abcde')
    expect(undoDepth(state)).toBe(2)
    expect(run(state, undo).doc.toString()).toBe('abcd')
  })

  it('finds the change where prefix and suffix overlap', () => {
    const state = createEditorState('aaa')
    expect(reloaded(state, 'aaaa').doc.toString()).toBe('aaaa')
    expect(reloaded(state, 'aa').doc.toString()).toBe('aa')
  })

  it.each([
    ['the same text', 'a\nb', 'a\nb', 'none'],
    ['the same text in CR LF', 'a\r\nb', 'a\r\nb', 'none'],
    ['a gained mark', 'a\nb', '\uFEFFa\nb', 'load'],
    ['a lost mark', '\uFEFFa', 'a', 'load'],
    ['LF to CR LF', 'a\nb', 'a\r\nb', 'load'],
    ['CR LF to LF', 'a\r\nb', 'a\nb', 'load'],
    ['CR LF to mixed', 'a\r\nb', 'a\r\nb\nc', 'load'],
  ])('%s: %s', (_name, before, after, kind) => {
    expect(reloadChanges(createEditorState(before), after).kind).toBe(kind)
  })
})
