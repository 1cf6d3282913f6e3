import { Text } from '@codemirror/state'
import { describe, expect, it } from 'vitest'
import { blockIndexAt, emptyBlockCount, emptyBlockLines, lastLineOf, shiftBlockHeading, shiftHeading } from './block-structure'

describe('empty blocks from blank lines', () => {
  it.each([
    [1, 1, false, []],
    [1, 3, false, [2]],
    [10, 14, false, [11, 13]],
    [1, 1, true, []],
    [1, 2, true, [1]],
    [1, 4, true, [1, 3]],
    [1, 5, true, [1, 3]],
  ])('lines %i to %i (document start %s)', (first, last, isStart, lines) => {
    expect(emptyBlockLines(first, last, isStart)).toEqual(lines)
    expect(emptyBlockCount(last - first + 1, isStart)).toBe(lines.length)
  })

  it('counts nothing for no blank lines', () => {
    expect(emptyBlockCount(0, true)).toBe(0)
    expect(emptyBlockCount(0, false)).toBe(0)
  })
})

describe('shiftHeading', () => {
  it.each([
    ['## A', 2, 1, '### A'],
    ['###### A', 6, 1, '###### A'],
    ['# A', 1, -1, '# A'],
    ['  ## A ##', 2, -1, '  # A ##'],
    ['Title\n===', 1, 1, '## Title'],
    [' Two \n lines\n---\nafter', 2, 1, '### Two lines\nafter'],
    ['plain', 1, 1, 'plain'],
    ['## A', 2, 0, '## A'],
  ])('%j by %i', (text, level, delta, expected) => {
    expect(shiftHeading(text, level, delta)).toBe(expected)
  })

  it('leaves a settings comment line above the heading alone', () => {
    const doc = Text.of(['<!-- align:center -->', '## A', 'next'])
    expect(shiftBlockHeading(doc, { from: 0, to: 26, level: 2, hasOwnLine: true }, 1)).toEqual({ from: 22, to: 26, insert: '### A' })
  })
})

describe('range helpers', () => {
  it.each([
    [5, -1, []],
    [0, 0, [3, 10]],
    [3, 0, [3, 10]],
    [9, 0, [3, 10]],
    [10, 1, [3, 10]],
  ])('blockIndexAt(%i) is %i', (pos, index, starts) => {
    expect(blockIndexAt(starts.map((from) => ({ from })), pos)).toBe(index)
  })

  it('ends a range that stops at a line start on the line before', () => {
    const doc = Text.of(['a', 'b', 'c'])
    expect(lastLineOf(doc, { from: 0, to: 4 })).toBe(2)
    expect(lastLineOf(doc, { from: 0, to: 3 })).toBe(2)
    expect(lastLineOf(doc, { from: 2, to: 2 })).toBe(2)
  })
})
