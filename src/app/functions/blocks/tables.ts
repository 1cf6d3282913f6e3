/**
 * Tables of the blocks model: rows of cells of runs, alignment and the delimiter dashes that
 * store each column's width, and the column widths that every writer shares.
 */
import { IterMode, type SyntaxNode, type TreeCursor } from '@lezer/common'
import { runsAt, runsText, type InlineContext } from './inline'
import type { Alignment, Run, Settings, TableBlock } from './types'

/** Alignment and dash count of every delimiter cell. */
export function delimiterCells(row: string): { align: Alignment[]; dashes: number[] } {
  let body = row.trim()
  body = body.replace(/^\|[ \t]*/, '').replace(/[ \t]*\|$/, '')
  const align: Alignment[] = []
  const dashes: number[] = []
  for (const piece of body.split('|').map((cell) => cell.trim())) {
    const left = piece.startsWith(':')
    const right = piece.length > 1 && piece.endsWith(':')
    align.push(left && right ? 'center' : right ? 'right' : left ? 'left' : null)
    dashes.push(Math.max(1, (piece.match(/-/g) ?? []).length))
  }
  return { align, dashes }
}

/**
 * The cells of the header or body row at the cursor, in order, as runs with their starts: a
 * missing cell (nothing between two pipes) is empty and starts at the row's start. The cursor
 * is left on the row.
 */
function readRow(cursor: TreeCursor, cx: InlineContext, rows: Run[][][], froms: number[][]): void {
  const cells: Run[][] = []
  const starts: number[] = []
  const rowFrom = cursor.from
  let pending: Run[] | null = null
  let pendingFrom = rowFrom
  let isFirst = true
  if (cursor.firstChild()) {
    do {
      const name = cursor.name
      if (name === 'TableCell') {
        pending = runsAt(cursor, cursor.from, cursor.to, cx)
        pendingFrom = cursor.from
      } else if (name === 'TableDelimiter') {
        if (!(isFirst && pending === null)) {
          cells.push(pending ?? [])
          starts.push(pending ? pendingFrom : rowFrom)
        }
        pending = null
      }
      isFirst = false
    } while (cursor.nextSibling())
    cursor.parent()
  }
  if (pending) {
    cells.push(pending)
    starts.push(pendingFrom)
  }
  rows.push(cells)
  froms.push(starts)
}

/** A table cell's own look from the table's column, header and row settings, or null. */
export function cellLook(settings: Settings, row: number, column: number, isHeader: boolean): Settings | null {
  const part = (name: string, index?: number): Settings | null => {
    let value = settings[name]
    if (index !== undefined && value && typeof value === 'object') value = (value as Settings)[String(index)]
    return value && typeof value === 'object' ? (value as Settings) : null
  }
  const look: Settings = JSON.parse(JSON.stringify(part('column', column + 1) ?? {}))
  if (isHeader && look.font && typeof look.font === 'object') {
    delete (look.font as Settings).weight
    if (Object.keys(look.font as Settings).length === 0) delete look.font
  }
  const layOver = (target: Settings, source: Settings | null): void => {
    if (!source) return
    for (const [key, value] of Object.entries(source)) {
      if (value && typeof value === 'object' && !Array.isArray(value)) {
        if (!target[key] || typeof target[key] !== 'object') target[key] = {}
        layOver(target[key] as Settings, value as Settings)
      } else if (value !== null && value !== undefined) {
        target[key] = value
      }
    }
  }
  if (isHeader) layOver(look, part('header'))
  layOver(look, part('row', row + 1))
  return Object.keys(look).length > 0 ? look : null
}

/** A table node as a table block; `settings` are those of its own comment, if any. */
export function tableBlock(node: SyntaxNode, cx: InlineContext, settings: Settings | null): TableBlock {
  const rows: Run[][][] = []
  const froms: number[][] = []
  let delimiter: { align: Alignment[]; dashes: number[] } = { align: [], dashes: [] }
  let hasHeader = true
  let isFirst = true
  const cursor = node.cursor(IterMode.IgnoreMounts)
  if (cursor.firstChild()) {
    do {
      const name = cursor.name
      if (name === 'TableDelimiter') {
        if (isFirst) hasHeader = false
        delimiter = delimiterCells(cx.text.slice(cursor.from, cursor.to))
      } else if (name === 'TableHeader' || name === 'TableRow') {
        readRow(cursor, cx, rows, froms)
      }
      isFirst = false
    } while (cursor.nextSibling())
  }
  const rowStarts = froms.map((row, index) => row[0] ?? rowStart(node, index))
  const columns = Math.max(delimiter.align.length, ...rows.map((row) => row.length))
  rows.forEach((row, index) => {
    while (row.length < columns) {
      row.push([])
      froms[index].push(rowStarts[index])
    }
  })
  const align = [...delimiter.align]
  while (align.length < columns) align.push(null)
  const given = delimiter.dashes
  const padding = given.length > 0 && given.every((count) => count === 1) ? 1 : 3
  const dashes = [...given]
  while (dashes.length < columns) dashes.push(padding)
  const table: TableBlock = { type: 'table', align, rows, froms, dashes }
  if (!hasHeader) table.hasHeader = false
  if (settings) {
    table.settings = settings
    if (settings.header || settings.column || settings.row) {
      table.looks = rows.map((row, r) => row.map((_cell, c) => cellLook(settings, r, c, hasHeader && r === 0)))
    }
  }
  return table
}

function rowStart(node: SyntaxNode, index: number): number {
  let seen = 0
  for (let child = node.firstChild; child; child = child.nextSibling) {
    if (child.name === 'TableHeader' || child.name === 'TableRow') {
      if (seen === index) return child.from
      seen++
    }
  }
  return node.from
}

export interface ColumnOptions {
  textWidth: number
  size: number
  pictures?: Map<string, { width: number; height: number }> | Record<string, { width: number; height: number }>
}

export interface ColumnFractions {
  fractions: number[]
  fits: boolean[]
  width: number
  isEqual: boolean
}

function pictureSize(pictures: ColumnOptions['pictures'], path: string): { width: number; height: number } | null {
  if (!pictures) return null
  const size = pictures instanceof Map ? pictures.get(path) : Object.prototype.hasOwnProperty.call(pictures, path) ? pictures[path] : undefined
  return size && size.width > 0 && size.height > 0 ? size : null
}

/** The content width of a fit column as a share of the text width. */
function fitEstimate(table: Pick<TableBlock, 'rows' | 'hasHeader'>, column: number, options: ColumnOptions): number {
  let widest = 0
  table.rows.forEach((row, index) => {
    const cell = row[column] ?? []
    const isHeader = index === 0 && table.hasHeader !== false
    const longest = Math.max(0, ...runsText(cell).split('\n').map((line) => [...line].length))
    let value = longest * options.size * 0.5 * (isHeader ? 1.1 : 1)
    const pictures = cell.filter((run): run is Extract<Run, { image?: unknown }> & { image: { path: string } } => 'image' in run && !!run.image)
    const isLonePicture = pictures.length === 1 && cell.length === 1
    for (const run of pictures) {
      const size = pictureSize(options.pictures, run.image.path)
      if (!size) continue
      value += isLonePicture ? size.width * 0.75 : (1.25 * options.size * size.width) / size.height
    }
    widest = Math.max(widest, value)
  })
  return (widest + (12 / 11) * options.size) / options.textWidth
}

/**
 * The column widths of a table as shares of the text width, from its delimiter dashes (60
 * dashes fill the width); columns of a single dash are sized to their content.
 */
export function columnFractions(table: Pick<TableBlock, 'rows' | 'dashes' | 'hasHeader'>, options: ColumnOptions): ColumnFractions {
  const count = Math.max(table.dashes.length, ...table.rows.map((row) => row.length), 0)
  const dashes = Array.from({ length: count }, (_value, index) => table.dashes[index] ?? 3)
  const equal = (): ColumnFractions => ({
    fractions: dashes.map(() => 1 / count),
    fits: dashes.map(() => false),
    width: 1,
    isEqual: true,
  })
  if (count === 0) return { fractions: [], fits: [], width: 1, isEqual: true }
  if ((dashes[0] === 2 || dashes[0] === 3) && dashes.every((value) => value === dashes[0])) return equal()
  const fits = dashes.map((value) => value === 1)
  if (!fits.some(Boolean)) {
    const total = dashes.reduce((sum, value) => sum + value, 0)
    return { fractions: dashes.map((value) => value / Math.max(total, 60)), fits, width: Math.min(total / 60, 1), isEqual: false }
  }
  const estimates = dashes.map((_value, index) => (fits[index] ? fitEstimate(table, index, options) : 0))
  const s = estimates.reduce((sum, value) => sum + value, 0)
  if (fits.every(Boolean)) {
    const scale = s > 0 ? Math.min(1, 1 / s) : 1
    return { fractions: estimates.map((value) => value * scale), fits, width: Math.min(s, 1), isEqual: false }
  }
  const others = fits.filter((fit) => !fit).length
  const a = dashes.reduce((sum, value, index) => (fits[index] ? sum : sum + value), 0)
  const c = others / count / 2
  const l = Math.min(a / 60, Math.max(1 - s, c))
  const fractions = dashes.map((value, index) =>
    fits[index] ? Math.min(estimates[index], s > 0 ? (estimates[index] / s) * (1 - c) : 0) : (l * value) / a,
  )
  return { fractions, fits, width: Math.min(1, fractions.reduce((sum, value) => sum + value, 0)), isEqual: false }
}
