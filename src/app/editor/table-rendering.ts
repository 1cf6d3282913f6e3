/**
 * Table rows in the text view: the delimiter row and the settings comment fold away, each row
 * becomes a line of cells whose widths follow the delimiter dashes, and the caret steps over the
 * pipes between cells.
 */
import type { EditorState, Range } from '@codemirror/state'
import { Decoration, WidgetType } from '@codemirror/view'
import type { SyntaxNode } from '@lezer/common'
import { hasDefaultWidths } from '@/app/functions/markdown/table-grid'
import { tableAt, type TableModel } from './table-model'
import './table-rendering.css'

/** What the markup decorations hand the table rendering. */
export interface TableSink {
  readonly decorations: Range<Decoration>[]
  readonly atomic: [number, number][]
  hide(from: number, to: number): void
  line(from: number, className: string | null, style?: string, extra?: boolean): void
  collapse(lineNumber: number): void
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

/**
 * The row style's width variables from the dash counts (60 dashes fill the text width). Tables
 * with default widths or fit columns get none: their columns share the width equally.
 */
export function widthVariables(dashes: readonly number[], columns: number): string {
  const padded = Array.from({ length: columns }, (_, index) => dashes[index] ?? 3)
  if (dashes.length === 0 || hasDefaultWidths(padded.map((count) => ({ align: '', dashes: count }))) || padded.some((count) => count === 1)) return ''
  const sum = padded.reduce((total, count) => total + count, 0)
  const available = '(100% - var(--table-start, 1rem) - var(--table-end, 1rem))'
  const parts = [`--table-width: calc(${available} * ${round(Math.min(sum / 60, 1))})`]
  padded.forEach((count, index) => parts.push(`--w-${index}: ${round((count / Math.max(sum, 60)) * 100)}%`))
  return parts.join('; ')
}

function cellClass(model: TableModel, column: number): string {
  const align = model.aligns[column]
  return ['cm-table-cell', `cm-col-${column}`, column === model.columns - 1 ? 'cm-col-last' : '', align ? `cm-align-${align}` : ''].filter(Boolean).join(' ')
}

const cellStyle = (column: number) => `width: var(--w-${column}, calc(100% / var(--columns)))`

/** Decorates one table: folds, row lines, cell marks, edges and empty cells. */
export function tableDecorations(state: EditorState, node: SyntaxNode, sink: TableSink): void {
  const model = tableAt(state, node.from)
  if (!model) return
  if (model.delimiter) sink.collapse(model.delimiter.number)
  if (model.settings) sink.collapse(model.settings.number)
  const widths = widthVariables(model.dashes, model.columns)
  model.rows.forEach((row, rowIndex) => {
    const classes = ['cm-table-row']
    if (rowIndex < model.headers) classes.push('cm-table-header')
    if (rowIndex === model.rows.length - 1) classes.push('cm-table-last')
    sink.line(row.line.from, classes.join(' '), [`--columns: ${model.columns}`, widths].filter(Boolean).join('; '))
    const { cells } = row
    let at = row.line.from
    cells.forEach((cell, column) => {
      const className = cellClass(model, column)
      // The pipes and blanks before the cell go.
      if (cell.from > at) sink.hide(at, cell.from)
      if (cell.to <= cell.from) {
        sink.decorations.push(cached(`empty ${className}`, () => Decoration.widget({ widget: new EmptyCellWidget(className, cellStyle(column)), side: 1 })).range(cell.from))
      } else {
        sink.decorations.push(cached(`cell ${className}`, () => Decoration.mark({ class: className, attributes: { style: cellStyle(column) } })).range(cell.from, cell.to))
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
