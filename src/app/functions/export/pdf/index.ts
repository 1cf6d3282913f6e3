/**
 * The PDF writer: a document's blocks model and looks as PDF bytes, with its fonts embedded as
 * subsets and its Markdown and pictures attached. It touches no DOM, so it runs in a worker as
 * well as on the page.
 */
import type { DocumentModel } from '@/app/functions/blocks'
import { buildDefinition, type PdfOptions } from './definition'
import { builtInsOf, coverage, fontTable, type BuiltInFamily, type BuiltInFiles, type BuiltInFontLoader } from './fonts'
import { pdfLibrary, renderPdf } from './library'

export { definitionOf, type PdfDefinition, type PdfOptions } from './definition'
export { cjkFallbackOrder, cjkOrder, cjkRegionOf } from './cjk'
export type { BuiltInFontLoader, BuiltInFiles, FaceSource } from './fonts'

/** What writing needs besides the export options: where the built-in fonts and the tracking come from. */
export interface PdfWriting {
  builtInFonts?: BuiltInFontLoader
  trackingOf?: (bytes: Uint8Array) => ((size: number) => number) | null
}

const defaultLoader: BuiltInFontLoader = async (family) => (await import('./built-in-fonts')).loadBuiltInFamily(family)

async function defaultTracking(): Promise<(bytes: Uint8Array) => ((size: number) => number) | null> {
  return (await import('@/app/functions/fonts/tables')).trackingOf
}

/** The PDF bytes of a document. */
export async function writePdf(doc: DocumentModel, title: string, markdown: string, options: PdfOptions = {}, writing: PdfWriting = {}): Promise<Uint8Array> {
  const load = writing.builtInFonts ?? defaultLoader
  const fonts = options.fonts ?? {}
  const [library, trackingOf, inter, mono] = await Promise.all([
    pdfLibrary(),
    writing.trackingOf ?? defaultTracking(),
    load('Inter'),
    load('Mono'),
  ])
  const builtIns: Partial<Record<BuiltInFamily, BuiltInFiles>> = { Inter: inter, Mono: mono }
  const facts = { covers: coverage(fonts, builtIns), trackingOf }
  const write = async (withoutSvg: boolean) => {
    const { definition, used, hasSvg } = buildDefinition(doc, title, markdown, { ...options, withoutSvg }, facts)
    for (const family of builtInsOf(used)) builtIns[family] ??= await load(family)
    const inline = Object.fromEntries(Object.entries(definition.inlinePictures).map(([key, entry]) => [key, entry.node]))
    return { hasSvg, write: () => renderPdf(library, definition, fontTable(library, used, fonts, builtIns), inline) }
  }
  const first = await write(false)
  try {
    return await first.write()
  } catch (failure) {
    // An SVG picture the library cannot read fails the whole layout; the document is written
    // again with SVG pictures drawn from their PNG drawings, so one bad picture loses nothing else.
    if (!first.hasSvg) throw failure
    return (await write(true)).write()
  }
}
