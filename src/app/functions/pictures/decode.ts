/**
 * Turning HEIC and TIFF pictures, which the web view cannot show, into pixels and into JPEG or
 * PNG pictures that it can: the web view's own decoder first, else HEIC in its decoding worker
 * and TIFF in a worker of its own, each with a time-out.
 */
import { say } from '@/app/functions/words'
import { host } from '@/host'
import { convertibleKind } from './convertible'
import { DecodingClient, type Pixels, type WorkerLike } from './decoding-worker'
import { heifPixels, loadHeif, tooManyPixels, type HeifModule } from './heif'
import { pngOf } from './png'
import type { DecodePicture } from './prepare'
import { tiffPixels } from './tiff'

export type { Pixels }

/** How long one picture may take to decode before its worker is ended (ms). */
export const decodingTimeout = 20_000

const canStartWorkers = () => typeof Worker === 'function'

/** A decoding failure in the user's words: a picture over the pixel budget is said as such. */
function failureWords(kind: 'heic' | 'tiff'): (reason?: string) => string {
  return (reason) => say(reason === tooManyPixels ? 'messages.problems.tooManyPixels' : `messages.problems.${kind}`)
}
const heicWords = failureWords('heic')

/** The HEIC worker, started with the host's replacement WebAssembly file when there is one. */
async function startHeicWorker(): Promise<WorkerLike> {
  const own = await host.ownHeif().catch(() => null)
  const worker = new Worker(new URL('./heic-worker.ts', import.meta.url), { type: 'module' })
  if (own) worker.postMessage({ own }, [own.buffer])
  else worker.postMessage({ own: null })
  return worker
}

async function startTiffWorker(): Promise<WorkerLike> {
  return new Worker(new URL('./tiff-worker.ts', import.meta.url), { type: 'module' })
}

const heicClient = new DecodingClient({ start: startHeicWorker, failure: heicWords, timeout: decodingTimeout })
const tiffClient = new DecodingClient({ start: startTiffWorker, failure: failureWords('tiff'), timeout: decodingTimeout })
let pageHeif: Promise<HeifModule> | null = null

/** The first picture of HEIC bytes as pixels, or null; fails with the HEIC message. */
export async function heicPixels(bytes: Uint8Array): Promise<Pixels | null> {
  if (canStartWorkers()) return heicClient.decode(bytes.slice())
  pageHeif ??= loadHeif(null)
  pageHeif.catch(() => void (pageHeif = null))
  try {
    return await heifPixels(await pageHeif, bytes)
  } catch (failure) {
    throw new Error(heicWords(failure instanceof Error ? failure.message : undefined))
  }
}

/** The first picture of TIFF bytes as pixels, or null; fails with the TIFF message. */
export async function tiffDecoded(bytes: Uint8Array): Promise<Pixels | null> {
  if (canStartWorkers()) return tiffClient.decode(bytes.slice())
  try {
    return await tiffPixels(bytes)
  } catch (failure) {
    throw new Error(failureWords('tiff')(failure instanceof Error ? failure.message : undefined))
  }
}

/** Pixels through the web view's own decoder, or null when it cannot decode the bytes. */
async function ownPixels(bytes: Uint8Array, type: string): Promise<Pixels | null> {
  if (typeof createImageBitmap !== 'function' || typeof OffscreenCanvas !== 'function') return null
  try {
    const bitmap = await createImageBitmap(new Blob([bytes as Uint8Array<ArrayBuffer>], { type }))
    try {
      const canvas = new OffscreenCanvas(bitmap.width, bitmap.height)
      const context = canvas.getContext('2d')
      if (!context) return null
      context.drawImage(bitmap, 0, 0)
      const image = context.getImageData(0, 0, bitmap.width, bitmap.height)
      return { width: image.width, height: image.height, data: new Uint8Array(image.data.buffer) }
    } finally {
      bitmap.close()
    }
  } catch {
    return null
  }
}

/** Whether the web view decodes these bytes by itself. */
async function isOwnKind(bytes: Uint8Array, type: string): Promise<boolean> {
  if (typeof createImageBitmap !== 'function') return false
  try {
    ;(await createImageBitmap(new Blob([bytes as Uint8Array<ArrayBuffer>], { type }))).close()
    return true
  } catch {
    return false
  }
}

/** The pixels of HEIC or TIFF bytes, null for other bytes; a failure says why in the user's words. */
export async function convertiblePixels(bytes: Uint8Array): Promise<Pixels | null> {
  const kind = convertibleKind(bytes)
  if (!kind) return null
  return (await ownPixels(bytes, kind === 'heic' ? 'image/heic' : 'image/tiff'))
    ?? (kind === 'heic' ? await heicPixels(bytes) : await tiffDecoded(bytes))
}

/** The pixels of HEIC or TIFF bytes; null for other bytes and on any failure. */
export async function decodePixels(bytes: Uint8Array): Promise<Pixels | null> {
  try {
    return await convertiblePixels(bytes)
  } catch {
    return null
  }
}

/** A picture to insert or show, by name and bytes. */
export interface NormalPicture {
  name: string
  bytes: Uint8Array
  type?: string
}

/** The name with its extension replaced (or added). */
function renamed(name: string, extension: string): string {
  const slash = name.lastIndexOf('/')
  const dot = name.lastIndexOf('.')
  return `${dot > slash + 1 ? name.slice(0, dot) : name}.${extension}`
}

async function encodePixels(pixels: Pixels, type: string): Promise<{ bytes: Uint8Array; type: string }> {
  if (typeof OffscreenCanvas === 'function') {
    const canvas = new OffscreenCanvas(pixels.width, pixels.height)
    const context = canvas.getContext('2d')
    if (context) {
      context.putImageData(new ImageData(new Uint8ClampedArray(pixels.data.buffer as ArrayBuffer, pixels.data.byteOffset, pixels.data.byteLength), pixels.width, pixels.height), 0, 0)
      const blob = await canvas.convertToBlob({ type, quality: 0.9 })
      return { bytes: new Uint8Array(await blob.arrayBuffer()), type: blob.type }
    }
  }
  return { bytes: pngOf({ width: pixels.width, height: pixels.height, channels: 4, data: pixels.data }), type: 'image/png' }
}

/**
 * HEIC pictures as JPEG and TIFF pictures as PNG, so that any web view shows them; other
 * pictures, pictures the web view decodes itself and pictures that do not decode stay as they are.
 */
export async function normalizePicture<T extends NormalPicture>(picture: T): Promise<T> {
  const kind = convertibleKind(picture.bytes)
  if (!kind) return picture
  const type = kind === 'heic' ? 'image/heic' : 'image/tiff'
  if (await isOwnKind(picture.bytes, type)) return picture
  const pixels = await decodePixels(picture.bytes)
  if (!pixels) return picture
  try {
    const encoded = await encodePixels(pixels, kind === 'heic' ? 'image/jpeg' : 'image/png')
    const extension = encoded.type === 'image/jpeg' ? 'jpg' : 'png'
    return { ...picture, name: renamed(picture.name, extension), bytes: encoded.bytes, type: encoded.type } as T
  } catch {
    return picture
  }
}

/** The decoder the writers hand to `picturesOf`: HEIC and TIFF pictures as RGBA pixel rows. */
export const decodeForWriters: DecodePicture = async (bytes) => {
  const pixels = await decodePixels(bytes)
  return pixels ? { width: pixels.width, height: pixels.height, channels: 4, data: pixels.data } : null
}
