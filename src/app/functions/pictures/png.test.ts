import { unzlibSync } from 'fflate'
import { describe, expect, it } from 'vitest'
import { crc32, hashOf, pictureOf, type PixelRows } from '.'
import { pngOf } from './png'

interface Chunk {
  type: string
  data: Uint8Array
}

/** The chunks of a PNG file, each checked against its CRC. */
function chunksOf(png: Uint8Array): Chunk[] {
  const view = new DataView(png.buffer, png.byteOffset, png.byteLength)
  expect([...png.subarray(0, 8)]).toEqual([137, 80, 78, 71, 13, 10, 26, 10])
  const chunks: Chunk[] = []
  for (let at = 8; at < png.length;) {
    const length = view.getUint32(at)
    const type = new TextDecoder().decode(png.subarray(at + 4, at + 8))
    expect(view.getUint32(at + 8 + length)).toBe(crc32(png.subarray(at + 4, at + 8 + length)))
    chunks.push({ type, data: png.subarray(at + 8, at + 8 + length) })
    at += 12 + length
  }
  return chunks
}

/** The filtered rows of a PNG with filter type 0, as written. */
function rowsOf(png: Uint8Array): { header: Uint8Array; rows: number[][] } {
  const chunks = chunksOf(png)
  expect(chunks.map((chunk) => chunk.type)).toEqual(['IHDR', 'IDAT', 'IEND'])
  const header = chunks[0].data
  const raw = unzlibSync(chunks[1].data)
  const view = new DataView(header.buffer, header.byteOffset)
  const [width, height, depth, colour] = [view.getUint32(0), view.getUint32(4), header[8], header[9]]
  const channels = { 0: 1, 4: 2, 2: 3, 6: 4 }[colour]!
  const rowBytes = Math.ceil((width * channels * depth) / 8)
  const rows: number[][] = []
  for (let y = 0; y < height; y++) {
    const row = raw.subarray(y * (rowBytes + 1), (y + 1) * (rowBytes + 1))
    expect(row[0]).toBe(0)
    rows.push([...row.subarray(1)])
  }
  return { header, rows }
}

describe('hashOf', () => {
  it.each([
    ['', 2166136261],
    ['a', 0xe40c292c],
    ['foobar', 0xbf9cf968],
  ])('FNV-1a of %j', (text, hash) => {
    expect(hashOf(new TextEncoder().encode(text))).toBe(hash)
  })
})

describe('pngOf', () => {
  const rgb = new Uint8Array([1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12])

  it.each<[string, PixelRows, number, number, number[][]]>([
    ['RGB', { width: 2, height: 2, channels: 3, data: rgb }, 8, 2, [[1, 2, 3, 4, 5, 6], [7, 8, 9, 10, 11, 12]]],
    ['RGB flipped', { width: 2, height: 2, channels: 3, data: rgb, isFlipped: true }, 8, 2, [[7, 8, 9, 10, 11, 12], [1, 2, 3, 4, 5, 6]]],
    ['RGB mirrored', { width: 2, height: 2, channels: 3, data: rgb, isMirrored: true }, 8, 2, [[4, 5, 6, 1, 2, 3], [10, 11, 12, 7, 8, 9]]],
    ['RGBA', { width: 1, height: 1, channels: 4, data: new Uint8Array([9, 8, 7, 6]) }, 8, 6, [[9, 8, 7, 6]]],
    ['grey and alpha', { width: 2, height: 1, channels: 2, data: new Uint8Array([1, 2, 3, 4]) }, 8, 4, [[1, 2, 3, 4]]],
    ['grey', { width: 3, height: 1, channels: 1, data: new Uint8Array([5, 6, 7]) }, 8, 0, [[5, 6, 7]]],
    ['1-bit grey', { width: 10, height: 1, channels: 0, data: new Uint8Array([0b10110000, 0b01000000]) }, 1, 0, [[0b10110000, 0b01000000]]],
    ['1-bit grey mirrored', { width: 10, height: 1, channels: 0, data: new Uint8Array([0b10110000, 0b01000000]), isMirrored: true }, 1, 0, [[0b10000011, 0b01000000]]],
  ])('%s decodes to the same pixels', (_, rows, depth, colour, expected) => {
    const png = pngOf(rows)
    const decoded = rowsOf(png)
    expect([decoded.header[8], decoded.header[9], decoded.header[10], decoded.header[11], decoded.header[12]]).toEqual([depth, colour, 0, 0, 0])
    expect(decoded.rows).toEqual(expected)
    expect(pictureOf(png)).toMatchObject({ kind: 'png', width: rows.width, height: rows.height })
  })

  it('refuses rows that hold fewer bytes than their size needs', () => {
    expect(() => pngOf({ width: 4, height: 4, channels: 3, data: new Uint8Array(10) })).toThrow(RangeError)
    expect(() => pngOf({ width: 0, height: 4, channels: 3, data: new Uint8Array(10) })).toThrow(RangeError)
  })
})
