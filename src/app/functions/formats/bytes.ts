/** Bytes of foreign files read as text. */

const sliceLength = 32768

/** A text with one character per byte, built in slices so large files never overflow the call stack. */
export function latin1(bytes: Uint8Array): string {
  let text = ''
  for (let at = 0; at < bytes.length; at += sliceLength) {
    text += String.fromCharCode(...bytes.subarray(at, at + sliceLength))
  }
  return text
}

const decoders = new Map<string, TextDecoder | null>()

/** A decoder for the label, or null when the platform has none. */
export function decoderFor(label: string): TextDecoder | null {
  if (!decoders.has(label)) {
    let decoder: TextDecoder | null = null
    try {
      decoder = new TextDecoder(label)
    } catch {
      decoder = null
    }
    decoders.set(label, decoder)
  }
  return decoders.get(label)!
}
