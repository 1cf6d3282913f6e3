/**
 * Table rows in the text view: the delimiter row and the settings comment fold away, each row
 * becomes a line of cells whose widths follow the delimiter dashes, and the caret steps over the
 * pipes between cells.
 */
import type { EditorState, Range } from '@codemirror/state'
import { Decoration, WidgetType } from '@codemirror/view'
import type { SyntaxNode } from '@lezer/common'
import { hasDefaultWidths } from '@/app/functions/markdown/table-grid'
import { getPath } from '@/config/document/schema'
import { blockAt } from './block-settings'
import { lookCssFacet } from './look-css-facet'
import { textMeasureFacet } from './list-rendering'
import { cellTextMeasure, fitAllowance, type TableFonts } from './table-measure'
import { tableAt, tableLookFacet, type TableModel } from './table-model'
import './table-rendering.css'

/** What the markup decorations hand the table rendering. */
export interface TableSink {
  readonly decorations: Range<Decoration>[]
  readonly atomic: [number, number][]
  hide(from: number, to: number): void
  line(from: number, className: string | null, style?: string, extra?: boolean): void
  collapse(lineNumber: number): void
  /** The view's table fonts for measuring fit columns; absent or null where text cannot be measured. */
  tableFonts?(): TableFonts | null
}

/** The place at a cell's start where the caret can stand: a word joiner. */
class CellEdgeWidget extends WidgetType {
  toDOM(): HTMLElement {
    const span = document.createElement('span')
    span.className = 'cm-cell-edge'
    span.textContent = '\u2060'
    return span
  }
  eq(): boolean {
    return true
  }
}

/** A line break inside a cell, written "<br>". */
class CellBreakWidget extends WidgetType {
  toDOM(): HTMLElement {
    const span = document.createElement('span')
    span.className = 'cm-cell-break'
    return span
  }
  eq(): boolean {
    return true
  }
}

const cellBreak = Decoration.replace({ widget: new CellBreakWidget() })
const breakEnd = Decoration.mark({ class: 'cm-table-text cm-cell-break-end' })

/** A cell with no width, or missing at the row's end. */
class EmptyCellWidget extends WidgetType {
  constructor(readonly className: string, readonly style: string) {
    super()
  }
  toDOM(): HTMLElement {
    const span = document.createElement('span')
    span.className = `${this.className} cm-table-empty`
    span.setAttribute('style', this.style)
    span.textContent = '\u200b'
    return span
  }
  eq(other: EmptyCellWidget): boolean {
    return other.className === this.className && other.style === this.style
  }
}

const cellEdge = Decoration.replace({ widget: new CellEdgeWidget() })
const cache = new Map<string, Decoration>()

/** Shared decorations by their parameters, so that a redraw sees equal ones; the cache is cleared when full. */
function cached(key: string, make: () => Decoration): Decoration {
  let found = cache.get(key)
  if (!found) {
    if (cache.size >= 500) cache.clear()
    cache.set(key, (found = make()))
  }
  return found
}

const round = (value: number) => String(Math.round(value * 1000) / 1000)

const available = '(100% - var(--table-start, 1rem) - var(--table-end, 1rem))'

/**
 * The row style's width variables from the dash counts (60 dashes fill the text width) and, for
 * fit columns (one dash), the measured widths in pixels of their content. Tables with default
 * widths get none: their columns share the width equally; so do tables with fit columns whose
 * text could not be measured.
 */
export function widthVariables(dashes: readonly number[], columns: number, fitWidths: readonly (number | null)[] | null = null): string {
  const padded = Array.from({ length: columns }, (_, index) => dashes[index] ?? 3)
  if (dashes.length === 0 || hasDefaultWidths(padded.map((count) => ({ align: '', dashes: count })))) return ''
  const isFit = padded.map((count) => count === 1)
  const sum = padded.reduce((total, count, index) => total + (isFit[index] ? 0 : count), 0)
  if (!isFit.some(Boolean)) {
    const parts = [`--table-width: calc(${available} * ${round(Math.min(sum / 60, 1))})`]
    padded.forEach((count, index) => parts.push(`--w-${index}: ${round((count / Math.max(sum, 60)) * 100)}%`))
    return parts.join('; ')
  }
  if (!fitWidths || isFit.some((fit, index) => fit && typeof fitWidths[index] !== 'number')) return ''
  const widths = padded.map((_, index) => (isFit[index] ? (fitWidths[index] as number) : 0))
  const d = widths.reduce((total, width) => total + width, 0)
  if (d <= 0) return ''
  if (isFit.every(Boolean)) {
    const parts = [`--table-width: min(${round(d)}px, ${available})`]
    widths.forEach((u, index) => parts.push(`--w-${index}: min(${round(u)}px, ${round((u / d) * 100)}%)`))
    return parts.join('; ')
  }
  const f = (isFit.filter((fit) => !fit).length / columns) * 50
  const p = (sum / 60) * 100
  const fitted = widths.filter((_, index) => isFit[index]).map((u) => `min(${round(u)}px, ${available} * ${round(((u / d) * (100 - f)) / 100)})`)
  const parts = [`--table-width: min(min(${available} * ${round(p / 100)}, max(${available} - ${round(d)}px, ${available} * ${round(f / 100)})) + ${fitted.join(' + ')}, ${available})`]
  padded.forEach((count, index) => {
    if (isFit[index]) parts.push(`--w-${index}: min(${round(widths[index])}px, ${round((widths[index] / d) * (100 - f))}%)`)
    else parts.push(`--w-${index}: calc(min(${round(p)}%, max(100% - ${round(d)}px, ${round(f)}%)) * ${round(count / sum)})`)
  })
  return parts.join('; ')
}

/** The measured widths of a table's fit columns in pixels (null for other columns), or null when text cannot be measured. */
function fitColumnWidths(state: EditorState, model: TableModel, own: Look, fonts: TableFonts | null): (number | null)[] | null {
  const fit = Array.from({ length: model.columns }, (_, index) => (model.dashes[index] ?? 3) === 1)
  if (!fit.some(Boolean) || hasDefaultWidths(model.dashes.map((count) => ({ align: '', dashes: count })))) return null
  if (!fonts) return null
  const family = state.facet(lookCssFacet).family
  const measure = state.facet(textMeasureFacet)
  const allowance = fitAllowance(fonts)
  const widths: (number | null)[] = []
  for (let column = 0; column < model.columns; column++) {
    if (!fit[column]) {
      widths.push(null)
      continue
    }
    let widest = 0
    for (let row = 0; row < model.rows.length; row++) {
      const text = model.rows[row].cells[column]?.text ?? ''
      const isHeader = row < model.headers
      const width = cellTextMeasure(fonts, family, text, { own, look: cellLook(own, row, column, isHeader), isHeader }, measure)
      if (width === null) return null
      widest = Math.max(widest, width)
    }
    widths.push(Math.ceil(widest + allowance))
  }
  return widths
}

function cellClass(model: TableModel, column: number): string {
  const align = model.aligns[column]
  return ['cm-table-cell', `cm-col-${column}`, column === model.columns - 1 ? 'cm-col-last' : '', align ? `cm-align-${align}` : ''].filter(Boolean).join(' ')
}

const cellStyle = (column: number, look = '') => [`width: var(--w-${column}, calc(100% / var(--columns)))`, look].filter(Boolean).join('; ')

type Look = Record<string, unknown>
const isLook = (value: unknown): value is Look => typeof value === 'object' && value !== null && !Array.isArray(value)

/** A cell's own look: its column's (without the weight for header cells), then the header's, then its row's. */
function cellLook(own: Look, row: number, column: number, isHeader: boolean): Look | null {
  const columnLook = getPath(own, `column.${column + 1}`)
  const headerLook = isHeader ? getPath(own, 'header') : undefined
  const rowLook = getPath(own, `row.${row + 1}`)
  if (!isLook(columnLook) && !isLook(headerLook) && !isLook(rowLook)) return null
  const look: Look = {}
  if (isLook(columnLook)) {
    Object.assign(look, columnLook)
    if (isHeader && isLook(columnLook.font)) {
      const font: Look = { ...columnLook.font }
      delete font.weight
      look.font = font
    }
  }
  for (const part of [headerLook, rowLook]) {
    if (!isLook(part)) continue
    for (const [key, value] of Object.entries(part)) look[key] = isLook(value) && isLook(look[key]) ? { ...(look[key] as Look), ...value } : value
  }
  return look
}

/**
 * Decorates one table: folds, row lines, cell marks, edges and empty cells; given a range, the
 * rows outside it are left undrawn (they are not in view, and drawing all rows of a long table
 * made every key in it cost the whole table).
 */
export function tableDecorations(state: EditorState, node: SyntaxNode, sink: TableSink, within?: { from: number; to: number }): void {
  const model = tableAt(state, node.from)
  if (!model) return
  if (model.delimiter) sink.collapse(model.delimiter.number)
  if (model.settings) sink.collapse(model.settings.number)
  const defaults = state.facet(tableLookFacet)
  const css = state.facet(lookCssFacet)
  const own = model.settings ? blockAt(state, model.from)?.settings ?? {} : {}
  const widths = widthVariables(model.dashes, model.columns, fitColumnWidths(state, model, own, sink.tableFonts?.() ?? null))
  const place = (getPath(own, 'align') as string | undefined) ?? defaults.align
  const border = (getPath(own, 'border.style') as string | undefined) ?? defaults.border.style
  const tableClasses: string[] = []
  if (place === 'center' || place === 'right') tableClasses.push(`cm-table-${place}`)
  if (border === 'none') tableClasses.push('cm-table-borderless')
  else if (border === 'dashed' || border === 'dotted' || border === 'double') tableClasses.push(`cm-table-border-${border}`)
  model.rows.forEach((row, rowIndex) => {
    if (within && (row.line.to < within.from || row.line.from > within.to)) return
    const classes = ['cm-table-row', ...tableClasses]
    if (rowIndex < model.headers) classes.push('cm-table-header')
    if (rowIndex === model.rows.length - 1) classes.push('cm-table-last')
    sink.line(row.line.from, classes.join(' '), [`--columns: ${model.columns}`, widths].filter(Boolean).join('; '))
    const { cells } = row
    let at = row.line.from
    cells.forEach((cell, column) => {
      const className = cellClass(model, column)
      const look = cellLook(own, rowIndex, column, rowIndex < model.headers)
      const lookCss = look ? css.css(look) : ''
      // The pipes and blanks before the cell go.
      if (cell.from > at) sink.hide(at, cell.from)
      if (cell.to <= cell.from) {
        sink.decorations.push(cached(`empty ${className} ${lookCss}`, () => Decoration.widget({ widget: new EmptyCellWidget(className, cellStyle(column, lookCss)), side: 1 })).range(cell.from))
      } else {
        sink.decorations.push(cached(`cell ${className} ${lookCss}`, () => Decoration.mark({ class: className, attributes: { style: cellStyle(column, lookCss) } })).range(cell.from, cell.to))
        if (cell.text === '') {
          sink.decorations.push(cellEdge.range(cell.from, cell.from + 1))
          sink.atomic.push([cell.from, cell.from + 1])
        } else {
          if (cell.textFrom > cell.from) {
            sink.decorations.push(cellEdge.range(cell.from, cell.textFrom))
            sink.atomic.push([cell.from, cell.textFrom])
          } else sink.decorations.push(Decoration.widget({ widget: new CellEdgeWidget(), side: -1 }).range(cell.from))
          const textTo = cell.textFrom + cell.text.length
          sink.decorations.push(Decoration.mark({ class: 'cm-table-text' }).range(cell.textFrom, textTo))
          // A break shows as a break; its last character stays so that the caret can stand after it.
          for (const match of cell.text.matchAll(/<br\s*\/?>/gi)) {
            const start = cell.textFrom + match.index!
            const end = start + match[0].length
            sink.decorations.push(cellBreak.range(start, end - 1), breakEnd.range(end - 1, end))
            sink.atomic.push([start, end])
          }
          if (cell.to > textTo) sink.hide(textTo, cell.to)
        }
      }
      at = cell.to
    })
    if (row.line.to > at) sink.hide(at, row.line.to)
    for (let column = cells.length; column < model.columns; column++) {
      const className = cellClass(model, column)
      sink.decorations.push(cached(`empty ${className}`, () => Decoration.widget({ widget: new EmptyCellWidget(className, cellStyle(column)), side: 1 })).range(row.line.to))
    }
  })
}
