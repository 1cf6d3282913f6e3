/**
 * The writers by format, and how an extension names its format. Kept apart from
 * `exportDocument` so that asking which formats can be written loads no writer.
 */
import type { PdfOptions } from './pdf'
import type { Writer } from '.'
import { writeHtml } from './html'
import { writeText } from './text'

/**
 * The writers by format. The HTML and plain-text writers are part of the main code (copying
 * needs them); the others are loaded on first use. A format whose writer is null cannot be
 * written yet.
 */
export const writerLoaders: Record<string, (() => Promise<Writer>) | null> = {
  html: async () => writeHtml,
  txt: async () => (model) => writeText(model),
  pdf: async () => {
    const { writePdf } = await import('./pdf')
    return (model, title, markdown, options) => writePdf(model, title, markdown, options as PdfOptions)
  },
  docx: async () => (await import('./docx')).writeDocx,
  odt: async () => (await import('./odt')).writeOdt,
  rtf: async () => (await import('./rtf')).writeRtf,
}

/** A format's extension as the dispatcher reads it: lower case, "htm" as "html". */
export function exportFormatOf(format: string): string {
  const lower = format.toLowerCase()
  return lower === 'htm' ? 'html' : lower
}
