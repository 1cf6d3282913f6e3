/**
 * Picture shadows: the two presets, their CSS forms, a soft shadow bitmap for writers, the
 * transparency test and the shadow that follows a transparent picture's shape.
 */
import type { Block } from '@/app/functions/blocks'
import { ownStyle, type Looks } from '@/config/document/schema/looks'
import type { Picture } from './kinds'

/** A shadow preset: offset and blur in pt, opacity in the light and dark themes. */
export interface ShadowPreset {
  y: number
  blur: number
  opacity: { light: number; dark: number }
}

export const shadowPresets: Readonly<Record<'narrow' | 'wide', ShadowPreset>> = {
  narrow: { y: 1.5, blur: 6, opacity: { light: 0.35, dark: 0.5 } },
  wide: { y: 4, blur: 16, opacity: { light: 0.35, dark: 0.5 } },
}

/** The preset a picture's settings name, or null. */
export function shadowPreset(settings: { shadow?: unknown } | null | undefined): ShadowPreset | null {
  const name = settings?.shadow
  return name === 'narrow' || name === 'wide' ? shadowPresets[name] : null
}

/** The room a shadow needs around its picture, in pt. */
export function shadowRoom(preset: ShadowPreset): number {
  return Math.ceil(1.5 * preset.blur)
}

/** The CSS box shadow of a preset, at the light opacity or following the page's dark share. */
export function shadowCss(preset: ShadowPreset | null, withDark = false): string {
  if (!preset) return 'none'
  const { light, dark } = preset.opacity
  const opacity = withDark ? `calc(${light} + ${(dark - light).toFixed(2)} * var(--image-shadow-dark, 0))` : `${light}`
  return `0 ${preset.y}pt ${preset.blur}pt rgb(0 0 0 / ${opacity})`
}

/** The CSS drop-shadow filter of a preset (half the blur, as filters blur twice as far). */
export function dropShadowCss(preset: ShadowPreset | null): string {
  if (!preset) return 'none'
  return `drop-shadow(0 ${preset.y}pt ${preset.blur / 2}pt rgb(0 0 0 / ${preset.opacity.light}))`
}

/** The error function (Abramowitz and Stegun 7.1.26). */
function erf(x: number): number {
  const sign = x < 0 ? -1 : 1
  const t = 1 / (1 + 0.3275911 * Math.abs(x))
  const y = 1 - ((((1.061405429 * t - 1.453152027) * t + 1.421413741) * t - 0.284496736) * t + 0.254829592) * t * Math.exp(-x * x)
  return sign * y
}

function profile(length: number, room: number, sigma: number): number[] {
  const size = Math.ceil(length + 2 * room)
  const scale = sigma * Math.SQRT2
  return Array.from({ length: size }, (_, i) => (erf((i + 0.5 - room) / scale) - erf((i + 0.5 - room - length) / scale)) / 2)
}

/**
 * A soft black shadow of a box of `width` × `height` (in pt, one pixel a point) with room around
 * it, as PNG bytes: each pixel's alpha the light opacity times the blurred box in both axes.
 */
export async function shadowBitmap(preset: ShadowPreset, width: number, height: number): Promise<{ bytes: Uint8Array; width: number; height: number }> {
  const { pngOf } = await import('./png')
  const pixels = shadowPixels(preset, width, height)
  return { bytes: pngOf({ ...pixels, channels: 4 }), width: pixels.width, height: pixels.height }
}

/** The RGBA pixels of `shadowBitmap`. */
export function shadowPixels(preset: ShadowPreset, width: number, height: number): { width: number; height: number; data: Uint8Array } {
  const room = shadowRoom(preset)
  const sigma = preset.blur / 2
  const across = profile(width, room, sigma)
  const down = profile(height, room, sigma)
  const data = new Uint8Array(across.length * down.length * 4)
  for (let y = 0; y < down.length; y++) {
    for (let x = 0; x < across.length; x++) {
      data[(y * across.length + x) * 4 + 3] = Math.round(255 * preset.opacity.light * across[x] * down[y])
    }
  }
  return { width: across.length, height: down.length, data }
}

type Drawable = CanvasImageSource & { width: number; height: number }

function canvasOf(width: number, height: number): OffscreenCanvas | HTMLCanvasElement {
  if (typeof OffscreenCanvas === 'function') return new OffscreenCanvas(width, height)
  const canvas = document.createElement('canvas')
  canvas.width = width
  canvas.height = height
  return canvas
}

function sizeOf(picture: CanvasImageSource): { width: number; height: number } {
  const image = picture as HTMLImageElement
  const width = image.naturalWidth || (picture as Drawable).width || 0
  const height = image.naturalHeight || (picture as Drawable).height || 0
  return { width, height }
}

/**
 * Whether a picture has transparent pixels: sampled at most 128 pixels on its larger side, first
 * its four corners, then every pixel but the last row and column; no on any failure.
 */
export function isTransparent(picture: CanvasImageSource): boolean {
  try {
    const { width, height } = sizeOf(picture)
    if (width <= 0 || height <= 0) return false
    const scale = Math.min(1, 128 / Math.max(width, height))
    const w = Math.max(2, Math.round(width * scale))
    const h = Math.max(2, Math.round(height * scale))
    const context = canvasOf(w, h).getContext('2d') as CanvasRenderingContext2D | null
    if (!context) return false
    context.drawImage(picture, 0, 0, w, h)
    const data = context.getImageData(0, 0, w, h).data
    const alpha = (x: number, y: number) => data[(y * w + x) * 4 + 3]
    if ([alpha(0, 0), alpha(w - 1, 0), alpha(0, h - 1), alpha(w - 1, h - 1)].some((a) => a < 250)) return true
    for (let y = 0; y < h - 1; y++) for (let x = 0; x < w - 1; x++) if (alpha(x, y) < 250) return true
    return false
  } catch {
    return false
  }
}

/**
 * A shadow that follows a picture's alpha: the picture drawn one canvas width to the left with a
 * black shadow offset one canvas width to the right, so only the shadow lands on the canvas.
 */
export function shapeShadow(picture: CanvasImageSource, { blur, width, height, room }: { blur: number; width: number; height: number; room: number }): HTMLCanvasElement {
  const canvas = document.createElement('canvas')
  canvas.width = Math.ceil(width + 2 * room)
  canvas.height = Math.ceil(height + 2 * room)
  const context = canvas.getContext('2d') as CanvasRenderingContext2D | null
  if (!context) return canvas
  context.shadowColor = 'black'
  context.shadowBlur = blur
  context.shadowOffsetX = canvas.width
  context.drawImage(picture, room - canvas.width, room, width, height)
  return canvas
}

async function drawnShape(picture: Picture): Promise<Picture['shape'] | null> {
  if (typeof createImageBitmap !== 'function') return null
  const { pngOf } = await import('./png')
  const bitmap = await createImageBitmap(new Blob([picture.bytes as Uint8Array<ArrayBuffer>], { type: picture.type }))
  try {
    if (!isTransparent(bitmap)) return null
    const scale = Math.min(1, 1200 / Math.max(bitmap.width, bitmap.height))
    const width = Math.max(1, Math.round(bitmap.width * scale))
    const height = Math.max(1, Math.round(bitmap.height * scale))
    const canvas = canvasOf(width, height)
    const context = canvas.getContext('2d') as CanvasRenderingContext2D | null
    if (!context) return null
    context.drawImage(bitmap, 0, 0, width, height)
    const data = new Uint8Array(context.getImageData(0, 0, width, height).data.buffer)
    return { bytes: pngOf({ width, height, channels: 4, data }), width, height }
  } finally {
    bitmap.close()
  }
}

function pictureBlocks(blocks: readonly Block[], out: Extract<Block, { type: 'image' }>[] = []): Extract<Block, { type: 'image' }>[] {
  for (const block of blocks) {
    if (block.type === 'image') out.push(block)
    else if (block.type === 'quote') pictureBlocks(block.blocks, out)
  }
  return out
}

/**
 * For the writers: every transparent picture (not a JPEG) of a picture block whose look has a
 * shadow gets `shape`, a copy at most 1200 pixels on its larger side that the shadow follows.
 */
export async function readShapes(blocks: readonly Block[], styles: Looks, pictures: ReadonlyMap<string, Picture | null>): Promise<void> {
  const shaped = new Set<string>()
  await Promise.all(pictureBlocks(blocks).map(async (block) => {
    const look = ownStyle(styles, 'image', block.settings ?? {}) as { shadow?: unknown }
    const picture = pictures.get(block.path)
    if (!picture || picture.kind === 'jpeg' || !shadowPreset(look) || shaped.has(block.path)) return
    shaped.add(block.path)
    const shape = await drawnShape(picture).catch(() => null)
    if (shape) picture.shape = shape
  }))
}
