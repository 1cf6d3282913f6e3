/**
 * A document's picture store: an insertion-ordered map from a relative name ("assets/", a
 * stem, "." and an extension) to the picture's bytes, and the rule that names new pictures.
 */
import { imageLinks } from './links'

const mimeTypes: Record<string, string> = {
  png: 'image/png',
  jpg: 'image/jpeg',
  jpeg: 'image/jpeg',
  gif: 'image/gif',
  webp: 'image/webp',
  svg: 'image/svg+xml',
  heic: 'image/heic',
  avif: 'image/avif',
  bmp: 'image/bmp',
  tif: 'image/tiff',
  tiff: 'image/tiff',
}

/** The MIME type of a name by its extension (any case); "application/octet-stream" when unknown. */
export function mimeTypeOf(name: string): string {
  const slash = name.lastIndexOf('/')
  const dot = name.lastIndexOf('.')
  const extension = dot > slash ? name.slice(dot + 1).toLowerCase() : ''
  return Object.hasOwn(mimeTypes, extension) ? mimeTypes[extension] : 'application/octet-stream'
}

function withoutMarks(text: string): string {
  return text.normalize('NFKD').replace(/\p{M}/gu, '').toLowerCase()
}

/**
 * The stem and extension a file name gives a stored picture. The extension keeps only a–z and
 * 0–9, so a name can never carry a path or a separator into the store through its extension.
 */
export function pictureNameParts(fileName: string): { stem: string; extension: string } {
  const dot = fileName.lastIndexOf('.')
  const rawExtension = dot < 0 ? '' : fileName.slice(dot + 1)
  const extension = withoutMarks(rawExtension.toLowerCase()).replace(/[^a-z0-9]/g, '') || 'png'
  const stem = withoutMarks((dot < 0 ? fileName : fileName.slice(0, dot)).toLowerCase())
    .replace(/[^a-z0-9.]+/g, '-')
    .replace(/[-.]*\.[-.]*/g, '.')
    .replace(/^[-.]+|[-.]+$/g, '')
  return { stem: stem || 'image', extension }
}

const isAscii = (text: string) => /^[\x00-\x7f]*$/.test(text)

/** The pictures that belong to one document, by their names in its text. */
export class ImageStore {
  readonly images: Map<string, Uint8Array>

  constructor(entries: Iterable<readonly [string, Uint8Array]> = []) {
    this.images = new Map(entries)
  }

  /** The MIME type of a stored name, from its extension. */
  static typeOf(name: string): string {
    return mimeTypeOf(name)
  }

  get size(): number {
    return this.images.size
  }

  /**
   * The bytes of a name. A name that differs from a stored one only in its Unicode form (a
   * bundle made on a system that writes "ü" as "u" and a combining mark, while the text holds
   * "ü") names the same picture.
   */
  get(name: string): Uint8Array | undefined {
    const bytes = this.images.get(name)
    if (bytes || isAscii(name)) return bytes
    const wanted = name.normalize('NFC')
    for (const [stored, held] of this.images) if (!isAscii(stored) && stored.normalize('NFC') === wanted) return held
    return undefined
  }

  /**
   * Stores the bytes under a new name made from the file name, numbered "-2", "-3" … while the
   * store or `taken` already holds it, and answers that name.
   */
  add(bytes: Uint8Array, fileName: string, taken: ReadonlySet<string> = new Set()): string {
    const { stem, extension } = pictureNameParts(fileName)
    const isFree = (name: string) => !this.images.has(name) && !taken.has(name)
    let name = `assets/${stem}.${extension}`
    for (let n = 2; !isFree(name); n++) name = `assets/${stem}-${n}.${extension}`
    this.images.set(name, bytes)
    return name
  }

  /**
   * The pictures the text uses: those whose name occurs anywhere in it, as it stands or with
   * percent signs as in an address, those a picture link names once its path is decoded (so
   * "assets/my%20photo.png" keeps "assets/my photo.png"), and those named in `extra`.
   */
  inUse(text: string, extra: readonly string[] = []): [string, Uint8Array][] {
    const linked = new Set([...imageLinks(text), ...extra].map((link) => link.normalize('NFC')))
    // A bundle's file that a plain link, an HTML picture or a reference names with percent
    // signs, or in another Unicode form than the text, would otherwise be removed by the next save.
    const composed = isAscii(text) ? text : text.normalize('NFC')
    return [...this.images].filter(([stored]) => {
      const name = isAscii(stored) ? stored : stored.normalize('NFC')
      return linked.has(name) || composed.includes(name) || composed.includes(encodeURI(name))
    })
  }

  put(name: string, bytes: Uint8Array): void {
    this.images.set(name, bytes)
  }

  delete(name: string): boolean {
    return this.images.delete(name)
  }

  /** An independent store with the same entries. */
  copy(): ImageStore {
    return new ImageStore(this.images)
  }
}
