/**
 * The file formats that the Open and Save dialogs and the import and export dispatchers share,
 * and the recognition of a file's format from its first bytes.
 */
import { withTranslatedName, say } from '@/app/functions/words'
import { extensionOf, importExtensionGroups } from './extensions'

export { extensionOf, isImportExtension } from './extensions'

/** A file format: its extensions (the first its own) and its name in the current language. */
export interface FileFormat {
  readonly extensions: string[]
  readonly name: string
}

/** The formats read by an importer and written back by an exporter. */
export type ImportFormat = 'rtf' | 'docx' | 'odt' | 'pdf' | 'html'

function fileFormat(...extensions: string[]): FileFormat {
  return withTranslatedName({ extensions }, () => say(`formats.${extensions[0]}`))
}

/** The formats that have a reader, in the order the dispatcher knows them. */
export const importFormats: readonly FileFormat[] = Object.freeze(importExtensionGroups.map((group) => fileFormat(...group)))

/**
 * The Save dialog's groups: the formats that keep the document (Markdown, TextPack and, when
 * offered, TextBundle), then the export formats.
 */
export function formatGroups(withTextBundle: boolean): FileFormat[][] {
  const save = [fileFormat('md'), fileFormat('textpack')]
  if (withTextBundle) save.push(fileFormat('textbundle'))
  const exports = ['pdf', 'docx', 'odt', 'rtf', 'txt', 'html'].map((extension) => fileFormat(extension))
  return [save, exports]
}

/** Every format of both groups in one list. */
export function allFormats(withTextBundle: boolean): FileFormat[] {
  return formatGroups(withTextBundle).flat()
}

/** The extensions besides md, markdown and txt that the Open dialog offers. */
export const openExtensions: readonly string[] = Object.freeze(
  ['rtf', 'docx', 'odt', 'pdf', 'html', 'htm', 'textpack', 'textbundle'],
)

/** A file's byte-order mark says how its text is stored; it is no character of the document. */
export const withoutByteOrderMark = (text: string): string => (text.charCodeAt(0) === 0xfeff ? text.slice(1) : text)

/** A TextPack or TextBundle. */
export function isBundleFormat(extension: string | null | undefined): boolean {
  return extension === 'textpack' || extension === 'textbundle'
}

/** A plain Markdown or text file. */
export function isMarkdownExtension(extension: string | null | undefined): boolean {
  return extension === 'md' || extension === 'markdown' || extension === 'txt'
}

/** A format whose text carries the document settings comment. */
export function carriesMarkdown(extension: string | null | undefined): boolean {
  return extension === 'md' || extension === 'markdown' || isBundleFormat(extension)
}

/** The import format an extension names (htm reads as html), or null. */
export function importFormatOf(extension: string): ImportFormat | null {
  const format = importFormats.find((candidate) => candidate.extensions.includes(extension))
  return (format?.extensions[0] as ImportFormat | undefined) ?? null
}

/** The lost-feature keys in the order they are always shown. */
export const lostOrder = Object.freeze([
  'styles', 'fonts', 'fontSizes', 'colours', 'highlighting', 'alignment', 'images', 'drawings', 'media',
  'footnotes', 'comments', 'running', 'scripts',
] as const)

export type LostFeature = (typeof lostOrder)[number]

/** The lost-feature keys of a set (or list) in their fixed order; unknown keys are dropped. */
export function orderLost(lost: Iterable<string>): LostFeature[] {
  const given = new Set(lost)
  return lostOrder.filter((key) => given.has(key))
}

const odtMimetype = 'mimetypeapplication/vnd.oasis.opendocument.text'

/** The first bytes as 8-bit characters. */
function leadingText(bytes: Uint8Array, count: number): string {
  let text = ''
  for (let i = 0; i < Math.min(count, bytes.length); i++) text += String.fromCharCode(bytes[i])
  return text
}

/** The format that a file's first bytes show (RTF, PDF, ODT, DOCX), or null. */
export function sniffFormat(bytes: Uint8Array): ImportFormat | null {
  const head = leadingText(bytes, 1024)
  if (head.startsWith('{\\rtf')) return 'rtf'
  const isZip = head.startsWith('PK')
  if (!isZip && head.includes('%PDF-')) return 'pdf'
  if (isZip) return head.slice(0, 100).includes(odtMimetype) ? 'odt' : 'docx'
  return null
}
