/**
 * The PDF reading library, set up once per page: its parser runs in a module worker served
 * with the interface, CMaps come from chunks of the interface on first use, and it evaluates
 * no code, registers no font faces and fetches nothing.
 */
import * as pdfjs from 'pdfjs-dist/legacy/build/pdf.mjs'
import workerUrl from 'pdfjs-dist/legacy/build/pdf.worker.mjs?url'

export type PdfDocument = pdfjs.PDFDocumentProxy
export type PdfPage = pdfjs.PDFPageProxy
export const OPS = pdfjs.OPS

const cmaps = import.meta.glob<string>('/node_modules/pdfjs-dist/cmaps/*.bcmap', { query: '?url', import: 'default' })

/** The packed CMaps that the library ships, each loaded from its chunk on first use. */
class ChunkCMaps {
  constructor(_options: unknown) {}

  async fetch({ name }: { name: string }): Promise<{ cMapData: Uint8Array; isCompressed: boolean }> {
    const load = cmaps[`/node_modules/pdfjs-dist/cmaps/${name}.bcmap`]
    if (!load || /[/\\]/.test(name)) throw new Error(`No ${name}`)
    const response = await fetch(await load())
    if (!response.ok) throw new Error(`No ${name}`)
    return { cMapData: new Uint8Array(await response.arrayBuffer()), isCompressed: true }
  }
}

/** Standard font data is never fetched: text is read without those glyph shapes. */
class NoStandardFonts {
  constructor(_options: unknown) {}

  async fetch({ filename }: { filename: string }): Promise<Uint8Array> {
    throw new Error(`No ${filename}`)
  }
}

let isSetUp = false

/** Starts the library's worker once; without workers the library runs its worker code in the page. */
function setUp(): void {
  if (isSetUp) return
  isSetUp = true
  if (typeof Worker !== 'undefined' && typeof window !== 'undefined') {
    pdfjs.GlobalWorkerOptions.workerPort = new Worker(workerUrl, { type: 'module' })
  } else if (typeof process === 'undefined' || !process.versions?.node) {
    pdfjs.GlobalWorkerOptions.workerSrc = workerUrl
  }
}

/** Opens a PDF from a copy of its bytes. */
export function openPdf(bytes: Uint8Array): Promise<PdfDocument> {
  setUp()
  const task = pdfjs.getDocument({
    data: bytes.slice(),
    CMapReaderFactory: ChunkCMaps,
    cMapUrl: '/',
    cMapPacked: true,
    StandardFontDataFactory: NoStandardFonts,
    useWorkerFetch: false,
    fontExtraProperties: true,
    disableFontFace: true,
    isEvalSupported: false,
    isOffscreenCanvasSupported: false,
    isImageDecoderSupported: false,
    verbosity: 0,
  } as Parameters<typeof pdfjs.getDocument>[0])
  return task.promise
}

/** Whether a failure to open is the library's word that a password is needed. */
export function needsPassword(error: unknown): boolean {
  return typeof error === 'object' && error !== null && (error as { name?: unknown }).name === 'PasswordException'
}
