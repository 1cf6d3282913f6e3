/**
 * The table model of the editor: the table around a position read from the syntax tree and its
 * lines, the cell holding a position, a row's caret places, and the range a table deletion takes.
 */
import { syntaxTree } from '@codemirror/language'
import { Facet, type EditorState, type Line, type Text } from '@codemirror/state'
import type { SyntaxNode, Tree } from '@lezer/common'
import { delimiterColumns, gridOf, rowCellsOf, type ColumnAlign, type TableGrid } from '@/app/functions/markdown/table-grid'
import { isBlockSettingsLine } from './block-settings'

/** The document's table defaults from its style: placement and border style. */
export interface TableLook {
  align: string
  border: { style: string }
}

export const tableLookFacet = Facet.define<TableLook, TableLook>({
  combine: (values) => values[values.length - 1] ?? { align: 'left', border: { style: 'solid' } },
})

/** One cell of a table row, positions in the document. */
export interface TableCell {
  from: number
  to: number
  textFrom: number
  text: string
}

export interface TableRow {
  line: Line
  cells: TableCell[]
}

export interface TableModel {
  from: number
  to: number
  rows: TableRow[]
  headers: number
  delimiter: Line | null
  aligns: ColumnAlign[]
  dashes: number[]
  isFit: boolean
  columns: number
  /** The table's settings comment line above it, if any. */
  settings: Line | null
}

function tableNodeAt(state: EditorState, pos: number): SyntaxNode | null {
  const tree = syntaxTree(state)
  for (const side of [1, -1] as const) {
    for (let node: SyntaxNode | null = tree.resolveInner(pos, side); node; node = node.parent) {
      if (node.name === 'Table') return node
    }
  }
  return null
}

// Models by text, syntax tree and table start: the caret rules, the row marks and the drawing
// all ask for the table at the caret on every key, and a model reads every row of the table.
const models = new WeakMap<Text, WeakMap<Tree, Map<number, TableModel>>>()

/** The table around a position (looking right of it first, then left), or null. */
export function tableAt(state: EditorState, pos: number): TableModel | null {
  const node = tableNodeAt(state, pos)
  if (!node) return null
  const tree = syntaxTree(state)
  let byTree = models.get(state.doc)
  if (!byTree) models.set(state.doc, (byTree = new WeakMap()))
  let byStart = byTree.get(tree)
  if (!byStart) byTree.set(tree, (byStart = new Map()))
  let model = byStart.get(node.from)
  if (!model) byStart.set(node.from, (model = tableModelOf(state, node)))
  return model
}

function tableModelOf(state: EditorState, node: SyntaxNode): TableModel {
  const { doc } = state
  const rows: TableRow[] = []
  let delimiter: Line | null = null
  let headers = 0
  for (let child = node.firstChild; child; child = child.nextSibling) {
    const line = doc.lineAt(child.from)
    if (child.name === 'TableDelimiter') delimiter = line
    else if (child.name === 'TableHeader' || child.name === 'TableRow') {
      if (child.name === 'TableHeader') headers = 1
      rows.push({
        line,
        cells: rowCellsOf(line.text).map((cell) => ({ from: line.from + cell.from, to: line.from + cell.to, textFrom: line.from + cell.textFrom, text: cell.text })),
      })
    }
  }
  const columns = delimiter ? delimiterColumns(delimiter.text) : []
  const first = doc.lineAt(node.from)
  const above = first.number > 1 ? doc.line(first.number - 1) : null
  const dashes = columns.map((column) => column.dashes)
  return {
    from: first.from,
    to: doc.lineAt(node.to).to,
    rows,
    headers,
    delimiter,
    aligns: columns.map((column) => column.align),
    dashes,
    isFit: dashes.length > 0 && dashes.every((count) => count === 1),
    columns: Math.max(1, columns.length),
    settings: above && /^\s*<!--/.test(above.text) && isBlockSettingsLine(state, above) ? above : null,
  }
}

/** The tables whose nodes a range reaches, in order, each once. */
export function tablesIn(state: EditorState, from: number, to: number): TableModel[] {
  const found: TableModel[] = []
  syntaxTree(state).iterate({
    from,
    to,
    enter: (node) => {
      if (node.name !== 'Table') return
      const model = tableAt(state, node.from)
      if (model && !found.some((each) => each.from === model.from)) found.push(model)
      return false
    },
  })
  return found
}

/** The grid of the table's cell texts that the commands edit. */
export function tableGrid(state: EditorState, model: TableModel): TableGrid {
  const lines: string[] = []
  let delimiterIndex = -1
  for (let number = state.doc.lineAt(model.from).number; number <= state.doc.lineAt(model.to).number; number++) {
    const line = state.doc.line(number)
    if (model.delimiter && line.from === model.delimiter.from) delimiterIndex = lines.length
    if (line.from === model.delimiter?.from || model.rows.some((row) => row.line.from === line.from)) lines.push(line.text)
  }
  return gridOf(lines, delimiterIndex)
}

/** Where the caret may stand in a cell: its text start and end (an empty cell: one into its span). */
export function cellCaret(cell: TableCell): { start: number; end: number } {
  if (cell.text === '') {
    const start = cell.to > cell.from ? cell.from + 1 : cell.from
    return { start, end: start }
  }
  return { start: cell.textFrom, end: cell.textFrom + cell.text.length }
}

/** Where a row's content runs: its first cell's caret start to its last cell's caret end. */
export function rowContent(row: TableRow): { from: number; to: number } {
  if (row.cells.length === 0) return { from: row.line.from, to: row.line.to }
  return { from: cellCaret(row.cells[0]).start, to: cellCaret(row.cells[row.cells.length - 1]).end }
}

/** A row selected as a row: the range covers its content and reaches past its line on one side. */
export function isWholeRow(row: TableRow, from: number, to: number): boolean {
  const content = rowContent(row)
  return from <= content.from && to >= content.to && (from < row.line.from || to > row.line.to)
}

/** The row and column at a position: before the first cell counts as column 0, after the last as the last. */
export function tableCellAt(model: TableModel, pos: number): { row: number; column: number } | null {
  const row = model.rows.findIndex((each) => pos >= each.line.from && pos <= each.line.to)
  if (row < 0) return null
  const cells = model.rows[row].cells
  if (cells.length === 0) return { row, column: 0 }
  let column = cells.findIndex((cell) => pos >= cell.from && pos <= cell.to)
  if (column < 0) column = pos < cells[0].from ? 0 : cells.length - 1
  return { row, column }
}

/** The caret places of the row at a position: each cell's, and the row's start and end. */
export function rowCells(state: EditorState, pos: number): { cells: { start: number; end: number }[]; start: number; end: number } | null {
  const model = tableAt(state, pos)
  const at = model && tableCellAt(model, pos)
  if (!model || !at) return null
  const cells = model.rows[at.row].cells.map(cellCaret)
  if (cells.length === 0) return null
  return { cells, start: cells[0].start, end: cells[cells.length - 1].end }
}

/**
 * What deleting the table removes: from its settings comment (or its start) to the start of the
 * next line, with that line too when it is blank; at the document's end the line break before it.
 */
export function tableRange(state: EditorState, model: TableModel): { from: number; to: number } {
  const { doc } = state
  let from = model.settings?.from ?? model.from
  const last = doc.lineAt(model.to)
  if (last.number === doc.lines) {
    if (from > 0) from--
    return { from, to: model.to }
  }
  const next = doc.line(last.number + 1)
  const isBlankNext = next.text.trim() === ''
  if (isBlankNext && next.number === doc.lines && from > 0) return { from: from - 1, to: doc.length }
  return { from, to: isBlankNext ? Math.min(doc.length, next.to + 1) : next.from }
}
