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

const toMarkdown = () => import('./to-markdown').then((module) => module.htmlToMarkdown as (body: unknown) => string)

/** The readers this build has. Each importer adds its format here when it lands. */
export const readerLoaders: ReaderLoaders = {
  rtf: async () => {
    const [{ readRtf }, htmlToMarkdown] = await Promise.all([import('./rtf'), toMarkdown()])
    return { read: async (bytes) => readRtf(bytes), htmlToMarkdown }
  },
  docx: async () => {
    const [{ readDocx }, htmlToMarkdown] = await Promise.all([import('./docx'), toMarkdown()])
    return { read: readDocx, htmlToMarkdown }
  },
  odt: async () => {
    const [{ readOdt }, htmlToMarkdown] = await Promise.all([import('./odt'), toMarkdown()])
    return { read: readOdt, htmlToMarkdown }
  },
  html: async () => {
    const [{ readHtml }, htmlToMarkdown] = await Promise.all([import('./html'), toMarkdown()])
    return { read: async (bytes) => readHtml(bytes), htmlToMarkdown }
  },
  pdf: async () => {
    const [{ readPdf }, htmlToMarkdown] = await Promise.all([import('./pdf'), toMarkdown()])
    return { read: readPdf, htmlToMarkdown }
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
