/**
 * Reads a PDF: the program's own PDFs come back from the Markdown and pictures attached to
 * them; other PDFs are rebuilt from what their pages draw.
 */
import type { NotDocument, ReaderResult } from '../import'
import { itemsBody } from './html'
import { finishItems, isTagged, layoutItems, taggedAlts, taggedHeadings } from './layout'
import { needsPassword, openPdf, type PdfDocument } from './library'
import { isOwnPdf, ownDocument } from './own'
import { readPage, type ReadPage } from './pages'

const failure = (message: string): NotDocument => ({ kind: 'notDocument', message })

async function paperOf(doc: PdfDocument): Promise<{ width: number; height: number } | null> {
  try {
    const page = await doc.getPage(1)
    const [x1, y1, x2, y2] = page.view
    const width = Math.abs(x2 - x1)
    const height = Math.abs(y2 - y1)
    return page.rotate % 180 !== 0 ? { width: height, height: width } : { width, height }
  } catch {
    return null
  }
}

/** Reads a PDF into Markdown (its own) or an HTML body (any other). */
export async function readPdf(bytes: Uint8Array): Promise<ReaderResult> {
  let doc: PdfDocument
  try {
    doc = await openPdf(bytes)
  } catch (error) {
    throw failure(needsPassword(error) ? 'It is protected with a password.' : 'It is not a PDF document.')
  }
  try {
    const paper = await paperOf(doc)
    if (await isOwnPdf(doc)) {
      const own = await ownDocument(doc)
      if (own) return { markdown: own.markdown, images: own.images, lost: [], paper }
    }
    const pages: ReadPage[] = []
    for (let number = 1; number <= doc.numPages; number++) pages.push(await readPage(await doc.getPage(number), number))
    const hasText = pages.some((page) => page.lines.length > 0)
    const hasPictures = pages.some((page) => page.pictures.length > 0)
    if (!hasText && !hasPictures) throw failure('It has no text or pictures to read.')
    const lost = new Set<string>()
    if (pages.some((page) => page.hasDrawings)) lost.add('drawings')
    const images: [string, Uint8Array][] = []
    const pictureName = (png: Uint8Array) => {
      const name = images.length === 0 ? 'image.png' : `image-${images.length + 1}.png`
      images.push([name, png])
      return name
    }
    let headings: Map<string, number> | null = null
    const alts = new Map<string, string>()
    const tagged = hasText && isTagged(pages)
    if (tagged) {
      headings = new Map()
      for (const page of pages) {
        taggedHeadings(page.tree, page.number, headings)
        taggedAlts(page.tree, page.number, alts)
      }
    }
    const items = finishItems(layoutItems(pages, lost, pictureName, tagged, alts), lost, headings)
    const body = itemsBody(items, document.implementation.createHTMLDocument(''))
    return { body, lost, images, isScanned: !hasText && hasPictures, paper }
  } finally {
    await doc.destroy().catch(() => undefined)
  }
}
