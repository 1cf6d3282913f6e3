import { ensureSyntaxTree } from '@codemirror/language'
import { EditorState } from '@codemirror/state'
import { describe, expect, it } from 'vitest'
import { markdownDialect } from './dialect'
import { lineContentStart, lineTextStart, listItemTextColumn } from './lines'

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
  const created = EditorState.create({ doc, extensions: [markdownDialect()] })
  ensureSyntaxTree(created, created.doc.length, 5000)
  // The state shows the tree parsed to the end only from its next update on.
  const state = created.update({}).state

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
