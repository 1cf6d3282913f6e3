/**
 * The paper size of an imported DOCX, ODT or RTF file, in points. Never fails: a size that is
 * missing, zero or not a number, or a file that cannot be read, gives null.
 */
import { latin1 } from './bytes'
import { zipParts } from './properties'

/** A paper size in points, both sides greater than 0. */
export interface PaperSize {
  width: number
  height: number
}

const pointsPer: Readonly<Record<string, number>> = { in: 72, cm: 72 / 2.54, mm: 72 / 25.4, pt: 1, pc: 12, px: 0.75, '': 1 }

/** An ODF length ("21cm", "8.5in", "612") in points; null when it is not one. */
export function odfLength(text: string | null | undefined): number | null {
  const match = /^\s*(-?\d+(?:\.\d+)?|-?\.\d+)\s*(in|cm|mm|pt|pc|px)?\s*$/i.exec(text ?? '')
  if (!match) return null
  return Number(match[1]) * pointsPer[(match[2] ?? '').toLowerCase()]
}

function sized(width: number | null, height: number | null): PaperSize | null {
  if (width === null || height === null || !Number.isFinite(width) || !Number.isFinite(height) || width <= 0 || height <= 0) return null
  return { width, height }
}

/** The value of an attribute in an element's text, or null. */
export function attributeOf(element: string, name: string): string | null {
  const match = new RegExp(`\\s${name.replace(/[.:-]/g, '\\$&')}\\s*=\\s*(?:"([^"]*)"|'([^']*)')`).exec(element)
  return match ? (match[1] ?? match[2]) : null
}

function docxPaper(bytes: Uint8Array): PaperSize | null {
  const xml = zipParts(bytes, ['word/document.xml'])['word/document.xml']
  if (!xml) return null
  const sizes = xml.match(/<w:pgSz\b[^>]*>/g)
  if (!sizes) return null
  const last = sizes[sizes.length - 1]
  const twips = (name: string) => {
    const value = attributeOf(last, name)
    return value !== null && /^\s*\d+(?:\.\d+)?\s*$/.test(value) ? Number(value) / 20 : null
  }
  return sized(twips('w:w'), twips('w:h'))
}

function odtPaper(bytes: Uint8Array): PaperSize | null {
  const xml = zipParts(bytes, ['styles.xml'])['styles.xml']
  if (!xml) return null
  const masters = xml.match(/<style:master-page\b[^>]*>/g) ?? []
  const master = masters.find((element) => attributeOf(element, 'style:name') === 'Standard') ?? masters[0]
  const layoutName = master ? attributeOf(master, 'style:page-layout-name') : null
  if (layoutName === null) return null
  for (const match of xml.matchAll(/<style:page-layout\b[^>]*>([\s\S]*?)<\/style:page-layout>/g)) {
    if (attributeOf(match[0].slice(0, match[0].indexOf('>') + 1), 'style:name') !== layoutName) continue
    const properties = /<style:page-layout-properties\b[^>]*>/.exec(match[1])?.[0]
    if (!properties) return null
    return sized(odfLength(attributeOf(properties, 'fo:page-width')), odfLength(attributeOf(properties, 'fo:page-height')))
  }
  return null
}

/** The first value of an RTF control word, or null. */
export function rtfNumber(text: string, word: string): number | null {
  const match = new RegExp(`\\\\${word}(-?\\d+)`).exec(text)
  return match ? Number(match[1]) : null
}

function rtfPaper(bytes: Uint8Array): PaperSize | null {
  const text = latin1(bytes)
  const width = rtfNumber(text, 'paperw')
  const height = rtfNumber(text, 'paperh')
  return sized(width === null ? null : width / 20, height === null ? null : height / 20)
}

/** The paper of a file in "docx", "odt" or "rtf"; null for other formats and on any failure. */
export function readPaper(bytes: Uint8Array, format: string): PaperSize | null {
  try {
    if (format === 'docx') return docxPaper(bytes)
    if (format === 'odt') return odtPaper(bytes)
    if (format === 'rtf') return rtfPaper(bytes)
    return null
  } catch {
    return null
  }
}
