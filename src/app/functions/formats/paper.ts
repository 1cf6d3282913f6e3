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

/**
 * The opening tags of an element in document order, each up to its ">", in one pass: a tag that
 * never closes ends the list, so a damaged file costs no more than one read.
 */
function openingTags(xml: string, name: string): string[] {
  const tags: string[] = []
  const opening = `<${name}`
  for (let at = xml.indexOf(opening); at >= 0; at = xml.indexOf(opening, at + 1)) {
    const after = xml[at + opening.length]
    if (after !== ' ' && after !== '>' && after !== '/' && after !== '\t' && after !== '\n' && after !== '\r') continue
    const end = xml.indexOf('>', at)
    if (end < 0) break
    tags.push(xml.slice(at, end + 1))
    at = end
  }
  return tags
}

function docxPaper(bytes: Uint8Array): PaperSize | null {
  const xml = zipParts(bytes, ['word/document.xml'])['word/document.xml']
  if (!xml) return null
  const sizes = openingTags(xml, 'w:pgSz')
  if (sizes.length === 0) return null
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
  const masters = openingTags(xml, 'style:master-page')
  const master = masters.find((element) => attributeOf(element, 'style:name') === 'Standard') ?? masters[0]
  const layoutName = master ? attributeOf(master, 'style:page-layout-name') : null
  if (layoutName === null) return null
  // Layouts and their properties in document order: the properties that follow the named layout's opening tag.
  let isNamed = false
  for (let at = xml.indexOf('<style:page-layout'); at >= 0; at = xml.indexOf('<style:page-layout', at + 1)) {
    const end = xml.indexOf('>', at)
    if (end < 0) break
    const tag = xml.slice(at, end + 1)
    if (tag.startsWith('<style:page-layout-properties')) {
      if (isNamed) return sized(odfLength(attributeOf(tag, 'fo:page-width')), odfLength(attributeOf(tag, 'fo:page-height')))
    } else if (/^<style:page-layout[\s>/]/.test(tag)) {
      isNamed = attributeOf(tag, 'style:name') === layoutName
    }
    at = end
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
