/**
 * The import dispatcher: tells a foreign file's format, runs that format's reader and collects
 * what the reader could not keep.
 */
import { say } from '@/app/functions/words'
import { extensionOf, importFormatOf, orderLost, sniffFormat, type ImportFormat, type LostFeature } from './index'

/** What every reader of a foreign format answers. */
export interface ReaderResult {
  /** The HTML body to turn into Markdown; absent when `markdown` is given. */
  body?: unknown
  /** The document's Markdown as it is (a PDF that carries it). */
  markdown?: string
  lost: Iterable<string>
  paper?: { width: number; height: number } | null
  images?: [string, Uint8Array][]
  isScanned?: boolean
}

/** A foreign file read into Markdown. */
export interface ImportedDocument {
  text: string
  images: [string, Uint8Array][]
  isScanned: boolean
  lost: LostFeature[]
  format: ImportFormat
  isSavable: boolean
  properties: unknown
  paper: { width: number; height: number } | null
  settings: unknown
}

/** The pieces of one format's import, loaded on first use. */
export interface FormatReaders {
  read(bytes: Uint8Array): Promise<ReaderResult>
  htmlToMarkdown(body: unknown): string | Promise<string>
  readProperties?(bytes: Uint8Array, format: ImportFormat): unknown
  readPaper?(bytes: Uint8Array, format: ImportFormat): { width: number; height: number } | null
  readSettings?(bytes: Uint8Array): unknown
}

/** The loaders of each format's readers; a format without one cannot be imported yet. */
export type ReaderLoaders = Partial<Record<ImportFormat, () => Promise<FormatReaders>>>

/** What every format's import shares: the Markdown converter and the property and paper readers. */
async function shared() {
  const [{ htmlToMarkdown }, { readProperties }, { readPaper }] = await Promise.all([import('./to-markdown'), import('./properties'), import('./paper')])
  return { htmlToMarkdown: htmlToMarkdown as (body: unknown) => string, readProperties, readPaper }
}

/** The readers this build has. Each importer adds its format here when it lands. */
export const readerLoaders: ReaderLoaders = {
  rtf: async () => {
    const [common, { readRtf }, { readRtfSettings }] = await Promise.all([shared(), import('./rtf'), import('./rtf/settings')])
    return { ...common, read: async (bytes) => readRtf(bytes), readSettings: readRtfSettings }
  },
  docx: async () => {
    const [common, { readDocx }, { readDocxSettings }] = await Promise.all([shared(), import('./docx'), import('./docx/settings')])
    return { ...common, read: readDocx, readSettings: readDocxSettings }
  },
  odt: async () => {
    const [common, { readOdt }, { readOdtSettings }] = await Promise.all([shared(), import('./odt'), import('./odt/settings')])
    return { ...common, read: readOdt, readSettings: readOdtSettings }
  },
  html: async () => {
    const [common, { readHtml }, { readHtmlSettings }] = await Promise.all([shared(), import('./html'), import('./html/settings')])
    return { ...common, read: async (bytes) => readHtml(bytes), readSettings: readHtmlSettings }
  },
  pdf: async () => {
    const [common, { readPdf }] = await Promise.all([shared(), import('./pdf')])
    return { ...common, read: readPdf }
  },
}

/** A reader's failure: the file is not a document of its format. */
export interface NotDocument {
  kind: 'notDocument'
  message: string
}

/** The import format of a file: its first bytes, else its extension; null for neither. */
export function importFormat(bytes: Uint8Array, name: string): ImportFormat | null {
  return sniffFormat(bytes) ?? importFormatOf(extensionOf(name))
}

/**
 * Reads a foreign file into Markdown. Fails with a `notDocument` record when the file is of no
 * import format, when this build has no reader for its format, or when the reader refuses it.
 */
export async function importDocument(bytes: Uint8Array, name: string, loaders: ReaderLoaders = readerLoaders): Promise<ImportedDocument> {
  const format = importFormat(bytes, name)
  if (format === null) throw { kind: 'notDocument', message: say('messages.open.unknown') } satisfies NotDocument
  const load = loaders[format]
  if (!load) throw { kind: 'notDocument', message: say('messages.open.notYet', { format: say(`formats.${format}`) }) } satisfies NotDocument
  const readers = await load()
  const result = await readers.read(bytes)
  const text = result.markdown ?? await readers.htmlToMarkdown(result.body)
  return {
    text,
    images: result.images ?? [],
    isScanned: result.isScanned ?? false,
    lost: orderLost(result.lost),
    format,
    isSavable: format !== 'pdf' || result.markdown !== undefined,
    properties: readers.readProperties?.(bytes, format) ?? null,
    paper: format === 'pdf' ? result.paper ?? null : readers.readPaper?.(bytes, format) ?? null,
    settings: readers.readSettings?.(bytes) ?? null,
  }
}
