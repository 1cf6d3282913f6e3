import { readFileSync } from 'node:fs'
import { describe, expect, it } from 'vitest'
import { ascentOf, coverageOf, lineFactorOf, trackingOf, withoutTracking } from './tables'

/** Big-endian bytes of 16-bit (n) and 32-bit (N) fields, as pairs of [size, value]. */
function be(...fields: [2 | 4, number][]): number[] {
  const out: number[] = []
  for (const [size, value] of fields) {
    const v = value < 0 ? value + 2 ** (size * 8) : value
    for (let i = size - 1; i >= 0; i--) out.push(Math.floor(v / 256 ** i) % 256)
  }
  return out
}

/** A font file of the given tables, with a table directory as a single font has it. */
function font(tables: Record<string, number[]>): Uint8Array {
  const tags = Object.keys(tables)
  const out = be([4, 0x00010000], [2, tags.length], [2, 0], [2, 0], [2, 0])
  let offset = 12 + tags.length * 16
  for (const tag of tags) {
    out.push(...[...tag].map((c) => c.charCodeAt(0)), ...be([4, 0], [4, offset], [4, tables[tag].length]))
    offset += tables[tag].length
  }
  for (const tag of tags) out.push(...tables[tag])
  return new Uint8Array(out)
}

const head = (units: number) => [...new Array(18).fill(0), ...be([2, units]), ...new Array(34).fill(0)]
const hhea = (ascender: number, descender: number) => [...be([4, 0x10000], [2, ascender], [2, descender]), ...new Array(28).fill(0)]

/** A cmap with one record and its subtable. */
const cmap = (platform: number, encoding: number, subtable: number[]) => [
  ...be([2, 0], [2, 1], [2, platform], [2, encoding], [4, 12]),
  ...subtable,
]

function format4(segments: { start: number; end: number; delta: number; rangeOffset: number }[], glyphs: number[] = []) {
  const n = segments.length
  return [
    ...be([2, 4], [2, 0], [2, 0], [2, n * 2], [2, 0], [2, 0], [2, 0]),
    ...segments.flatMap((s) => be([2, s.end])),
    ...be([2, 0]),
    ...segments.flatMap((s) => be([2, s.start])),
    ...segments.flatMap((s) => be([2, s.delta])),
    ...segments.flatMap((s) => be([2, s.rangeOffset])),
    ...glyphs.flatMap((g) => be([2, g])),
  ]
}

const format12 = (groups: [number, number][]) => [
  ...be([2, 12], [2, 0], [4, 16 + groups.length * 12], [4, 0], [4, groups.length]),
  ...groups.flatMap(([start, end]) => be([4, start], [4, end], [4, 1])),
]

describe('coverageOf', () => {
  const last = { start: 0xffff, end: 0xffff, delta: 1, rangeOffset: 0 }
  const cases: { what: string; bytes: Uint8Array; covered: number[]; missing: number[] }[] = [
    {
      what: 'format 4 ranges by delta',
      bytes: font({ cmap: cmap(3, 1, format4([{ start: 0x41, end: 0x5a, delta: 10, rangeOffset: 0 }, last])) }),
      covered: [0x41, 0x4d, 0x5a],
      missing: [0x40, 0x5b, 0xffff],
    },
    {
      // Range offset 6 from the first idRangeOffset entry: past the two entries, at the glyph list.
      what: 'format 4 glyphs through the range offset, zero glyphs and glyphs that wrap to zero left out',
      bytes: font({
        cmap: cmap(0, 3, format4([{ start: 0x30, end: 0x33, delta: 1, rangeOffset: 4 }, last], [5, 0, 0xffff, 7])),
      }),
      covered: [0x30, 0x33],
      missing: [0x31, 0x32, 0x34],
    },
    {
      what: 'format 4 glyph list cut short by the end of the data',
      bytes: font({ cmap: cmap(3, 1, format4([{ start: 0x30, end: 0x39, delta: 0, rangeOffset: 4 }, last], [3])) }),
      covered: [0x30],
      missing: [0x31, 0x39],
    },
    {
      what: 'format 12 groups, merged when they touch',
      bytes: font({ cmap: cmap(3, 10, format12([[0x1f600, 0x1f64f], [0x20, 0x7e], [0x7f, 0x80]])) }),
      covered: [0x20, 0x80, 0x1f600, 0x1f64f],
      missing: [0x1f, 0x81, 0x1f650],
    },
    { what: 'no cmap', bytes: font({ head: head(1000) }), covered: [0x41, 0x10ffff], missing: [] },
    {
      what: 'only a symbol subtable',
      bytes: font({ cmap: cmap(3, 0, format4([{ start: 0xf020, end: 0xf0ff, delta: 0, rangeOffset: 0 }, last])) }),
      covered: [0x41, 0xf020],
      missing: [],
    },
    { what: 'not a font', bytes: new Uint8Array([1, 2, 3]), covered: [0x41], missing: [] },
  ]
  it.each(cases)('$what', ({ bytes, covered, missing }) => {
    const has = coverageOf(bytes)
    for (const code of covered) expect(has(code), code.toString(16)).toBe(true)
    for (const code of missing) expect(has(code), code.toString(16)).toBe(false)
  })

  it('reads a real font', () => {
    const has = coverageOf(new Uint8Array(readFileSync('/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf')))
    expect([0x41, 0xe9, 0x3a9, 0x20ac].map(has)).toEqual([true, true, true, true])
    expect([0x4e00, 0xac00].map(has)).toEqual([false, false])
  })
})

describe('line metrics', () => {
  it.each([
    { what: 'from head and hhea', bytes: font({ head: head(2048), hhea: hhea(1900, -500) }), line: 2400 / 2048, ascent: 1900 / 2048 },
    { what: 'without hhea', bytes: font({ head: head(2048) }), line: 1.2, ascent: 0.95 },
    { what: 'with zero units', bytes: font({ head: head(0), hhea: hhea(800, -200) }), line: 1.2, ascent: 0.95 },
    { what: 'not a font', bytes: new Uint8Array(), line: 1.2, ascent: 0.95 },
  ])('$what', ({ bytes, line, ascent }) => {
    expect(lineFactorOf(bytes)).toBeCloseTo(line, 6)
    expect(ascentOf(bytes)).toBeCloseTo(ascent, 6)
  })
})

/** A trak table with horizontal data: sizes (points) and one track per entry of values. */
function trak(sizes: number[], tracks: { value: number; amounts: number[] }[]) {
  const header = 12
  const data = 8 + tracks.length * 8
  const sizeTable = header + data
  const valuesAt = sizeTable + sizes.length * 4
  return [
    ...be([4, 0x10000], [2, 0], [2, header], [2, 0], [2, 0]),
    ...be([2, tracks.length], [2, sizes.length], [4, sizeTable]),
    ...tracks.flatMap((t, i) => be([4, t.value * 65536], [2, 256], [2, valuesAt + i * sizes.length * 2])),
    ...sizes.flatMap((s) => be([4, s * 65536])),
    ...tracks.flatMap((t) => t.amounts.flatMap((a) => be([2, a]))),
  ]
}

describe('trackingOf', () => {
  const tracked = font({
    head: head(1000),
    trak: trak([10, 20, 40], [
      { value: -1, amounts: [-50, -60, -70] },
      { value: 0, amounts: [20, 0, -40] },
    ]),
  })

  it.each([
    [6, 0.02],
    [10, 0.02],
    [15, 0.01],
    [20, 0],
    [30, -0.02],
    [40, -0.04],
    [96, -0.04],
  ])('at %s the normal track gives %s em', (size, em) => {
    expect(trackingOf(tracked)!(size)).toBeCloseTo(em, 9)
  })

  it.each([
    { what: 'no trak table', bytes: font({ head: head(1000) }) },
    { what: 'no normal track', bytes: font({ head: head(1000), trak: trak([12], [{ value: 1, amounts: [5] }]) }) },
    { what: 'no head table', bytes: font({ trak: trak([12], [{ value: 0, amounts: [5] }]) }) },
  ])('is null with $what', ({ bytes }) => {
    expect(trackingOf(bytes)).toBeNull()
  })

  it('hides the table from the web view in a copy', () => {
    const hidden = withoutTracking(tracked)
    expect(trackingOf(hidden)).toBeNull()
    expect(trackingOf(tracked)).not.toBeNull()
    expect(String.fromCharCode(...hidden.slice(28, 32))).toBe('xrak')
    expect(lineFactorOf(hidden)).toBe(lineFactorOf(tracked))
  })
})
