/**
 * The PDF library, loaded on first use and locked down: it reads fonts, pictures and
 * attachments only from the definition and its own virtual file system and never fetches a URL.
 */

/** The parts of the library the writer uses. */
export interface PdfLibrary {
  sharedVirtualfs: { writeFileSync(name: string, content: Uint8Array): void; existsSync(name: string): boolean }
  urlProtocols: Map<string, unknown>
  setUrlAccessPolicy(policy: (url: string) => boolean): void
  setLocalAccessPolicy?: unknown
  localAccessPolicy?: (path: string) => boolean
  setFonts(fonts: Record<string, FontDescriptor>): void
  createPdf(definition: object, options?: object): { getBuffer(): Promise<Uint8Array>; pdfDocumentPromise: Promise<PdfKitDocument> }
}

/** The parts of the drawing document the writer touches after layout. */
interface PdfKitDocument {
  page: object
  _pageBuffer?: object[]
  switchToPage(index: number): void
  image(source: string, x: number, y: number, options: { width: number; height: number }): void
  link(x: number, y: number, width: number, height: number, url: string): void
  __inlinePlaces?: InlinePlace[]
}

/** Where the library set a picture's placeholder: its key, page and box. */
interface InlinePlace {
  key: string
  page: object
  x: number
  y: number
  width: number
  height: number
}

/** A picture drawn in a line of text, placed where its placeholder was set. */
export interface InlinePicture {
  image: string
  width: number
  height: number
  link?: string | null
}

/** The link address that marks a placeholder of a picture in a line; it never reaches the file. */
export const inlineScheme = 'scrivelle-inline:'

/** A font family as the library takes it: a file name in its virtual file system per face, or a collection's file and face name. */
export type FontDescriptor = Record<'normal' | 'bold' | 'italics' | 'bolditalics', string | [string, string]>

let loading: Promise<PdfLibrary> | null = null

/**
 * Takes every URL handler away and refuses every URL and local path: a definition that names
 * one fails instead of reaching the network or the disk.
 */
function lockedDown(library: PdfLibrary): PdfLibrary {
  library.urlProtocols.clear()
  library.setUrlAccessPolicy(() => false)
  library.localAccessPolicy = () => false
  return library
}

/** The library, loaded once per page or worker; a failed load is tried again next time. */
export function pdfLibrary(): Promise<PdfLibrary> {
  loading ??= import('pdfmake/build/pdfmake.js').then(
    (module) => lockedDown(((module as { default?: PdfLibrary }).default ?? module) as PdfLibrary),
    (error: unknown) => {
      loading = null
      throw error
    },
  )
  return loading
}

const registered = new WeakMap<Uint8Array, string>()
let fileCount = 0

/**
 * The name under which some bytes lie in the library's file system. The same bytes are stored
 * once per page life, so a font used by every export is copied in once.
 */
export function storedFile(library: PdfLibrary, bytes: Uint8Array, name: string): string {
  const known = registered.get(bytes)
  if (known !== undefined) return known
  const stored = `${name}-${++fileCount}`
  library.sharedVirtualfs.writeFileSync(stored, bytes)
  registered.set(bytes, stored)
  return stored
}

let linksHooked: Promise<void> | null = null

/**
 * The library has no pictures inside lines of text. Such a picture is set as a placeholder
 * that carries a link of its own scheme; this hook, on the drawing document's `link`, notes
 * where the library puts each placeholder instead of writing a link, and the writer draws the
 * pictures there once the pages are laid out. It is the one change made to the library's
 * behaviour; it can go when the library lays out pictures in lines itself.
 */
function hookLinks(library: PdfLibrary): Promise<void> {
  linksHooked ??= (async () => {
    library.setFonts({})
    const warm = library.createPdf({ content: [] })
    let prototype = Object.getPrototypeOf(await warm.pdfDocumentPromise) as Record<string, unknown> | null
    while (prototype && !Object.hasOwn(prototype, 'link')) prototype = Object.getPrototypeOf(prototype) as Record<string, unknown> | null
    if (!prototype) throw new Error('The PDF library draws no links.')
    const original = prototype.link as (this: PdfKitDocument, ...args: unknown[]) => unknown
    prototype.link = function (this: PdfKitDocument, x: number, y: number, width: number, height: number, url: unknown, ...rest: unknown[]) {
      if (typeof url === 'string' && url.startsWith(inlineScheme)) {
        ;(this.__inlinePlaces ??= []).push({ key: url.slice(inlineScheme.length), page: this.page, x, y, width, height })
        return this
      }
      return original.call(this, x, y, width, height, url, ...rest)
    }
  })()
  return linksHooked
}

/** Draws each picture of a line at its placeholder: its bottom a fifth of its height below the baseline. */
function drawInlinePictures(doc: PdfKitDocument, pictures: Record<string, InlinePicture>): void {
  const pages = doc._pageBuffer ?? []
  for (const place of doc.__inlinePlaces ?? []) {
    const picture = pictures[place.key]
    const index = pages.indexOf(place.page)
    if (!picture || index < 0) continue
    doc.switchToPage(index)
    const baseline = place.y
    const top = baseline + 0.2 * picture.height - picture.height
    doc.image(picture.image, place.x, top, { width: picture.width, height: picture.height })
    if (picture.link) doc.link(place.x, top, picture.width, picture.height, picture.link)
  }
}

/** The PDF bytes of a definition with its fonts, and the pictures set in lines of text. */
export async function renderPdf(library: PdfLibrary, definition: object, fonts: Record<string, FontDescriptor>, inlinePictures: Record<string, InlinePicture> = {}): Promise<Uint8Array> {
  const hasInline = Object.keys(inlinePictures).length > 0
  if (hasInline) await hookLinks(library)
  library.setFonts(fonts)
  const output = library.createPdf(definition, hasInline ? { bufferPages: true } : {})
  if (hasInline) drawInlinePictures(await output.pdfDocumentPromise, inlinePictures)
  const buffer = await output.getBuffer()
  return new Uint8Array(buffer.buffer, buffer.byteOffset, buffer.byteLength)
}
