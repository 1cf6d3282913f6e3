/**
 * A reader of the few tables the interface needs from a font file itself: which code points
 * the font covers, its line height and ascent, and its tracking. It reads the table directory
 * at the start of a single font file; every read is bounds-checked, and past the end of the
 * data a number reads as 0.
 */

interface Directory {
  data: DataView
  tables: Map<string, { offset: number; length: number }>
}

const u16 = (data: DataView, at: number): number => (at >= 0 && at + 2 <= data.byteLength ? data.getUint16(at) : 0)
const i16 = (data: DataView, at: number): number => (at >= 0 && at + 2 <= data.byteLength ? data.getInt16(at) : 0)
const u32 = (data: DataView, at: number): number => (at >= 0 && at + 4 <= data.byteLength ? data.getUint32(at) : 0)
const i32 = (data: DataView, at: number): number => (at >= 0 && at + 4 <= data.byteLength ? data.getInt32(at) : 0)

function directoryOf(bytes: Uint8Array): Directory {
  const data = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength)
  const tables = new Map<string, { offset: number; length: number }>()
  const count = u16(data, 4)
  for (let i = 0; i < count; i++) {
    const at = 12 + i * 16
    if (at + 16 > data.byteLength) break
    const tag = String.fromCharCode(data.getUint8(at), data.getUint8(at + 1), data.getUint8(at + 2), data.getUint8(at + 3))
    if (!tables.has(tag)) tables.set(tag, { offset: u32(data, at + 8), length: u32(data, at + 12) })
  }
  return { data, tables }
}

/** Where a table starts, or null without it. */
const tableAt = (directory: Directory, tag: string): number | null => directory.tables.get(tag)?.offset ?? null

/** Inclusive ranges of code points, sorted and merged. */
type Ranges = [number, number][]

function merged(ranges: Ranges): Ranges {
  ranges.sort((a, b) => a[0] - b[0])
  const out: Ranges = []
  for (const range of ranges) {
    const last = out[out.length - 1]
    if (last && range[0] <= last[1] + 1) last[1] = Math.max(last[1], range[1])
    else out.push([range[0], range[1]])
  }
  return out
}

function format12(data: DataView, at: number): Ranges {
  const ranges: Ranges = []
  const groups = u32(data, at + 12)
  for (let i = 0; i < groups && at + 16 + i * 12 + 12 <= data.byteLength; i++) {
    const start = u32(data, at + 16 + i * 12)
    const end = u32(data, at + 20 + i * 12)
    if (end >= start) ranges.push([start, end])
  }
  return ranges
}

function format4(data: DataView, at: number): Ranges {
  const ranges: Ranges = []
  const segments = u16(data, at + 6) >> 1
  const ends = at + 14
  const starts = ends + segments * 2 + 2
  const deltas = starts + segments * 2
  const rangeOffsets = deltas + segments * 2
  for (let i = 0; i < segments; i++) {
    const start = u16(data, starts + i * 2)
    const end = u16(data, ends + i * 2)
    if (start === 0xffff || end < start) continue
    const delta = u16(data, deltas + i * 2)
    const rangeOffset = u16(data, rangeOffsets + i * 2)
    if (rangeOffset === 0) {
      ranges.push([start, end])
      continue
    }
    for (let code = start; code <= end; code++) {
      const glyphAt = rangeOffsets + i * 2 + rangeOffset + (code - start) * 2
      if (glyphAt + 2 > data.byteLength) break
      const glyph = data.getUint16(glyphAt)
      if (glyph !== 0 && (glyph + delta) % 65536 !== 0) ranges.push([code, code])
    }
  }
  return ranges
}

/**
 * The test whether the font covers a code point, from its cmap's Unicode subtable (format 12,
 * else format 4). A font without such a subtable is taken to cover everything.
 */
export function coverageOf(bytes: Uint8Array): (codePoint: number) => boolean {
  const directory = directoryOf(bytes)
  const { data } = directory
  const cmap = tableAt(directory, 'cmap')
  const subtables: number[] = []
  if (cmap !== null) {
    const count = u16(data, cmap + 2)
    for (let i = 0; i < count; i++) {
      const record = cmap + 4 + i * 8
      if (record + 8 > data.byteLength) break
      const platform = u16(data, record)
      const encoding = u16(data, record + 2)
      if (platform === 0 || (platform === 3 && (encoding === 1 || encoding === 10))) subtables.push(cmap + u32(data, record + 4))
    }
  }
  const chosen = subtables.find((at) => u16(data, at) === 12) ?? subtables.find((at) => u16(data, at) === 4)
  if (chosen === undefined) return () => true
  const ranges = merged(u16(data, chosen) === 12 ? format12(data, chosen) : format4(data, chosen))
  return (codePoint) => {
    let low = 0
    let high = ranges.length - 1
    while (low <= high) {
      const middle = (low + high) >> 1
      const [start, end] = ranges[middle]
      if (codePoint < start) high = middle - 1
      else if (codePoint > end) low = middle + 1
      else return true
    }
    return false
  }
}

/** unitsPerEm, ascender and descender; null without head or hhea, or with no units. */
function metrics(bytes: Uint8Array): { units: number; ascender: number; descender: number } | null {
  const directory = directoryOf(bytes)
  const head = tableAt(directory, 'head')
  const hhea = tableAt(directory, 'hhea')
  if (head === null || hhea === null) return null
  const units = u16(directory.data, head + 18)
  if (units === 0) return null
  return { units, ascender: i16(directory.data, hhea + 4), descender: i16(directory.data, hhea + 6) }
}

/** The line height as a factor of the font size; 1.2 when the font does not tell. */
export function lineFactorOf(bytes: Uint8Array): number {
  const m = metrics(bytes)
  return m ? (m.ascender - m.descender) / m.units : 1.2
}

/** The ascent as a factor of the font size; 0.95 when the font does not tell. */
export function ascentOf(bytes: Uint8Array): number {
  const m = metrics(bytes)
  return m ? m.ascender / m.units : 0.95
}

/**
 * The font's normal tracking as a function from a size to a letter spacing in em, from its
 * trak table; null without one, or without a normal track.
 */
export function trackingOf(bytes: Uint8Array): ((size: number) => number) | null {
  const directory = directoryOf(bytes)
  const { data } = directory
  const head = tableAt(directory, 'head')
  const trak = tableAt(directory, 'trak')
  if (head === null || trak === null) return null
  const units = u16(data, head + 18)
  const horizontal = u16(data, trak + 6)
  if (units === 0 || horizontal === 0) return null
  const track = trak + horizontal
  const tracks = u16(data, track)
  const sizeCount = u16(data, track + 2)
  const sizeTable = trak + u32(data, track + 4)
  if (sizeCount === 0) return null
  let values: number | null = null
  for (let i = 0; i < tracks; i++) {
    const entry = track + 8 + i * 8
    if (entry + 8 > data.byteLength) break
    if (i32(data, entry) === 0) {
      values = trak + u16(data, entry + 6)
      break
    }
  }
  if (values === null) return null
  const sizes: number[] = []
  const amounts: number[] = []
  for (let i = 0; i < sizeCount; i++) {
    sizes.push(i32(data, sizeTable + i * 4) / 65536)
    amounts.push(i16(data, values + i * 2) / units)
  }
  return (size) => {
    if (size <= sizes[0]) return amounts[0]
    const last = sizes.length - 1
    if (size >= sizes[last]) return amounts[last]
    let i = 0
    while (size > sizes[i + 1]) i++
    const span = sizes[i + 1] - sizes[i]
    if (span <= 0) return amounts[i + 1]
    return amounts[i] + ((amounts[i + 1] - amounts[i]) * (size - sizes[i])) / span
  }
}

/** A copy of the font whose trak table the web view ignores: its tag becomes "xrak". */
export function withoutTracking(bytes: Uint8Array): Uint8Array {
  const copy = bytes.slice()
  const data = new DataView(copy.buffer, copy.byteOffset, copy.byteLength)
  const count = u16(data, 4)
  for (let i = 0; i < count; i++) {
    const at = 12 + i * 16
    if (at + 16 > copy.byteLength) break
    if (String.fromCharCode(copy[at], copy[at + 1], copy[at + 2], copy[at + 3]) === 'trak') copy[at] = 'x'.charCodeAt(0)
  }
  return copy
}
