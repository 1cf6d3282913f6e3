import { describe, expect, it } from 'vitest'
import { fontBaseName, guessHeadingLevels, mostUsed, typedListMarker, type HeadingCandidate } from './guessing'

const line = (text: string, size: number | null, isBold = false, isCandidate = true): HeadingCandidate =>
  ({ text, size, isBold, isCandidate })

describe('guessHeadingLevels', () => {
  it('gives the larger sizes levels from the largest down, and bold body lines the next', () => {
    const paragraphs = [line('Title', 18), line('Body text.', 11), line('Part', 14), line('Bold line', 11, true), line('Again', 18)]
    expect(guessHeadingLevels(paragraphs, 11)).toEqual([1, null, 2, 3, 1])
  })

  it.each([
    ['a bold line ending in a question mark', line('Is it?', 11, true)],
    ['a bold line ending in a colon', line('Note:', 11, true)],
    ['a size just below the threshold', line('Almost', 12.6)],
    ['a paragraph that is no candidate', line('Item', 18, false, false)],
    ['a blank paragraph', line('  ', 18)],
    ['mixed sizes', line('Mixed', null, true)],
    ['a long large paragraph', line('x'.repeat(151), 18)],
  ])('leaves %s alone', (_, paragraph) => {
    expect(guessHeadingLevels([paragraph], 11)).toEqual([null])
  })

  it('stops at level 6', () => {
    const sizes = [30, 28, 26, 24, 22, 20, 18]
    expect(guessHeadingLevels(sizes.map((size) => line('H', size)), 11)).toEqual([1, 2, 3, 4, 5, 6, null])
  })
})

describe('mostUsed', () => {
  it('sums weights per key, the first key winning a tie', () => {
    const runs = [{ f: 'a', n: 2 }, { f: 'b', n: 3 }, { f: 'a', n: 1 }, { f: 'c', n: 3 }]
    expect(mostUsed(runs, (r) => r.f, (r) => r.n)).toBe('a')
    expect(mostUsed([], (r: { f: string }) => r.f, () => 1)).toBeNull()
  })
})

describe('fontBaseName', () => {
  it.each([
    ['Arial-BoldMT', 'arial'],
    ['Arial Bold Italic', 'arial'],
    ['Times New Roman', 'times new'],
    ['Helvetica', 'helvetica'],
    ['Source Code Pro, Semibold', 'source code pro'],
  ])('%s → %s', (name, base) => expect(fontBaseName(name)).toBe(base))
})

describe('typedListMarker', () => {
  it.each([
    ['• item', { isOrdered: false, number: null, length: 2 }],
    ['-\titem', { isOrdered: false, number: null, length: 2 }],
    ['- item', null],
    ['1.\tword', { isOrdered: true, number: 1, length: 3 }],
    ['3) x', { isOrdered: true, number: 3, length: 3 }],
    ['(12) x', { isOrdered: true, number: 12, length: 5 }],
    ['12 x', null],
    ['2024\tyear', { isOrdered: true, number: 2024, length: 5 }],
    ['plain', null],
  ])('%j', (text, marker) => expect(typedListMarker(text)).toEqual(marker))
})
