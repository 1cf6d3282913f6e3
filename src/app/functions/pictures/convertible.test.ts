import { describe, expect, it } from 'vitest'
import { convertibleKind, fitsPixelBudget } from './convertible'

const bytes = (...parts: (string | number[])[]) =>
  new Uint8Array(parts.flatMap((part) => (typeof part === 'string' ? [...part].map((c) => c.charCodeAt(0)) : part)))

describe('convertibleKind', () => {
  it.each([
    ['an HEIC brand', bytes([0, 0, 0, 24], 'ftypheic'), 'heic'],
    ['the mif1 brand', bytes([0, 0, 0, 24], 'ftypmif1', [0, 0]), 'heic'],
    ['the msf1 brand', bytes([0, 0, 0, 24], 'ftypmsf1'), 'heic'],
    ['an AVIF file', bytes([0, 0, 0, 24], 'ftypavif'), null],
    ['eleven bytes of an HEIC start', bytes([0, 0, 0, 24], 'ftyphei'), null],
    ['a little-endian TIFF', bytes('II', [42, 0]), 'tiff'],
    ['a big-endian TIFF', bytes('MM', [0, 42]), 'tiff'],
    ['a big TIFF (43) is not read', bytes('II', [43, 0]), null],
    ['a PNG', bytes([137], 'PNG', [13, 10, 26, 10]), null],
    ['nothing', bytes(), null],
  ])('%s', (_, given, kind) => {
    expect(convertibleKind(given)).toBe(kind)
  })
})

describe('pixel budget', () => {
  it.each([
    [10_000, 10_000, true],
    [10_000, 10_001, false],
    [0, 10, false],
    [Number.NaN, 1, false],
    [65_535, 65_535, false],
  ])('%i × %i fits: %s', (width, height, fits) => {
    expect(fitsPixelBudget(width, height)).toBe(fits)
  })
})
