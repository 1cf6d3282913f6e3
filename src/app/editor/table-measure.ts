/**
 * Measuring cell text for fit columns (one dash in the delimiter row): each cell's widest line
 * in the font its table, header and own look give it, on the shared drawing canvas, with the
 * Markdown marks left out. The measures are cached by font and text.
 */
import type { EditorView } from '@codemirror/view'
import { getPath } from '@/config/document/schema'
import { canvasMeasure, type TextMeasure } from './list-rendering'

/** The table fonts of a view, read once per build from its computed style and look variables. */
export interface TableFonts {
  /** The text size in pixels, which the factors below multiply. */
  textSize: number
  family: string
  /** Size factor of table text. */
  size: number
  weight: string
  /** Letter spacing in em. */
  letterSpacing: number
  headerFamily: string | null
  headerWeight: string | null
  headerSize: number | null
  headerLetterSpacing: number | null
  boldWeight: string | null
  tableBold: string | null
}

type Look = Record<string, unknown>

/** The look helpers that turn a font name into a CSS family. */
export interface FamilyOf {
  (name: string): string
}

const number = (text: string): number | null => {
  const value = parseFloat(text)
  return Number.isFinite(value) ? value : null
}

/** Reads the table fonts from the editor's computed style. */
export function tableFontsOf(view: EditorView): TableFonts {
  const root = getComputedStyle(view.dom)
  const content = getComputedStyle(view.contentDOM)
  const read = (name: string) => root.getPropertyValue(name).trim() || null
  return {
    textSize: number(content.fontSize) ?? 16,
    family: read('--table--font-family') ?? (content.fontFamily || 'sans-serif'),
    size: number(read('--table--font-size') ?? '') ?? 1,
    weight: read('--table--font-weight') ?? (content.fontWeight || '400'),
    letterSpacing: number(read('--table--letter-spacing') ?? '') ?? 0,
    headerFamily: read('--table-header--font-family'),
    headerWeight: read('--table-header--font-weight'),
    headerSize: number(read('--table-header--font-size') ?? ''),
    headerLetterSpacing: number(read('--table-header--letter-spacing') ?? ''),
    boldWeight: read('--bold--font-weight'),
    tableBold: read('--table--bold'),
  }
}

/**
 * The lines of a cell's text as they show: split at "<br>", links and pictures reduced to their
 * text, the emphasis, code and underline marks and backslash escapes left out.
 */
export function cellLines(text: string): string[] {
  return text.split(/<br\s*\/?>/i).map((line) =>
    line
      .replace(/!?\[([^\]]*)\](?:\([^)]*\)|\[[^\]]*\])?/g, '$1')
      .replace(/<\/?u>/gi, '')
      .replace(/\\(.)|\*\*|__|~~|[*_`]/g, (_mark, escaped: string | undefined) => escaped ?? '')
      .trim(),
  )
}

const caches = new WeakMap<TextMeasure, Map<string, number | null>>()

function cachedMeasure(measure: TextMeasure, font: string, text: string): number | null {
  let measures = caches.get(measure)
  if (!measures) caches.set(measure, (measures = new Map()))
  const key = `${font}\n${text}`
  if (measures.has(key)) return measures.get(key)!
  if (measures.size >= 2000) measures.clear()
  const width = measure(font, text)
  measures.set(key, width)
  return width
}

/** What decides one cell's font: the table's own settings, the cell's own look, whether it is a header cell. */
export interface CellFontSource {
  own: Look
  look: Look | null
  isHeader: boolean
}

/** The CSS font and letter spacing (px per character) of a cell. */
export function cellFont(fonts: TableFonts, family: FamilyOf, { own, look, isHeader }: CellFontSource): { font: string; spacing: number } {
  const pick = (key: string): unknown => getPath(look ?? {}, key) ?? getPath(own, key)
  const ownFamily = pick('font.family')
  const ownSize = pick('font.size')
  const ownSpacing = pick('letter.spacing')
  const tableWeight = getPath(own, 'font.weight')
  const lookWeight = getPath(look ?? {}, 'font.weight')
  const sizeFactor = typeof ownSize === 'number' ? ownSize : isHeader ? fonts.headerSize ?? fonts.size : fonts.size
  const size = fonts.textSize * sizeFactor
  let weight: string
  if (typeof lookWeight === 'number') weight = String(lookWeight)
  else if (isHeader) weight = typeof tableWeight === 'number' ? String(Math.min(900, tableWeight + 300)) : fonts.headerWeight ?? fonts.boldWeight ?? fonts.tableBold ?? '650'
  else weight = typeof tableWeight === 'number' ? String(tableWeight) : fonts.weight
  const familyText = typeof ownFamily === 'string' && ownFamily ? family(ownFamily) : isHeader ? fonts.headerFamily ?? fonts.family : fonts.family
  const spacingEm = typeof ownSpacing === 'number' ? ownSpacing / 100 : isHeader ? fonts.headerLetterSpacing ?? fonts.letterSpacing : fonts.letterSpacing
  return { font: `${weight} ${Math.round(size * 100) / 100}px ${familyText}`, spacing: spacingEm * size }
}

/** The width in pixels of a cell's widest line, or null when text cannot be measured. */
export function cellTextMeasure(fonts: TableFonts, family: FamilyOf, text: string, source: CellFontSource, measure: TextMeasure = canvasMeasure): number | null {
  const { font, spacing } = cellFont(fonts, family, source)
  let widest = 0
  for (const line of cellLines(text)) {
    const width = cachedMeasure(measure, font, line)
    if (width === null) return null
    widest = Math.max(widest, width + spacing * [...line].length)
  }
  return widest
}

/** The room a fit column takes beside its text: the cell's inner spacing and its border. */
export function fitAllowance(fonts: TableFonts): number {
  return (12 / 11) * fonts.textSize + 2
}
