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

/**
 * The characters of the Windows-1252 bytes 80–9F; a byte the code page leaves undefined stands
 * for the character of its number. Written out, as some engines decode the label as Latin-1.
 */
const windows1252High = '\u20ac\u0081\u201a\u0192\u201e\u2026\u2020\u2021\u02c6\u2030\u0160\u2039\u0152\u008d\u017d\u008f'
  + '\u0090\u2018\u2019\u201c\u201d\u2022\u2013\u2014\u02dc\u2122\u0161\u203a\u0153\u009d\u017e\u0178'

/** Windows-1252 bytes as text, the same in every engine. */
export function windows1252(bytes: Uint8Array): string {
  let text = ''
  for (const byte of bytes) text += byte >= 0x80 && byte < 0xa0 ? windows1252High[byte - 0x80] : String.fromCharCode(byte)
  return text
}
