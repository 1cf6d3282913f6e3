/** Pictures gathered while a document is imported, and the bytes of picture data URLs. */
import { hashOf } from './hashes'
import { ImageStore } from './store'

function sameBytes(a: Uint8Array, b: Uint8Array): boolean {
  if (a.length !== b.length) return false
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false
  return true
}

/** Collects an importer's pictures; a picture added twice keeps the name it got first. */
export interface ImageCollector {
  add(bytes: Uint8Array, name: string): string
  entries(): [string, Uint8Array][]
}

/**
 * A collector over a fresh store. Pictures are keyed by length and hash, and two with one key
 * are taken as one only when their bytes are equal, so a hash collision cannot swap a picture.
 */
export function readImages(): ImageCollector {
  const store = new ImageStore()
  const byKey = new Map<string, { bytes: Uint8Array; name: string }[]>()
  return {
    add(bytes, name) {
      const key = `${bytes.length} ${hashOf(bytes)}`
      const known = byKey.get(key) ?? []
      const same = known.find((entry) => sameBytes(entry.bytes, bytes))
      if (same) return same.name
      const stored = store.add(bytes, name)
      known.push({ bytes, name: stored })
      byKey.set(key, known)
      return stored
    },
    entries: () => [...store.images],
  }
}

export { sameBytes }

// Parameters such as ";charset=utf-8" are allowed before the optional ";base64".
const pictureDataUrl = /^data:image\/[^;,]+(?:;(?!base64,)[^;,]*)*(;base64)?,/i

/** The bytes of a picture data URL ("data:image/…", Base64 or URI-encoded text), else null. */
export function dataUrlBytes(path: string): Uint8Array | null {
  const match = pictureDataUrl.exec(path)
  if (!match) return null
  const body = path.slice(match[0].length)
  try {
    if (!match[1]) return new TextEncoder().encode(decodeURIComponent(body))
    const binary = atob(body.replace(/\s+/g, ''))
    return Uint8Array.from(binary, (c) => c.charCodeAt(0))
  } catch {
    return null
  }
}
