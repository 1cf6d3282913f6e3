import { describe, expect, it } from 'vitest'
import { lineTextStart, listItemTextColumn } from './lines'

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
