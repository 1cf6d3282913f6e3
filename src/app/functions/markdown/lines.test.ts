import { EditorState } from '@codemirror/state'
import { describe, expect, it } from 'vitest'
import { markdownDialect } from './dialect'
import {
  continuationIndent,
  formatLines,
  inCodeLike,
  itemMarkerEnd,
  lineContentStart,
  linePrefixLength,
  lineTextStart,
  listItemTextColumn,
  quotePrefixLength,
  textWithoutComments,
  withoutQuoteMarks,
} from './lines'
import { parsed } from './parsed.test-support'

describe('lineTextStart', () => {
  it.each([
    ['# Title', 2],
    ['   ###\tTitle', 7],
    ['    # code', 0],
    ['#nospace', 0],
    ['> > quoted', 4],
    ['>quoted', 1],
    ['- item', 2],
    ['  12) item', 6],
    ['- [x] done', 6],
    ['- [ ]open', 5],
    ['-  two blanks', 2],
    ['* [y] not a box', 2],
    ['-', 0],
    ['plain', 0],
    ['> - item', 2],
  ])('%j starts at %i', (line, start) => {
    expect(lineTextStart(line)).toBe(start)
  })
})

describe('listItemTextColumn', () => {
  it.each([
    ['- a', 2],
    ['  - a', 4],
    ['1.  a', 4],
    ['10) a', 4],
    ['-      code', 2],
    ['-', 2],
    ['-   ', 2],
    ['-a', 0],
    ['text', 0],
  ])('%j has its text at column %i', (line, column) => {
    expect(listItemTextColumn(line)).toBe(column)
  })
})

describe('lineContentStart', () => {
  const doc = ['# Title', '- [ ] task', '```', '# not a heading', '```', '-', '> quoted', '<div>', '- in html', '</div>'].join('\n')
  const state = parsed(EditorState.create({ doc, extensions: [markdownDialect()] }))

  it.each([
    [1, 2],
    [2, 6],
    [4, 0],
    [6, 0],
    [7, 2],
    [9, 0],
  ])('line %i starts its text %i characters in', (number, offset) => {
    const line = state.doc.line(number)
    expect(lineContentStart(state, line.from + 1) - line.from).toBe(offset)
  })
})

describe('line helpers over the syntax tree', () => {
  const stateOf = (doc: string) => {
    return parsed(EditorState.create({ doc, extensions: [markdownDialect()] }))
  }

  it.each([
    ['- a\n  more', 2, 2],
    ['- a\n\n   more', 3, 3],
    ['- a\n  - b', 2, 0],
    ['para\n  more', 2, 0],
    ['  text', 1, 0],
    ['1. a\n   b\n', 2, 3],
  ])('continuationIndent of %j line %i is %i', (doc, line, indent) => {
    expect(continuationIndent(stateOf(doc), line)).toBe(indent)
  })

  it.each([
    ['```\ncode\n```', 5, true],
    ['    code', 5, true],
    ['<!-- note -->', 3, true],
    ['<div>\nx\n</div>', 7, true],
    ['text `code`', 7, false],
  ])('inCodeLike(%j, %i) is %s', (doc, pos, expected) => {
    expect(inCodeLike(stateOf(doc), pos)).toBe(expected)
  })

  it.each([
    ['a\n<!-- note -->\nb', 'a\nb'],
    ['a <!-- x --> b', 'a  b'],
    ['a\n<!-- one\ntwo -->', 'a\n'],
  ])('textWithoutComments of %j', (doc, text) => {
    const state = stateOf(doc)
    expect(textWithoutComments(state, 0, state.doc.length)).toBe(text)
  })

  it.each([
    ['> > text', 'text'],
    ['>text', 'text'],
    ['plain', 'plain'],
  ])('withoutQuoteMarks(%j)', (line, text) => {
    expect(withoutQuoteMarks(line)).toBe(text)
  })
})

describe('itemMarkerEnd and quotePrefixLength', () => {
  it.each([
    ['- text', 2],
    ['  10. text', 6],
    ['-   text', 2],
    ['- [x] done', 6],
    ['1)  [ ]done', 7],
    ['-   ', 4],
    ['-text', 1],
    ['text', -1],
    ['> - quoted', -1],
  ])('the marker part of %j ends at %i', (line, end) => expect(itemMarkerEnd(line)).toBe(end))

  it.each([
    ['> a', 2],
    [' > > a', 5],
    ['>>a', 2],
    ['a > b', 0],
  ])('the quote prefix of %j is %i long', (line, length) => expect(quotePrefixLength(line)).toBe(length))
})

describe('linePrefixLength', () => {
  it.each([
    ['> > - [x] task', 10],
    ['## Title', 3],
    ['##', 2],
    ['#tag', 0],
    ['  12) item', 6],
    ['- [ ]', 5],
    ['-item', 0],
    ['    indented', 4],
  ])('%j has a prefix of %i', (line, length) => {
    expect(linePrefixLength(line)).toBe(length)
  })
})

describe('formatLines', () => {
  const linesOf = (doc: string, anchor: number, head = anchor) => {
    return formatLines(parsed(EditorState.create({ doc, selection: { anchor, head }, extensions: markdownDialect() })))
  }

  it('skips blank lines of a range, setext underlines and code, but keeps the blank line of a caret', () => {
    const doc = 'Title\n===\n\ntext\n```\ncode\n```'
    expect(linesOf(doc, 0, doc.length)).toEqual([1, 4])
    expect(linesOf(doc, 10)).toEqual([3])
  })
})
