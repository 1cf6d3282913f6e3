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
  createPdf(definition: object, options?: object): { getBuffer(): Promise<Uint8Array> }
}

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

/** The PDF bytes of a definition with its fonts. */
export async function renderPdf(library: PdfLibrary, definition: object, fonts: Record<string, FontDescriptor>): Promise<Uint8Array> {
  library.setFonts(fonts)
  const buffer = await library.createPdf(definition).getBuffer()
  return new Uint8Array(buffer.buffer, buffer.byteOffset, buffer.byteLength)
}
