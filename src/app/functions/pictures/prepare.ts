/**
 * Pictures prepared for a writer or the page layout: read, sniffed, and converted to PNG where
 * the format cannot carry the picture's own kind.
 */
import { dataUrlBytes } from './collect'
import { convertibleKind, convertibleType } from './convertible'
import { pictureOf, type Picture, type PictureKind } from './kinds'
import type { PixelRows } from './png'

/** RGBA pixels of a drawn picture. */
export interface DrawnPixels {
  width: number
  height: number
  data: Uint8Array
}

/** Draws encoded picture bytes at a pixel size; null when the platform cannot. */
export type DrawPicture = (bytes: Uint8Array, type: string, width: number, height: number) => Promise<DrawnPixels | null>

/** Turns HEIC or TIFF bytes into pixel rows; null when they do not decode. */
export type DecodePicture = (bytes: Uint8Array, type: string) => Promise<PixelRows | null>

export interface PicturesOptions {
  /** The kinds the format takes as they are; others are re-encoded as PNG. */
  kinds: readonly PictureKind[]
  /** Give SVG pictures a PNG drawing at twice their size too. */
  svgPng?: boolean
  /** The decoder of HEIC and TIFF pictures, when there is one. */
  decode?: DecodePicture
  /** How pictures are drawn for re-encoding; the page's canvas by default. */
  draw?: DrawPicture
}

/** Draws with the page's canvas; null outside a page or when the picture does not load. */
export const drawWithCanvas: DrawPicture = async (bytes, type, width, height) => {
  if (typeof document === 'undefined' || typeof URL.createObjectURL !== 'function') return null
  const address = URL.createObjectURL(new Blob([bytes as Uint8Array<ArrayBuffer>], { type }))
  try {
    const image = new Image()
    image.src = address
    await image.decode()
    const canvas = document.createElement('canvas')
    canvas.width = Math.max(1, Math.round(width))
    canvas.height = Math.max(1, Math.round(height))
    const context = canvas.getContext('2d')
    if (!context) return null
    context.drawImage(image, 0, 0, canvas.width, canvas.height)
    const pixels = context.getImageData(0, 0, canvas.width, canvas.height)
    return { width: pixels.width, height: pixels.height, data: new Uint8Array(pixels.data.buffer) }
  } finally {
    URL.revokeObjectURL(address)
  }
}

/** The PNG encoder, loaded when a picture first needs encoding (it stays out of the first script). */
async function pngEncoder(): Promise<typeof import('./png').pngOf> {
  return (await import('./png')).pngOf
}

async function asPng(pixels: DrawnPixels): Promise<Uint8Array> {
  return (await pngEncoder())({ width: pixels.width, height: pixels.height, channels: 4, data: pixels.data })
}

async function prepare(
  path: string,
  readImage: (path: string) => Promise<{ bytes: Uint8Array }>,
  { kinds, svgPng = false, decode, draw = drawWithCanvas }: PicturesOptions,
): Promise<Picture | null> {
  const bytes = dataUrlBytes(path) ?? (await readImage(path)).bytes
  let picture = pictureOf(bytes)
  if (!picture) {
    // HEIC and TIFF are told by their bytes, whatever the name says.
    const kind = convertibleKind(bytes)
    if (!kind || !decode) return null
    const type = convertibleType(kind)
    const rows = await decode(bytes, type)
    const png = rows && pictureOf((await pngEncoder())(rows))
    if (!png) return null
    picture = { ...png, original: { bytes, type } }
  }
  if (!kinds.includes(picture.kind as PictureKind)) {
    const drawn = await draw(picture.bytes, picture.type, picture.width, picture.height)
    const png = drawn && pictureOf(await asPng(drawn))
    if (!png) return null
    picture = { ...png, original: picture.original ?? { bytes: picture.bytes, type: picture.type } }
  }
  if (svgPng && picture.kind === 'svg') {
    const drawn = await draw(picture.bytes, picture.type, picture.width * 2, picture.height * 2)
    if (!drawn) return null
    picture = { ...picture, png: { bytes: await asPng(drawn), width: drawn.width, height: drawn.height } }
  }
  return picture
}

/** Each path's picture, prepared for a format, each on its own: any failure maps that path to null. */
export async function picturesOf(
  paths: readonly string[],
  readImage: (path: string) => Promise<{ bytes: Uint8Array }>,
  options: PicturesOptions,
): Promise<Map<string, Picture | null>> {
  const prepared = await Promise.all(paths.map((path) => prepare(path, readImage, options).catch(() => null)))
  return new Map(paths.map((path, i) => [path, prepared[i]]))
}
