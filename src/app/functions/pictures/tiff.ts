/**
 * TIFF decoding with the UTIF library: the first picture of a file as RGBA pixels, its size read
 * and held to the pixel budget before any pixels are decoded.
 */
import type { Pixels } from './decoding-worker'
import { fitsPixelBudget } from './convertible'
import { tooManyPixels } from './heif'

interface Directory {
  width?: number
  height?: number
  t256?: number[]
  t257?: number[]
  [tag: string]: unknown
}

interface Utif {
  decode(buffer: ArrayBuffer): Directory[]
  decodeImage(buffer: ArrayBuffer, directory: Directory, all?: Directory[]): void
  toRGBA8(directory: Directory): Uint8Array
}

/** The first picture of a TIFF file as RGBA pixels, or null when the file holds none. */
export async function tiffPixels(bytes: Uint8Array): Promise<Pixels | null> {
  const { default: utif } = (await import('utif')) as unknown as { default: Utif }
  const buffer = bytes.slice().buffer
  const directories = utif.decode(buffer)
  const first = directories.find((directory) => directory.t256 && directory.t257)
  if (!first) return null
  const width = first.t256?.[0] ?? 0
  const height = first.t257?.[0] ?? 0
  if (!fitsPixelBudget(width, height)) throw new Error(tooManyPixels)
  utif.decodeImage(buffer, first, directories)
  if (first.width !== width || first.height !== height) return null
  const rgba = utif.toRGBA8(first)
  if (rgba.length !== width * height * 4) return null
  return { width, height, data: new Uint8Array(rgba.buffer, rgba.byteOffset, rgba.byteLength) }
}
