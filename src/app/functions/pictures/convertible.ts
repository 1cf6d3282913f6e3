/**
 * Pictures the web view cannot show by itself, told by their first bytes: HEIC from phones and
 * TIFF, which the interface decodes itself.
 */

/** A kind of picture that is decoded by the interface before it is shown. */
export type ConvertibleKind = 'heic' | 'tiff'

const heicBrands = new Set(['heic', 'heix', 'heim', 'heis', 'hevc', 'hevx', 'hevm', 'hevs', 'mif1', 'msf1'])

function ascii(bytes: Uint8Array, from: number, to: number): string {
  return String.fromCharCode(...bytes.subarray(from, to))
}

/** "heic" for an HEIF container of one of the HEIC brands, "tiff" for either byte order, else null. */
export function convertibleKind(bytes: Uint8Array): ConvertibleKind | null {
  if (bytes.length >= 12 && ascii(bytes, 4, 8) === 'ftyp' && heicBrands.has(ascii(bytes, 8, 12))) return 'heic'
  if (bytes.length >= 4) {
    const isIntel = bytes[0] === 0x49 && bytes[1] === 0x49 && bytes[2] === 0x2a && bytes[3] === 0
    const isMotorola = bytes[0] === 0x4d && bytes[1] === 0x4d && bytes[2] === 0 && bytes[3] === 0x2a
    if (isIntel || isMotorola) return 'tiff'
  }
  return null
}

/** The MIME type of a convertible kind. */
export function convertibleType(kind: ConvertibleKind): string {
  return kind === 'heic' ? 'image/heic' : 'image/tiff'
}

/**
 * The most pixels a decoded picture may have: 100 million (a 10,000 × 10,000 picture, 400 MB
 * of RGBA). A file that claims more is refused before any pixel buffer is made.
 */
export const pixelBudget = 100_000_000

/** Whether a picture of this size fits the pixel budget. */
export function fitsPixelBudget(width: number, height: number): boolean {
  return Number.isFinite(width) && Number.isFinite(height) && width > 0 && height > 0 && width * height <= pixelBudget
}
