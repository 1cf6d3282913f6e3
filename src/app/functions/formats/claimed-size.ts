/**
 * For tests: a copy of a ZIP archive whose central directory claims that every entry unpacks
 * into `size` bytes, as a crafted archive might.
 */
export function withClaimedSize(bytes: Uint8Array, size: number): Uint8Array {
  const copy = bytes.slice()
  const view = new DataView(copy.buffer)
  for (let at = copy.length - 22; at >= 0; at--) {
    if (view.getUint32(at, true) === 0x02014b50) view.setUint32(at + 24, size, true)
  }
  return copy
}
