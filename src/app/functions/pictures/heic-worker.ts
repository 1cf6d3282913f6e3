/**
 * The HEIC decoding worker: takes the WebAssembly file to use once, then decodes each request
 * and replies with its id, the pixel buffer transferred.
 */
import { heifPixels, loadHeif, type HeifModule } from './heif'

let module: Promise<HeifModule> | null = null

self.onmessage = async (event: MessageEvent) => {
  const message = event.data as { own?: Uint8Array | null; id?: number; bytes?: Uint8Array }
  if ('own' in message) {
    module = loadHeif(message.own ?? null)
    // A module that fails to load fails each request; it is not an error of the worker.
    module.catch(() => {})
    return
  }
  const id = message.id
  try {
    if (!module) module = loadHeif(null)
    const pixels = await heifPixels(await module, message.bytes ?? new Uint8Array())
    if (pixels) self.postMessage({ id, pixels }, { transfer: [pixels.data.buffer] })
    else self.postMessage({ id, pixels: null })
  } catch (failure) {
    self.postMessage({ id, error: failure instanceof Error ? failure.message : String(failure) })
  }
}
