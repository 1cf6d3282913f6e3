/**
 * What kind of picture some bytes are and how large it is, read from the file's own header
 * without decoding it.
 */

export type PictureKind = 'png' | 'jpeg' | 'gif' | 'bmp' | 'webp' | 'svg'

/** A picture prepared for a writer or the page layout. */
export interface Picture {
  kind: PictureKind | 'stand-in'
  type: string
  extension: string
  bytes: Uint8Array
  /** In pixels; for SVG in CSS pixels. */
  width: number
  height: number
  /** The bytes as the document holds them, when the picture was converted for a format. */
  original?: { bytes: Uint8Array; type: string }
  /** A PNG drawing of an SVG picture. */
  png?: { bytes: Uint8Array; width: number; height: number }
  shape?: unknown
}

const typeOfKind: Record<PictureKind, string> = {
  png: 'image/png',
  jpeg: 'image/jpeg',
  gif: 'image/gif',
  bmp: 'image/bmp',
  webp: 'image/webp',
  svg: 'image/svg+xml',
}

const extensionOfKind: Record<PictureKind, string> = {
  png: 'png', jpeg: 'jpg', gif: 'gif', bmp: 'bmp', webp: 'webp', svg: 'svg',
}

interface Size {
  width: number
  height: number
}

function startsWith(bytes: Uint8Array, text: string, at = 0): boolean {
  if (bytes.length < at + text.length) return false
  for (let i = 0; i < text.length; i++) if (bytes[at + i] !== text.charCodeAt(i)) return false
  return true
}

function view(bytes: Uint8Array): DataView {
  return new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength)
}

function webpSize(bytes: Uint8Array): Size | null {
  const data = view(bytes)
  if (startsWith(bytes, 'VP8 ', 12)) {
    return { width: data.getUint16(26, true) & 16383, height: data.getUint16(28, true) & 16383 }
  }
  if (startsWith(bytes, 'VP8L', 12)) {
    const v = data.getUint32(21, true)
    return { width: (v & 16383) + 1, height: ((v >>> 14) & 16383) + 1 }
  }
  if (startsWith(bytes, 'VP8X', 12)) {
    const u24 = (at: number) => bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16)
    return { width: 1 + u24(24), height: 1 + u24(27) }
  }
  return null
}

function jpegSize(bytes: Uint8Array): Size | null {
  const data = view(bytes)
  let at = 2
  while (bytes.length - at >= 10) {
    if (bytes[at] !== 255) return null
    const marker = bytes[at + 1]
    if (marker >= 192 && marker <= 207 && marker !== 196 && marker !== 200 && marker !== 204) {
      return { height: data.getUint16(at + 5), width: data.getUint16(at + 7) }
    }
    at += 2 + data.getUint16(at + 2)
  }
  return null
}

const cssPixelsPer: Record<string, number> = { '': 1, px: 1, pt: 4 / 3, pc: 16, mm: 96 / 25.4, cm: 96 / 2.54, in: 96 }

/** An SVG length in CSS pixels, or null for anything else (percentages, em, junk). */
function svgLength(text: string | null): number | null {
  if (text === null) return null
  const match = /^\s*([+-]?(?:\d+\.?\d*|\.\d+)(?:e[+-]?\d+)?)\s*(px|pt|pc|mm|cm|in)?\s*$/i.exec(text)
  if (!match) return null
  const value = Number(match[1]) * cssPixelsPer[(match[2] ?? '').toLowerCase()]
  return Number.isFinite(value) ? value : null
}

function attribute(tag: string, name: string): string | null {
  const match = new RegExp(`\\s${name}\\s*=\\s*(?:"([^"]*)"|'([^']*)')`).exec(tag)
  return match ? (match[1] ?? match[2]) : null
}

/** The size of an SVG picture from its `svg` start tag, or null when the bytes hold none. */
export function svgSize(bytes: Uint8Array): Size | null {
  const head = new TextDecoder('utf-8').decode(bytes.subarray(0, 4096))
  const tag = /<svg(?=[\s/>])[^>]*/.exec(head)?.[0]
  if (tag === undefined) return null
  const width = svgLength(attribute(tag, 'width'))
  const height = svgLength(attribute(tag, 'height'))
  const box = (attribute(tag, 'viewBox') ?? '').trim().split(/[\s,]+/).map(Number)
  const hasBox = box.length === 4 && box.every(Number.isFinite) && box[2] > 0 && box[3] > 0
  const aspect = hasBox ? box[3] / box[2] : null
  if (width !== null && height !== null) return { width, height }
  if (width !== null) return { width, height: aspect !== null ? width * aspect : 150 }
  if (height !== null) return { width: aspect !== null ? height / aspect : 300, height }
  if (hasBox) return { width: box[2], height: box[3] }
  return { width: 300, height: 150 }
}

function sniff(bytes: Uint8Array): { kind: PictureKind; size: Size | null } | null {
  const data = view(bytes)
  if (bytes.length > 24 && bytes[0] === 137 && startsWith(bytes, 'PNG', 1)) {
    return { kind: 'png', size: { width: data.getUint32(16), height: data.getUint32(20) } }
  }
  if (bytes.length > 10 && startsWith(bytes, 'GIF8')) {
    return { kind: 'gif', size: { width: data.getUint16(6, true), height: data.getUint16(8, true) } }
  }
  if (bytes.length > 26 && startsWith(bytes, 'BM')) {
    return { kind: 'bmp', size: { width: Math.abs(data.getInt32(18, true)), height: Math.abs(data.getInt32(22, true)) } }
  }
  if (bytes.length > 30 && startsWith(bytes, 'RIFF') && startsWith(bytes, 'WEBP', 8)) {
    return { kind: 'webp', size: webpSize(bytes) }
  }
  if (bytes.length >= 2 && bytes[0] === 255 && bytes[1] === 216) return { kind: 'jpeg', size: jpegSize(bytes) }
  const svg = svgSize(bytes)
  return svg ? { kind: 'svg', size: svg } : null
}

/** The picture the bytes hold, with its kind and size; null for anything else or a picture without a size. */
export function pictureOf(bytes: Uint8Array): Picture | null {
  const found = sniff(bytes)
  if (!found?.size || !(found.size.width > 0) || !(found.size.height > 0)) return null
  const { kind, size } = found
  return { kind, type: typeOfKind[kind], extension: extensionOfKind[kind], bytes, width: size.width, height: size.height }
}

/** A block picture's size in pt: the settings' width or 0.75 pt a pixel, at most `maxWidth`, in the picture's aspect. */
export function blockSize(picture: Size, settings: { width?: unknown } | null | undefined, maxWidth: number): Size {
  const own = typeof settings?.width === 'number' && settings.width > 0 ? settings.width : 0.75 * picture.width
  const width = Math.min(maxWidth, own)
  return { width, height: (width * picture.height) / picture.width }
}

/** An inline picture's size in pt: 1.25 × the font size high, in the picture's aspect. */
export function inlineSize(picture: Size, fontSize: number): Size {
  const height = 1.25 * fontSize
  return { width: (height * picture.width) / picture.height, height }
}
