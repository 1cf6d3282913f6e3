/**
 * The pictures a document keeps by itself, as the file handling sees them: names (such as
 * "assets/cat.png") with their bytes, and the picture links of a text.
 */
import { ImageStore, imageLinks, mimeTypeOf, pictureOf, replaceImageLinks, variantPath } from '@/app/functions/pictures'
import { convertibleKind } from '@/app/functions/pictures/convertible'

/** The document's picture store. A new object stands for a new store. */
export type PictureStore = ImageStore

/** A store made from a list of [name, bytes], or the store itself. */
export function pictureStore(images: PictureStore | readonly [string, Uint8Array][] = []): PictureStore {
  return images instanceof ImageStore ? images : new ImageStore(images as readonly [string, Uint8Array][])
}

/** The theme settings of pictures: name patterns of the light and dark variants ("*" the stem). */
export interface PictureThemes {
  separate?: boolean
  light?: string
  dark?: string
}

/** The picture addresses that the text links, decoded, in order of first appearance. */
export function linkedPicturePaths(text: string): string[] {
  return text.includes('![') ? imageLinks(text) : []
}

/** The store's pictures that the text uses, with their theme variants that the store holds. */
export function usedPictures(text: string, store: PictureStore, themes: PictureThemes | null = null): [string, Uint8Array][] {
  if (store.size === 0) return []
  const used = new Map(store.inUse(text))
  for (const name of [...used.keys()]) {
    for (const pattern of [themes?.light, themes?.dark]) {
      const variant = variantPath(name, pattern)
      const bytes = store.get(variant)
      if (bytes) used.set(variant, bytes)
    }
  }
  return [...used]
}

/** A name like `name` that none of `taken` holds: " 2", " 3" and so on before the extension. */
export function freeName(name: string, taken: ReadonlySet<string>): string {
  if (!taken.has(name)) return name
  const slash = name.lastIndexOf('/') + 1
  const dot = name.lastIndexOf('.')
  const cut = dot > slash ? dot : name.length
  for (let n = 2; ; n++) {
    const candidate = `${name.slice(0, cut)} ${n}${name.slice(cut)}`
    if (!taken.has(candidate)) return candidate
  }
}

/** The text with the picture addresses that the map names moved to their new addresses. */
export function moveLinks(text: string, moved: ReadonlyMap<string, string>): string {
  return moved.size === 0 ? text : replaceImageLinks(text, moved)
}

/** Whether two byte arrays hold the same bytes. */
export function sameBytes(a: Uint8Array, b: Uint8Array): boolean {
  if (a.length !== b.length) return false
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false
  return true
}

const isPictureType = (name: string) => mimeTypeOf(name).startsWith('image/')

/**
 * Whether a linked path names a picture by its extension: as it stands ("a#b.png" is a file of
 * that name) or without a "?" or "#" part after it ("chart.png?v=2").
 */
export function isPicturePath(path: string): boolean {
  return isPictureType(path) || isPictureType(path.replace(/[?#].*$/, ''))
}

/**
 * Whether bytes hold a picture of a kind the program knows (PNG, JPEG, GIF, BMP, WebP, SVG, HEIC,
 * TIFF or AVIF), read from the bytes themselves, never from a name.
 */
export function isPictureBytes(bytes: Uint8Array): boolean {
  if (pictureOf(bytes) !== null || convertibleKind(bytes) !== null) return true
  const brand = bytes.length >= 12 ? String.fromCharCode(...bytes.subarray(4, 12)) : ''
  return brand === 'ftypavif' || brand === 'ftypavis'
}
