/**
 * Pictures of the definition: block pictures sized to the text width and the page, captions,
 * and the picture data named in the definition's image table.
 */
import type { Picture } from '@/app/functions/pictures'
import { blockSize } from '@/app/functions/pictures'

/** The definition's image table and its counter. */
export interface ImageTable {
  images: Record<string, string>
  count: number
  /** SVG pictures are drawn from their PNG drawings (after the library refused one). */
  withoutSvg?: boolean
  /** Whether an SVG picture of the document was set as SVG. */
  hasSvg?: boolean
}

const chunk = 32768

/** Base64 of some bytes; the bytes become characters a chunk at a time, so large pictures do not overflow the call stack. */
export function base64Of(bytes: Uint8Array): string {
  let binary = ''
  for (let at = 0; at < bytes.length; at += chunk) binary += String.fromCharCode(...bytes.subarray(at, at + chunk))
  return btoa(binary)
}

/** Some bytes as a data URL. */
export function dataUrl(type: string, bytes: Uint8Array): string {
  return `data:${type};base64,${base64Of(bytes)}`
}

const transparentPixel =
  'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg=='

/** References to other files inside an SVG picture: the writer reads nothing from outside the document. */
const outsideReference = /\s(?:xlink:)?href\s*=\s*(?:"(?!data:|#)[^"]*"|'(?!data:|#)[^']*')/gi

/** The SVG text of a picture, its root given a colour when it names none and its references to other files left out. */
function svgText(bytes: Uint8Array): string {
  const text = new TextDecoder('utf-8').decode(bytes).replace(outsideReference, '')
  return text.replace(/<svg\b([^>]*)>/, (whole, attributes: string) => (/\scolor\s*=/.test(attributes) ? whole : `<svg${attributes} color="#000">`))
}

/** The node part that draws a picture: a placeholder, SVG text (or its PNG drawing when SVG is not drawn), or an image named in the table. */
export function pictureSource(picture: Picture, table: ImageTable): Record<string, unknown> {
  if (picture.kind === 'stand-in') {
    table.images.standIn = transparentPixel
    return { image: 'standIn' }
  }
  if (picture.kind === 'svg' && !table.withoutSvg) {
    table.hasSvg = true
    return { svg: svgText(picture.bytes) }
  }
  if (picture.kind === 'svg') {
    const name = `image-${++table.count}`
    table.images[name] = picture.png ? dataUrl('image/png', picture.png.bytes) : transparentPixel
    return { image: name }
  }
  const name = `image-${++table.count}`
  table.images[name] = dataUrl(picture.type, picture.bytes)
  return { image: name }
}

/** A block picture's size in pt within a width and, when given, a height. */
export function fittedSize(picture: Picture, settings: { width?: unknown } | null | undefined, maxWidth: number, maxHeight: number): { width: number; height: number } {
  const size = blockSize(picture, settings, maxWidth)
  if (maxHeight > 0 && size.height > maxHeight) return { width: (size.width * maxHeight) / size.height, height: maxHeight }
  return size
}

/** Whether a picture can be drawn: the library reads PNG, JPEG and SVG; the others come converted. */
export function isDrawable(picture: Picture | null | undefined): picture is Picture {
  return !!picture && (picture.kind === 'stand-in' || picture.kind === 'png' || picture.kind === 'jpeg' || picture.kind === 'svg') && picture.width > 0 && picture.height > 0
}
