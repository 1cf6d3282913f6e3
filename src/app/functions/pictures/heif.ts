/**
 * HEIC decoding with libheif compiled to WebAssembly: loading the module (with the built-in
 * WebAssembly file or a replacement) and drawing a file's first picture into RGBA pixels.
 */
import type { Pixels } from './decoding-worker'
import { fitsPixelBudget } from './convertible'

/** The part of the libheif module that is used here. */
export interface HeifModule {
  HeifDecoder: new () => { decode(bytes: Uint8Array): HeifImage[] }
}

interface HeifImage {
  get_width(): number
  get_height(): number
  display(target: { data: Uint8ClampedArray; width: number; height: number }, done: (drawn: unknown) => void): void
  free(): void
}

/** The failure of every HEIC decoding, as the user reads it. */
export const heicFailure = 'The HEIC picture could not be decoded.'

/** The failure of a picture larger than the pixel budget. */
export const tooManyPixels = 'The picture is too large to be decoded.'

/** The built-in WebAssembly file's bytes. */
async function builtInWasm(): Promise<ArrayBuffer> {
  const { default: address } = await import('libheif-js/libheif-wasm/libheif.wasm?url')
  const response = await fetch(address)
  if (!response.ok) throw new Error(heicFailure)
  return response.arrayBuffer()
}

/** Loads libheif with the given WebAssembly code, else with the built-in file. */
export async function loadHeif(wasm: Uint8Array | ArrayBuffer | null): Promise<HeifModule> {
  const { default: factory } = (await import('libheif-js/libheif-wasm/libheif.js')) as unknown as {
    default: (options: Record<string, unknown>) => unknown
  }
  const wasmBinary = wasm ?? (await builtInWasm())
  // The object handed to the factory becomes the module; it is ready once its runtime is.
  return new Promise<HeifModule>((resolve, reject) => {
    const options: Record<string, unknown> = {
      wasmBinary,
      onRuntimeInitialized: () => resolve(options as unknown as HeifModule),
      onAbort: (reason: unknown) => reject(new Error(String(reason ?? heicFailure))),
      print: () => {},
      printErr: () => {},
    }
    try {
      factory(options)
    } catch (failure) {
      reject(failure instanceof Error ? failure : new Error(heicFailure))
    }
  })
}

/** The first picture of an HEIC file as RGBA pixels, or null when the file holds none. */
export async function heifPixels(module: HeifModule, bytes: Uint8Array): Promise<Pixels | null> {
  const images = new module.HeifDecoder().decode(bytes)
  const image = images[0]
  try {
    if (!image) return null
    const width = image.get_width()
    const height = image.get_height()
    if (!fitsPixelBudget(width, height)) throw new Error(tooManyPixels)
    const data = new Uint8ClampedArray(width * height * 4)
    const drawn = await new Promise<unknown>((resolve) => image.display({ data, width, height }, resolve))
    if (!drawn) throw new Error(heicFailure)
    return { width, height, data: new Uint8Array(data.buffer) }
  } finally {
    for (const each of images) each.free()
  }
}
