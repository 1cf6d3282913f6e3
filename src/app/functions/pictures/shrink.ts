/**
 * Making pictures smaller: their size in pixels, the choices of the shrink offer, and the
 * shrinking itself, halving large pictures step by step so that they stay smooth.
 */
import { pictureOf } from './kinds'

/** A picture's size in pixels. */
export interface PixelSize {
  width: number
  height: number
}

/** A picture to insert or shrink. */
export interface NamedPicture {
  name: string
  bytes: Uint8Array
  type: string
}

/** The stored choice's key in local storage and its default (2× the column). */
export const shrinkKey = 'images.shrink'
export const defaultShrink = 1

/** The scales offered, as multiples of the column width; the fourth choice keeps the size. */
export const shrinkScales = [1, 2, 3] as const

/** The stored choice, rounded and held to 0–3; the default when it is not a number. */
export function shrinkChoice(stored: unknown): number {
  const value = typeof stored === 'string' && stored.trim() !== '' ? Number(stored) : stored
  if (typeof value !== 'number' || !Number.isFinite(value)) return defaultShrink
  return Math.min(3, Math.max(0, Math.round(value)))
}

/** The width above which a picture is offered for shrinking. */
export function shrinkThreshold(column: number, choice: number, isAsked: boolean): number {
  if (isAsked) return column
  return column * (shrinkScales[choice] ?? 3)
}

/** The offer's options: the width of each scale of the column, then the original size. */
export function shrinkOptions(column: number): { scale: number; width: number }[] {
  return shrinkScales.map((scale) => ({ scale, width: scale * column }))
}

/**
 * The sizes a picture is drawn at on its way to `target` wide: halved while it is at least four
 * times as wide as the target, then the target itself, its height kept in proportion.
 */
export function shrinkSteps(size: PixelSize, target: number): PixelSize[] {
  const height = Math.max(1, Math.round((size.height * target) / size.width))
  const steps: PixelSize[] = []
  let current = size
  while (current.width / 2 >= 2 * target) {
    current = { width: Math.round(current.width / 2), height: Math.max(1, Math.round(current.height / 2)) }
    steps.push(current)
  }
  steps.push({ width: target, height })
  return steps
}

/** The type a shrunk picture is written in: its own for JPEG, PNG and WebP, else JPEG. */
export function shrinkType(type: string): string {
  return type === 'image/png' || type === 'image/webp' || type === 'image/jpeg' ? type : 'image/jpeg'
}

const typeExtensions: Record<string, string> = { 'image/jpeg': 'jpg', 'image/png': 'png', 'image/webp': 'webp' }

/** The name with the extension of the type, its stem kept. */
export function nameForType(name: string, type: string): string {
  const extension = typeExtensions[type] ?? 'png'
  const slash = name.lastIndexOf('/')
  const dot = name.lastIndexOf('.')
  return `${dot > slash + 1 ? name.slice(0, dot) : name}.${extension}`
}

const sizes = new WeakMap<Uint8Array, Promise<PixelSize | null>>()

/**
 * A picture's size in pixels for the shrink offer: none for SVG and GIF, which are kept as they
 * are; else its decoded size; none when it does not decode.
 */
export async function imageSize(bytes: Uint8Array, type: string): Promise<PixelSize | null> {
  if (type === 'image/svg+xml' || type === 'image/gif') return null
  const picture = pictureOf(bytes)
  if (picture?.kind === 'svg' || picture?.kind === 'gif') return null
  try {
    const bitmap = await createImageBitmap(new Blob([bytes as Uint8Array<ArrayBuffer>], { type }))
    const size = { width: bitmap.width, height: bitmap.height }
    bitmap.close()
    return size
  } catch {
    return null
  }
}

/** The size of picture bytes, measured once for each bytes object. */
export function cachedSize(bytes: Uint8Array, measure: (bytes: Uint8Array) => Promise<PixelSize | null>): Promise<PixelSize | null> {
  let size = sizes.get(bytes)
  if (!size) {
    size = measure(bytes)
    sizes.set(bytes, size)
    // A failed measurement is tried again next time.
    size.catch(() => sizes.delete(bytes))
  }
  return size
}

type Surface = OffscreenCanvas | HTMLCanvasElement

function surface(width: number, height: number): Surface {
  if (typeof OffscreenCanvas === 'function') return new OffscreenCanvas(width, height)
  const canvas = document.createElement('canvas')
  canvas.width = width
  canvas.height = height
  return canvas
}

function context(canvas: Surface): CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D {
  const drawing = canvas.getContext('2d') as CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D | null
  if (!drawing) throw new Error('The picture cannot be drawn here.')
  drawing.imageSmoothingEnabled = true
  drawing.imageSmoothingQuality = 'high'
  return drawing
}

async function encode(canvas: Surface, type: string): Promise<Blob> {
  if ('convertToBlob' in canvas) return canvas.convertToBlob({ type, quality: 0.9 })
  return new Promise((resolve, reject) => canvas.toBlob((blob) => (blob ? resolve(blob) : reject(new Error('The picture could not be encoded.'))), type, 0.9))
}

/** Shrinks a picture to `width` pixels wide, in its own type where it can, else as JPEG. */
export async function shrinkImage(picture: NamedPicture, width: number): Promise<NamedPicture> {
  const bitmap = await createImageBitmap(new Blob([picture.bytes as Uint8Array<ArrayBuffer>], { type: picture.type }))
  try {
    let source: CanvasImageSource = bitmap
    let canvas: Surface | null = null
    for (const step of shrinkSteps({ width: bitmap.width, height: bitmap.height }, Math.max(1, Math.round(width)))) {
      const next = surface(step.width, step.height)
      context(next).drawImage(source, 0, 0, step.width, step.height)
      canvas = next
      source = next
    }
    const blob = await encode(canvas as Surface, shrinkType(picture.type))
    const type = typeExtensions[blob.type] ? blob.type : 'image/png'
    return { name: nameForType(picture.name, type), bytes: new Uint8Array(await blob.arrayBuffer()), type }
  } finally {
    bitmap.close()
  }
}
