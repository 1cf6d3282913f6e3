/**
 * What an imported file says about itself (title, author, dates and the like), kept with the
 * open document and written back, with a renewed modification stamp, when the document is
 * saved or exported in the same format. The readers never fail: they answer null instead.
 */
import { latin1 } from './bytes'
import { unzipWithin } from './zip'

/** The DOCX package parts that hold the document's properties. */
export const docxParts = ['docProps/core.xml', 'docProps/app.xml', 'docProps/custom.xml'] as const

/** The properties record of one format. */
export type Properties =
  | Partial<Record<(typeof docxParts)[number], string>>
  | { meta: string }
  | { info: string }
  | { head: string }

const utf8 = new TextDecoder('utf-8')

/** The text of the named parts of a ZIP package, decoded as UTF-8; only those parts are inflated, within the size budget. */
export function zipParts(bytes: Uint8Array, names: readonly string[]): Record<string, string> {
  const wanted = new Set(names)
  const files = unzipWithin(bytes, (name) => wanted.has(name))
  const parts: Record<string, string> = {}
  for (const name of names) if (files[name]) parts[name] = utf8.decode(files[name])
  return parts
}

/** The group that opens at `start` (its "{"), up to its matching "}"; null when it never closes. */
export function rtfGroupAt(text: string, start: number): string | null {
  let depth = 0
  for (let at = start; at < text.length; at++) {
    const c = text[at]
    if (c === '\\') at++
    else if (c === '{') depth++
    else if (c === '}' && --depth === 0) return text.slice(start, at + 1)
  }
  return null
}

function rtfInfo(bytes: Uint8Array): { info: string } | null {
  const text = latin1(bytes)
  const start = text.indexOf('{\\info')
  if (start < 0) return null
  const group = rtfGroupAt(text, start)
  if (group === null) return null
  return { info: group.replace(/[\u0080-\u00ff]/g, (c) => `\\'${c.charCodeAt(0).toString(16).padStart(2, '0')}`) }
}

/**
 * The head's title and named meta elements (not "generator" or "viewport"), one per line.
 * They are written anew from their text, name and content rather than copied, so that only
 * those three values travel from the imported file into a written one.
 */
function htmlHead(bytes: Uint8Array): { head: string } | null {
  if (typeof DOMParser === 'undefined') return null
  const page = new DOMParser().parseFromString(utf8.decode(bytes), 'text/html')
  const lines: string[] = []
  const attribute = (text: string) => text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;')
  for (const element of Array.from(page.head?.children ?? [])) {
    const tag = element.tagName.toLowerCase()
    if (tag === 'title') lines.push(`<title>${attribute(element.textContent ?? '')}</title>`)
    if (tag !== 'meta') continue
    const name = element.getAttribute('name')
    if (!name || element.hasAttribute('http-equiv') || /^(?:generator|viewport)$/i.test(name)) continue
    lines.push(`<meta name="${attribute(name)}" content="${attribute(element.getAttribute('content') ?? '')}">`)
  }
  return lines.length ? { head: lines.join('\n') } : null
}

/** The properties record of a file's bytes in a format, or null when it has none or cannot be read. */
export function readProperties(bytes: Uint8Array, format: string): Properties | null {
  try {
    switch (format) {
      case 'docx': {
        const parts = zipParts(bytes, docxParts)
        return Object.keys(parts).length ? parts : null
      }
      case 'odt': {
        const meta = zipParts(bytes, ['meta.xml'])['meta.xml']
        return meta === undefined ? null : { meta }
      }
      case 'rtf':
        return rtfInfo(bytes)
      case 'html':
      case 'htm':
        return htmlHead(bytes)
      default:
        return null
    }
  } catch {
    return null
  }
}


/**
 * The record with its modification stamp renewed for writing in a format: DOCX `dcterms:modified`,
 * ODT `dc:date`, the RTF {\revtim} group; every other record passes unchanged.
 */
export function touched(properties: unknown, format: string, now: Date = new Date()): unknown {
  if (properties === null || properties === undefined || typeof properties !== 'object') return null
  const record = properties as Record<string, unknown>
  const iso = now.toISOString().replace(/\.\d+Z$/, 'Z')
  if (format === 'docx' && typeof record['docProps/core.xml'] === 'string') {
    const core = record['docProps/core.xml'].replace(/(<dcterms:modified\b[^>]*>)[^<]*(<\/dcterms:modified>)/, (_all, open: string, close: string) => open + iso + close)
    return { ...record, 'docProps/core.xml': core }
  }
  if (format === 'odt' && typeof record.meta === 'string') {
    return { ...record, meta: record.meta.replace(/(<dc:date\b[^>]*>)[^<]*(<\/dc:date>)/, (_all, open: string, close: string) => open + iso.slice(0, -1) + close) }
  }
  if (format === 'rtf' && typeof record.info === 'string') {
    const start = record.info.indexOf('{\\revtim')
    const group = start < 0 ? null : rtfGroupAt(record.info, start)
    if (group === null) return record
    const stamp = `{\\revtim\\yr${now.getFullYear()}\\mo${now.getMonth() + 1}\\dy${now.getDate()}\\hr${now.getHours()}\\min${now.getMinutes()}}`
    return { ...record, info: record.info.slice(0, start) + stamp + record.info.slice(start + group.length) }
  }
  return record
}
