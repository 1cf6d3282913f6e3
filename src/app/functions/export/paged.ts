/**
 * What the word-processor writers (DOCX, ODT, RTF) read alike from their options and the
 * model: the resolved looks, the paper and page, font names by role, colours as hex, the
 * values of running-row variables, list edges and text-wrapped pictures.
 */
import type { DocumentModel, Run, Settings, TextRun } from '@/app/functions/blocks'
import { runsText } from '@/app/functions/blocks'
import { exportFamilyName } from '@/app/functions/fonts/stacks'
import type { Picture } from '@/app/functions/pictures'
import { documentColors } from '@/config/document/colors'
import { factoryPageSettings, factoryPaper, getPath, leafPaths, setPath } from '@/config/document/schema'
import { headerLook, ownFontKey, ownStyle, textOf, points, resolve, systemMonospaceFamily, type Look, type Looks } from '@/config/document/schema/looks'
import type { FlatItem } from './flat'
import type { ExportOptions } from '.'

/**
 * The options the word-processor writers read, as the export dispatcher completes them:
 * `styles` holds the resolved looks (the factory looks when absent).
 */
export type WriterOptions = Omit<ExportOptions, 'pictures'> & { pictures?: ReadonlyMap<string, Picture | null> | null }

/** The page in points: paper, margins, header and footer distances. */
export interface PageBox {
  width: number
  height: number
  margin: { top: number; bottom: number; left: number; right: number }
  header: number
  footer: number
  textWidth: number
}

/** The options read once per document. */
export interface WriterSetup {
  looks: Looks
  page: PageBox
  fontNames: Record<string, string | null>
  pictures: ReadonlyMap<string, Picture | null>
  properties: Record<string, unknown> | null
}

function numberOr(value: unknown, fallback: number): number {
  return typeof value === 'number' && Number.isFinite(value) && value >= 0 ? value : fallback
}

/** The paper and margins of the options, each missing value the factory one. */
export function pageBox(options: WriterOptions): PageBox {
  const paper = options.paper && options.paper.width > 0 && options.paper.height > 0 ? options.paper : factoryPaper
  const page: Settings = options.page ?? {}
  const margin = (side: string) => numberOr(getPath(page, `margin.${side}`), getPath(factoryPageSettings, `margin.${side}`) as number)
  const box = {
    width: paper.width,
    height: paper.height,
    margin: { top: margin('top'), bottom: margin('bottom'), left: margin('left'), right: margin('right') },
    header: numberOr(getPath(page, 'header.margin'), 20),
    footer: numberOr(getPath(page, 'footer.margin'), 20),
  }
  return { ...box, textWidth: Math.max(1, box.width - box.margin.left - box.margin.right) }
}

/** The looks, page, font names and pictures of the options. */
export function writerSetup(options: WriterOptions): WriterSetup {
  return {
    looks: options.styles ?? resolve({}),
    page: pageBox(options),
    fontNames: options.fontNames ?? {},
    pictures: options.pictures ?? new Map(),
    properties: typeof options.properties === 'object' && options.properties !== null ? (options.properties as Record<string, unknown>) : null,
  }
}

const hexPattern = /^#([0-9a-f]{6})$/i
const shortHex = /^#([0-9a-f])([0-9a-f])([0-9a-f])$/i

function hexText(value: string): string | null {
  const long = hexPattern.exec(value)
  if (long) return long[1].toUpperCase()
  const short = shortHex.exec(value)
  return short ? (short[1] + short[1] + short[2] + short[2] + short[3] + short[3]).toUpperCase() : null
}

/** A text colour (a palette name or "#rrggbb") as six upper-case hex digits, or null. */
export function colorHex(value: unknown): string | null {
  if (typeof value !== 'string' || value === '') return null
  if (Object.hasOwn(documentColors, value)) return hexText(documentColors[value].light)
  return hexText(value)
}

/** A highlight (a palette name or "#rrggbb") as the light highlight's six hex digits, or null. */
export function highlightHex(value: unknown): string | null {
  if (typeof value !== 'string' || value === '') return null
  if (Object.hasOwn(documentColors, value)) return hexText(documentColors[value].highlightLight)
  return hexText(value)
}

/** A colour's red, green and blue values. */
export function rgbOf(hex: string): [number, number, number] {
  return [0, 2, 4].map((at) => parseInt(hex.slice(at, at + 2), 16)) as [number, number, number]
}

/**
 * A family as a file names it: family keys as the families they stand for, none for the system
 * fonts (the writer's default face stands in for them).
 */
function familyName(family: unknown): string | null {
  if (typeof family !== 'string' || family === systemMonospaceFamily) return null
  const name = exportFamilyName(family)
  return name && !name.startsWith('\0') ? name : null
}

/** The font name to write for a role: the options' name for it, else the look's own family; null for the system font. */
export function roleFont(setup: WriterSetup, role: string): string | null {
  if (Object.hasOwn(setup.fontNames, role)) return familyName(setup.fontNames[role])
  const look = setup.looks[role]
  return familyName(getPath(look, role === 'image' ? 'caption.font.family' : 'font.family'))
}

/** The own-font key of a block's own look, and the font name to write for it. */
export function ownFont(setup: WriterSetup, role: string, look: Look): { key: string; name: string } | null {
  const family = getPath(look, 'font.family')
  const weight = getPath(look, 'font.weight')
  const key = ownFontKey(role, { family: typeof family === 'string' ? family : '', weight: typeof weight === 'number' ? weight : 400 })
  const name = Object.hasOwn(setup.fontNames, key) ? familyName(setup.fontNames[key]) : familyName(family)
  return name ? { key, name } : null
}

/** The parts of a block's own settings that a writer writes directly (null parts it leaves alone). */
export interface OwnFormat {
  look: Look
  margin: { top: number; bottom: number; left: number; right: number }
  setsIndent: boolean
  firstLine: number
  align: string | null
  font: { key: string; name: string } | null
  bold: boolean | null
  size: number | null
  letterSpacing: number | null
  color: string | null
  lineHeight: number | null
}

function isSet(settings: unknown, path: string): boolean {
  const value = getPath(settings, path)
  return value !== undefined && value !== null
}

/** A block's own formatting over its role, or null when it has no own settings. */
export function ownFormat(setup: WriterSetup, role: string, settings: Settings | undefined | null): OwnFormat | null {
  if (!settings || Object.keys(settings).length === 0) return null
  const look = ownStyle(setup.looks, role, settings)
  const sizes = points(look)
  const weight = getPath(look, 'font.weight')
  const setsSize = isSet(settings, 'font.size')
  const align = getPath(settings, 'align')
  const line = getPath(look, 'line.height')
  return {
    look,
    margin: sizes.margin,
    setsIndent: isSet(settings, 'margin.left') || isSet(settings, 'margin.right') || isSet(settings, 'indent.first'),
    firstLine: sizes.indent.first,
    align: typeof align === 'string' ? align : null,
    font: isSet(settings, 'font.family') ? ownFont(setup, role, look) : null,
    bold: isSet(settings, 'font.weight') ? typeof weight === 'number' && weight >= 600 : null,
    size: setsSize ? sizes.font.size : null,
    letterSpacing: isSet(settings, 'letter.spacing') || setsSize ? sizes.letter.spacing : null,
    color: isSet(settings, 'color') ? colorHex(getPath(look, 'color')) : null,
    lineHeight: typeof line === 'number' ? line : null,
  }
}

/**
 * A picture's caption formatting from the caption part of its own settings (face, weight, size,
 * letter spacing, colour), or null when that part sets nothing.
 */
export function captionFormat(setup: WriterSetup, settings: Settings | undefined | null): OwnFormat | null {
  const own = getPath(settings, 'caption')
  if (!leafPaths(own).some((path) => isSet(own, path))) return null
  const look = textOf('image', ownStyle(setup.looks, 'image', settings))
  const sizes = points(look)
  const weight = getPath(look, 'font.weight')
  const setsSize = isSet(own, 'font.size')
  return {
    look,
    margin: sizes.margin,
    setsIndent: false,
    firstLine: 0,
    align: null,
    font: isSet(own, 'font.family') ? ownFont(setup, 'image', look) : null,
    bold: isSet(own, 'font.weight') ? typeof weight === 'number' && weight >= 600 : null,
    size: setsSize ? sizes.font.size : null,
    letterSpacing: isSet(own, 'letter.spacing') || setsSize ? sizes.letter.spacing : null,
    color: isSet(own, 'color') ? colorHex(getPath(look, 'color')) : null,
    lineHeight: null,
  }
}

/** The role of a flat item's look. */
export function itemRole(item: FlatItem): string {
  switch (item.type) {
    case 'heading':
      return `heading.${Math.min(6, Math.max(1, item.level))}`
    case 'code':
      return 'code.block'
    case 'table':
      return 'table'
    case 'image':
      return 'image'
    case 'rule':
      return 'text'
    default:
      return item.role === 'text' || item.role === 'quote' || item.role.startsWith('list.') ? item.role : 'text'
  }
}

/** The index of the first and the last flat item of each top-level list. */
export function listEdges(items: readonly FlatItem[]): { first: Set<number>; last: Set<number> } {
  const firstOf = new Map<number, number>()
  const lastOf = new Map<number, number>()
  items.forEach((item, index) => {
    if (item.type !== 'paragraph' && item.type !== 'image') return
    if (item.top === null) return
    if (!firstOf.has(item.top)) firstOf.set(item.top, index)
    lastOf.set(item.top, index)
  })
  return { first: new Set(firstOf.values()), last: new Set(lastOf.values()) }
}

/** The side a picture item floats at when text flows around it: top level, `wrap` "text", aligned left or right. */
export function wrapSide(item: FlatItem, looks: Looks): 'left' | 'right' | null {
  if (item.type !== 'image' || item.quote > 0 || item.list || item.indent > 0 || item.top !== null) return null
  if (getPath(item.settings, 'wrap') !== 'text') return null
  const align = getPath(item.settings, 'align') ?? getPath(looks.image, 'align')
  return align === 'left' || align === 'right' ? align : null
}

/** The values of the running rows' document variables, and the heading level the heading variable follows. */
export function runningValues(model: DocumentModel, options: WriterOptions): { values: Record<string, unknown>; headingLevel: number; heading: string } {
  const headings = model.blocks.filter((block) => block.type === 'heading')
  const level = headings.some((heading) => heading.level === 2) ? 2 : 1
  const first = headings.find((heading) => heading.level === level)
  const titleHeading = headings.find((heading) => heading.level === 1)
  return {
    values: {
      title: model.front?.title ?? (titleHeading ? runsText(titleHeading.runs) : null),
      author: model.front?.author ?? null,
      meta: model.front?.meta ?? {},
      file: options.file ?? '',
      date: options.date ?? '',
    },
    headingLevel: level,
    heading: first ? runsText(first.runs) : '',
  }
}

/** The only picture of a cell, when the cell holds nothing else but blanks. */
export function lonePicture(runs: readonly Run[]): TextRun | null {
  const content = runs.filter((run) => !('isBreak' in run) && (run.image || run.text.trim() !== ''))
  const only = content[0] as TextRun | undefined
  return content.length === 1 && only?.image ? only : null
}

/** A list of values in their order of first use, each numbered from 1. */
export class Numbered<T> {
  private readonly table = new Map<T, number>()
  /** The number of a value, given it on first use. */
  of(value: T): number {
    let found = this.table.get(value)
    if (found === undefined) {
      found = this.table.size + 1
      this.table.set(value, found)
    }
    return found
  }
  has(value: T): boolean {
    return this.table.has(value)
  }
  entries(): [T, number][] {
    return [...this.table.entries()]
  }
  get size(): number {
    return this.table.size
  }
}

/** Now as an ISO 8601 UTC text without fractions of a second. */
export function isoNow(now: Date = new Date()): string {
  return now.toISOString().replace(/\.\d+Z$/, 'Z')
}

/**
 * What a table's header cells set over the table's own settings: the header look's weight,
 * then the header part of the document's table look with the table's own header part over it.
 * `setsMore` tells whether the header sets anything besides its weight.
 */
export function headerSettings(looks: Looks, settings: unknown): { layer: Settings; setsMore: boolean } {
  const table = ownStyle(looks, 'table', settings)
  const part = getPath(table, 'header')
  const layer: Settings = { font: { weight: getPath(headerLook(looks, settings), 'font.weight') } }
  let setsMore = false
  for (const path of leafPaths(part)) {
    const value = getPath(part, path)
    if (value === null || value === undefined || path === 'font.weight') continue
    setPath(layer, path, value)
    setsMore = true
  }
  return { layer, setsMore }
}

/** A table's own settings without its column, row and header parts. */
export function withoutParts(settings: unknown): Record<string, unknown> {
  const copy = { ...((settings as Record<string, unknown> | undefined) ?? {}) }
  delete copy.column
  delete copy.row
  delete copy.header
  return copy
}
