import { undo } from '@codemirror/commands'
import { EditorSelection, type EditorState, type Transaction, type TransactionSpec } from '@codemirror/state'
import type { EditorView } from '@codemirror/view'
import { describe, expect, it } from 'vitest'
import {
  caseFold,
  currentMatchIndex,
  findField,
  findMatches,
  findResultsEffect,
  findScan,
  replaceAllMatches,
  replaceCurrent,
  searchableText,
  selectionQuery,
  setFindQueryEffect,
  type FindQuery,
} from './find'
import { createEditorState } from './state'
import { parsed } from '@/app/functions/markdown/parsed.test-support'

function stateOf(text: string, view: 'text' | 'markdown' = 'text', isCommentsShown = false): EditorState {
  return parsed(createEditorState(text, { view, isCommentsShown, extensions: findScan() }))
}

const query = (text: string, more: Partial<FindQuery> = {}): FindQuery => ({ text, isCase: false, isWord: false, ...more })

/** The matched document text of each match. */
function found(text: string, q: FindQuery, view: 'text' | 'markdown' = 'text', isCommentsShown = false): string[] {
  const state = stateOf(text, view, isCommentsShown)
  return findMatches(state, q).map(({ from, to }) => state.sliceDoc(from, to))
}

/** A stand-in for an editor view whose find field holds the query's complete matches. */
function viewWith(text: string, q: FindQuery, view: 'text' | 'markdown' = 'text') {
  let state = stateOf(text, view)
  state = state.update({ effects: setFindQueryEffect.of(q) }).state
  state = state.update({ effects: findResultsEffect.of({ query: state.field(findField).query!, matches: findMatches(state, q) }) }).state
  const fake = {
    state,
    dispatch(spec: TransactionSpec | Transaction) {
      const tr = 'startState' in spec ? spec : fake.state.update(spec)
      fake.state = parsed(tr.state)
    },
    requestMeasure() {},
    dom: { parentElement: null },
  }
  return fake as unknown as EditorView & { state: EditorState }
}

describe('the searchable text', () => {
  it.each([
    ['strong marks between two words', 'Say **hello** world', 'Sayhello world', 'hello world', ['hello** world']],
    ['a link shows its text only', 'See [the site](https://x.example "t") now', 'site', 'site', ['site']],
    ['marks inside a link\'s text are hidden too', 'See [**big** cat](https://x.example) now', '', 'big cat', ['big** cat']],
    ['the address is not searched', 'See [the site](https://x.example) now', 'example', 'example', []],
    ['a picture is hidden whole', 'A ![cat](cat.png) here', 'cat', 'cat', []],
    ['front matter is hidden', '---\ntitle: cat\n---\n\ncat', 'cat', 'cat', ['cat']],
    ['comments are hidden', '<!-- cat -->\n\nA <!-- cat --> cat', 'cat', 'cat', ['cat']],
    ['list and quote marks are hidden', '- item\n\n> - item', '- item', '- item', []],
    ['a table\'s pipes are hidden', '| a | b |\n| --- | --- |\n| c | d |', '| c', 'c d', []],
    ['an escape keeps its character', 'a \\* b', '* b', '* b', ['* b']],
  ])('%s', (_name, text, _unused, needle, matches) => {
    expect(found(text, query(needle))).toEqual(matches)
  })

  it('maps a table row to its cells and a line break tag to a line feed', () => {
    const state = stateOf('| a<br>b | c |\n| --- | --- |\n| d | e |')
    expect(searchableText(state, 1, 3).map((line) => line.text)).toEqual(['a\nbc', '', 'de'])
  })

  it('searches the Markdown view as written, comments only while they are shown', () => {
    const text = '<!-- cat -->\n\nSee [x](cat.png) **cat**'
    expect(found(text, query('cat'), 'markdown')).toEqual(['cat', 'cat'])
    expect(found(text, query('cat'), 'markdown', true)).toEqual(['cat', 'cat', 'cat'])
    expect(found('| a | b |\n| --- | --- |', query('| b'), 'markdown')).toEqual(['| b'])
  })
})

describe('matching', () => {
  it.each([
    ['inside a longer word', 'cat catalog', query('cat', { isWord: true }), ['cat']],
    ['before an underscore', 'cat_x cat', query('cat', { isWord: true }), ['cat']],
    ['before a hyphen', 'cat-x', query('cat', { isWord: true }), ['cat']],
    ['a leading hyphen is not bounded', 'cat-x', query('-x', { isWord: true }), ['-x']],
    ['letters of other scripts are word characters', 'Käse käsekuchen', query('käse', { isWord: true }), ['Käse']],
    ['case matters when asked', 'Cat cat', query('cat', { isCase: true }), ['cat']],
    ['matches never overlap', 'aaaa', query('aa'), ['aa', 'aa']],
  ])('%s', (_name, text, q, matches) => {
    expect(found(text, q)).toEqual(matches)
  })

  it('keeps positions where a lower-case form is longer', () => {
    expect(caseFold('İX')).toHaveLength(2)
    expect(found('İx İX ix', query('İx'))).toEqual(['İx', 'İX'])
    expect(found('İİ cat', query('cat'))).toEqual(['cat'])
  })
})

describe('the find field', () => {
  it('takes a scan only for the query it holds and drops matches an edit touches', () => {
    let state = stateOf('cat cat cat')
    const q = query('cat')
    state = state.update({ effects: setFindQueryEffect.of(q) }).state
    state = state.update({ effects: findResultsEffect.of({ query: query('cat'), matches: [{ from: 0, to: 3 }] }) }).state
    expect(state.field(findField)).toMatchObject({ matches: [], isDone: false })
    state = state.update({ effects: findResultsEffect.of({ query: q, matches: findMatches(state, q) }) }).state
    state = state.update({ changes: { from: 5, insert: 'x' } }).state
    expect(state.field(findField)).toMatchObject({ matches: [{ from: 0, to: 3 }, { from: 9, to: 12 }], isDone: false })
    state = state.update({ effects: setFindQueryEffect.of(query('')) }).state
    expect(state.field(findField)).toEqual({ query: null, matches: [], isDone: true })
  })
})

describe('replacing', () => {
  it.each([
    ['a match around a bold word leaves no marks', 'one **two** three', 'one two three', 'X', 'X'],
    ['the bold word alone keeps its marks', 'one **two** three', 'two', 'X', 'one **X** three'],
    ['a match ending inside a bold word keeps the rest', 'one **two** three', 'one tw', 'X', 'X**o** three'],
    ['a pipe and a tab in a cell', '| a | b |\n| --- | --- |', 'b', 'x|y\tz', '| a | x\\|y z |\n| --- | --- |'],
    ['an escaped character replaced takes its backslash along', 'a \\* b', '* b', 'X', 'a X'],
    ['escaped marks around a word go with the word', 'a \\*b\\* c', '*b*', 'X', 'a X c'],
    ['an escape beside the match stays', 'a \\*b c', 'b', 'X', 'a \\*X c'],
    ['a line break in a cell', '| a | b |\n| --- | --- |', 'a', 'p\nq\n', '| p<br>q | b |\n| --- | --- |'],
  ])('%s', (_name, text, needle, replacement, result) => {
    const view = viewWith(text, query(needle))
    const [match] = view.state.field(findField).matches
    view.dispatch({ selection: EditorSelection.single(match.from, match.to) })
    replaceCurrent(view, replacement)
    expect(view.state.doc.toString()).toBe(result)
  })

  // Replace All makes many changes at once, which the mark normaliser leaves alone.
  it.each([
    ['bold words replaced by nothing go with their marks', 'one **two** three *two*', '', 'one  three '],
    ['a bold paragraph replaced by nothing leaves no rule behind', '**two**\n\ntwo', '', '\n\n'],
    ['inline code and a link text replaced by nothing go with their marks', 'a `two` b [two](two.md)', '', 'a  b '],
    ['part of a bold word replaced by nothing keeps the marks', 'one **twofold** two', '', 'one **fold** '],
    ['bold words replaced by text keep their marks', 'one **two** three', 'six', 'one **six** three'],
  ])('Replace All: %s', (_name, text, replacement, result) => {
    const view = viewWith(text, query('two'))
    replaceAllMatches(view, replacement)
    expect(view.state.doc.toString()).toBe(result)
    undo(view)
    expect(view.state.doc.toString()).toBe(text)
  })

  it('without a current match selects the next and replaces nothing', () => {
    const view = viewWith('cat dog cat', query('cat'))
    view.dispatch({ selection: EditorSelection.cursor(5) })
    replaceCurrent(view, 'X')
    expect(view.state.doc.toString()).toBe('cat dog cat')
    expect(currentMatchIndex(view.state)).toBe(1)
  })

  it('replaces all in one undo step and answers the count', () => {
    const view = viewWith('cat **cat**\n\n| cat | b |\n| --- | --- |', query('cat'))
    expect(replaceAllMatches(view, 'a|b')).toBe(3)
    expect(view.state.doc.toString()).toBe('a|b **a|b**\n\n| a\\|b | b |\n| --- | --- |')
    undo(view)
    expect(view.state.doc.toString()).toBe('cat **cat**\n\n| cat | b |\n| --- | --- |')
    expect(replaceAllMatches(viewWith('dog', query('cat')), 'x')).toBe(0)
  })
})

describe('the selection query', () => {
  it.each([
    ['the shown text of a selection', 'one **two** three', 0, 11, 'one two'],
    ['null across lines', 'one\ntwo', 0, 6, null],
    ['null for nothing shown', 'a **b**', 2, 4, null],
  ])('%s', (_name, text, from, to, expected) => {
    const state = stateOf(text)
    expect(selectionQuery(state.update({ selection: EditorSelection.single(from, to) }).state)).toBe(expected)
  })
})
