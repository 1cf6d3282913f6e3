/**
 * The TIFF decoding worker: decodes each request off the page, so that a file crafted to take
 * long cannot stop the page, and replies with its id, the pixel buffer transferred.
 */
import { tiffPixels } from './tiff'

self.onmessage = async (event: MessageEvent) => {
  const { id, bytes } = event.data as { id: number; bytes: Uint8Array }
  try {
    const pixels = await tiffPixels(bytes)
    if (pixels) self.postMessage({ id, pixels }, { transfer: [pixels.data.buffer] })
    else self.postMessage({ id, pixels: null })
  } catch (failure) {
    self.postMessage({ id, error: failure instanceof Error ? failure.message : String(failure) })
  }
}
