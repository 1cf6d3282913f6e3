/**
 * A small PNG encoder for pixel rows. Only writers and importers encode pictures, so this module
 * (and the deflate library with its tables, about 17 ms of start-up in the window) stays out of
 * the page's first script: modules there reach it through a dynamic import.
 */
import { zlibSync } from 'fflate'
import { crc32 } from './hashes'

export interface PixelRows {
  width: number
  height: number
  /** 0: 1-bit grey packed 8 pixels a byte, most significant bit first; 1 grey; 2 grey and alpha; 3 RGB; 4 RGBA. */
  channels: 0 | 1 | 2 | 3 | 4
  data: Uint8Array
  /** The rows run bottom-up. */
  isFlipped?: boolean
  /** Each row runs right to left. */
  isMirrored?: boolean
}

const colourTypes = [0, 0, 4, 2, 6]

function chunk(type: string, data: Uint8Array): Uint8Array {
  const out = new Uint8Array(12 + data.length)
  const view = new DataView(out.buffer)
  view.setUint32(0, data.length)
  for (let i = 0; i < 4; i++) out[4 + i] = type.charCodeAt(i)
  out.set(data, 8)
  view.setUint32(8 + data.length, crc32(out.subarray(4, 8 + data.length)))
  return out
}

function rowBytesOf(width: number, channels: number): number {
  return channels === 0 ? Math.ceil(width / 8) : width * channels
}

/** One row of the source in PNG order: mirrored when asked, bit by bit for 1-bit grey. */
function copyRow(source: Uint8Array, target: Uint8Array, width: number, channels: number, isMirrored: boolean): void {
  if (!isMirrored) {
    target.set(source)
    return
  }
  if (channels === 0) {
    target.fill(0)
    for (let x = 0; x < width; x++) {
      const from = width - 1 - x
      if ((source[from >> 3] >> (7 - (from & 7))) & 1) target[x >> 3] |= 0x80 >> (x & 7)
    }
    return
  }
  for (let x = 0; x < width; x++) {
    const from = (width - 1 - x) * channels
    for (let c = 0; c < channels; c++) target[x * channels + c] = source[from + c]
  }
}

/** A PNG file of the pixel rows: signature, IHDR, one zlib-compressed IDAT and IEND. */
export function pngOf({ width, height, channels, data, isFlipped = false, isMirrored = false }: PixelRows): Uint8Array {
  if (!Number.isInteger(width) || !Number.isInteger(height) || width <= 0 || height <= 0) {
    throw new RangeError('A PNG needs a positive whole width and height.')
  }
  const rowBytes = rowBytesOf(width, channels)
  if (data.length < rowBytes * height) throw new RangeError('The pixel data is shorter than its rows.')
  const raw = new Uint8Array((rowBytes + 1) * height)
  for (let y = 0; y < height; y++) {
    const from = (isFlipped ? height - 1 - y : y) * rowBytes
    const at = y * (rowBytes + 1) + 1
    copyRow(data.subarray(from, from + rowBytes), raw.subarray(at, at + rowBytes), width, channels, isMirrored)
  }
  const header = new Uint8Array(13)
  const view = new DataView(header.buffer)
  view.setUint32(0, width)
  view.setUint32(4, height)
  header[8] = channels === 0 ? 1 : 8
  header[9] = colourTypes[channels]
  const parts = [
    new Uint8Array([137, 80, 78, 71, 13, 10, 26, 10]),
    chunk('IHDR', header),
    chunk('IDAT', zlibSync(raw)),
    chunk('IEND', new Uint8Array()),
  ]
  const out = new Uint8Array(parts.reduce((sum, part) => sum + part.length, 0))
  let at = 0
  for (const part of parts) {
    out.set(part, at)
    at += part.length
  }
  return out
}
