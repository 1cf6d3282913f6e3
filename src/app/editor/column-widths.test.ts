import { describe, expect, it } from 'vitest'
import { innerBorderDashes, outerBorderDashes, shareDashes, startingDashes } from './column-widths'

describe('shareDashes', () => {
  it.each([
    ['in proportion', 60, [1, 1, 1], [20, 20, 20]],
    ['remainders to the largest fractions first', 62, [1, 1, 1], [21, 21, 20]],
    ['never below four, even past the total', 20, [1, 10], [4, 18]],
    ['four each wins over sixty with many columns', 60, Array(16).fill(1), Array(16).fill(4)],
  ])('%s', (_name, n, weights, expected) => {
    expect(shareDashes(n as number, weights as number[])).toEqual(expected)
  })
})

describe('startingDashes', () => {
  it('keeps dashes that match the drawn widths, measures the others, and leaves untouched fit columns', () => {
    expect(startingDashes([200, 130, 40], [20, 10, 1], 10, new Set([0, 1]))).toEqual([20, 13, 1])
  })

  it('shares anew when the columns need more than the sixty dashes', () => {
    expect(startingDashes([400, 400, 200], [3, 3, 3], 10, new Set([0, 1]))).toEqual([24, 24, 12])
  })

  it('gives 4 dashes to each of 20 drawn columns, more than 60 in all', () => {
    expect(startingDashes(Array(20).fill(40), Array(20).fill(3), 10, new Set([0, 1]))).toEqual(Array(20).fill(4))
  })
})

describe('border moves', () => {
  it.each([
    ['an inner border shares the two columns', innerBorderDashes([20, 20, 20], 0, 255, 10), [26, 14, 20]],
    ['an inner border keeps both at least four', innerBorderDashes([20, 20, 20], 0, 5, 10), [4, 36, 20]],
    ['an outer border keeps proportions in whole dashes', outerBorderDashes([10, 20, 30], [0, 1, 2], 31), [5, 10, 15]],
    ['an outer border stops at sixty', outerBorderDashes([10, 20, 30], [1, 2], 90), [10, 20, 30]],
  ])('%s', (_name, result, expected) => {
    expect(result).toEqual(expected)
  })
})
