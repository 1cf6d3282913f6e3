/**
 * Tables as plain data: a row's cells read with the parser's own pipe scanner, the grid of cell
 * texts the table commands edit, and the normal form every command writes back.
 */
import { scanTableRow } from './dialect-tables'

export type ColumnAlign = 'left' | 'center' | 'right' | ''

/** One cell of a row line: its piece between the pipes and its trimmed text. */
export interface RowCell {
  from: number
  to: number
  textFrom: number
  text: string
}

/** The positions of the pipes that close cells: the ones the parser sees (an escaped "|" is none). */
export function unescapedPipes(text: string): number[] {
  const pipes: number[] = []
  scanTableRow(text, 0, { cell: () => {}, pipe: (at) => pipes.push(at) })
  return pipes
}

/** Puts a backslash before every "|" that would end a cell, so the text stays in one cell. */
export function escapePipes(text: string): string {
  const pipes = unescapedPipes(text)
  let out = ''
  let last = 0
  for (const at of pipes) {
    out += text.slice(last, at) + '\\|'
    last = at + 1
  }
  return out + text.slice(last)
}

/** The escaped pipes of a cell text made plain again. */
export function unescapePipes(text: string): string {
  return text.replace(/\\\|/g, '|')
}

/**
 * The cells of a row line, positions relative to the line: split at the pipes the parser sees;
 * the piece before the first pipe (after leading blanks) and after the last count only when
 * they hold more than blanks.
 */
export function rowCellsOf(line: string): RowCell[] {
  const pipes = unescapedPipes(line)
  const leading = /^[ \t]*/.exec(line)![0].length
  const bounds: [number, number][] = []
  if (pipes.length === 0) bounds.push([leading, line.length])
  else {
    if (line.slice(leading, pipes[0]).trim() !== '') bounds.push([leading, pipes[0]])
    for (let index = 0; index + 1 < pipes.length; index++) bounds.push([pipes[index] + 1, pipes[index + 1]])
    const last = pipes[pipes.length - 1] + 1
    if (line.slice(last).trim() !== '') bounds.push([last, line.length])
  }
  return bounds.map(([from, to]) => {
    const piece = line.slice(from, to)
    const start = piece.length - piece.trimStart().length
    return { from, to, textFrom: from + (piece.trim() === '' ? 0 : start), text: piece.trim() }
  })
}

/** Alignment and dash count of each delimiter cell. */
export function delimiterColumns(line: string): { align: ColumnAlign; dashes: number }[] {
  return rowCellsOf(line).map(({ text }) => {
    const isLeft = text.startsWith(':')
    const isRight = text.endsWith(':') && text.length > 1
    const align: ColumnAlign = isLeft && isRight ? 'center' : isLeft ? 'left' : isRight ? 'right' : ''
    return { align, dashes: Math.max(1, (text.match(/-/g) ?? []).length) }
  })
}

export interface GridColumn {
  align: ColumnAlign
  dashes: number
}

/** A table as the commands edit it: header count, cell texts (padded to the columns) and columns. */
export interface TableGrid {
  headers: number
  rows: string[][]
  columns: GridColumn[]
  /** The looks of the rows and columns from the table's settings, kept beside them when they move. */
  rowLooks?: unknown[]
  columnLooks?: unknown[]
}

/** Where the caret goes after a command: a cell and an offset into its text. */
export interface GridCaret {
  row: number
  column: number
  offset: number
}

const fullWidth = 60

/** True when every column has the same count of 2 or 3 dashes: equal shares of the full width. */
export function hasDefaultWidths(columns: readonly GridColumn[]): boolean {
  return columns.length > 0 && columns.every((column) => column.dashes === columns[0].dashes) && (columns[0].dashes === 2 || columns[0].dashes === 3)
}

function delimiterCell({ align, dashes }: GridColumn): string {
  const run = '-'.repeat(Math.max(1, dashes))
  if (align === 'left') return ':' + run
  if (align === 'center') return ':' + run + ':'
  if (align === 'right') return run + ':'
  return run
}

function rowLine(cells: readonly string[]): string {
  return '|' + cells.map((cell) => (cell === '' ? '  |' : ` ${cell} |`)).join('')
}

/** Column dash counts as written: equal counts that are short, or long enough to fill the width, become 3. */
export function writtenDashes(columns: readonly GridColumn[]): number[] {
  const dashes = columns.map((column) => column.dashes)
  const first = dashes[0]
  const isEqual = dashes.every((count) => count === first)
  if (isEqual && first > 1 && (first <= 3 || first * dashes.length >= fullWidth)) return dashes.map(() => 3)
  return dashes
}

/** The normal form: header rows, the delimiter row, then the body rows, one line each. */
export function writeTable(grid: TableGrid): string {
  const dashes = writtenDashes(grid.columns)
  const delimiter = rowLine(grid.columns.map((column, index) => delimiterCell({ ...column, dashes: dashes[index] })))
  const lines = grid.rows.map(rowLine)
  lines.splice(grid.headers, 0, delimiter)
  return lines.join('\n')
}

/** The caret's place in the normal form: the start of the cell's text (one into an empty cell) plus the offset. */
export function caretOffsetIn(grid: TableGrid, caret: GridCaret): number {
  const row = Math.max(0, Math.min(caret.row, grid.rows.length - 1))
  const column = Math.max(0, Math.min(caret.column, grid.columns.length - 1))
  const line = row < grid.headers ? row : row + 1
  let at = 0
  const lines = writeTable(grid).split('\n')
  for (let index = 0; index < line; index++) at += lines[index].length + 1
  const cells = grid.rows[row]
  for (let index = 0; index < column; index++) at += cells[index] === '' ? 3 : cells[index].length + 3
  return at + 2 + Math.max(0, Math.min(caret.offset, cells[column].length))
}

/** A grid from the table's lines: header rows, the delimiter line (or -1 for none) and body rows. */
export function gridOf(lines: readonly string[], delimiterIndex: number): TableGrid {
  const read = delimiterIndex >= 0 ? delimiterColumns(lines[delimiterIndex]) : []
  const rows = lines.filter((_, index) => index !== delimiterIndex).map((line) => rowCellsOf(line).map((cell) => cell.text))
  const count = Math.max(1, read.length, ...rows.map((row) => row.length))
  const columns = Array.from({ length: count }, (_, index) => read[index] ?? { align: '' as ColumnAlign, dashes: 3 })
  return {
    headers: delimiterIndex > 0 ? 1 : 0,
    rows: rows.map((row) => Array.from({ length: count }, (_, index) => row[index] ?? '')),
    columns,
  }
}

export type TableAction =
  | 'rowAbove' | 'rowBelow' | 'deleteRow' | 'makeHeader' | 'removeHeader'
  | 'columnLeft' | 'columnRight' | 'deleteColumn' | 'moveLeft' | 'moveRight' | 'moveColumn'
  | 'alignLeft' | 'alignCenter' | 'alignRight' | 'alignNone'
  | 'mergeLeft' | 'mergeUp' | 'fitColumn' | 'fillColumn' | 'fitContent' | 'fullWidth' | 'setWidths'
  | 'deleteTable'

export interface ActionOptions {
  row?: number
  column?: number
  offset?: number
  to?: number
  dashes?: readonly number[]
}

/** What an action makes of the grid: a new grid and caret, "delete" for the whole table, or null when it refuses. */
export type ActionResult = { grid: TableGrid; caret: GridCaret } | 'delete' | null

function joined(left: string, right: string): string {
  return left && right ? `${left} ${right}` : left || right
}

function nonFitSum(columns: readonly GridColumn[], except = -1): number {
  return columns.reduce((sum, column, index) => sum + (index === except || column.dashes === 1 ? 0 : column.dashes), 0)
}

/** Runs one table action on a copy of the grid. */
export function applyTableAction(source: TableGrid, action: string, options: ActionOptions = {}): ActionResult {
  const grid: TableGrid = {
    headers: source.headers,
    rows: source.rows.map((row) => [...row]),
    columns: source.columns.map((column) => ({ ...column })),
    rowLooks: source.rows.map((_, index) => source.rowLooks?.[index] ?? null),
    columnLooks: source.columns.map((_, index) => source.columnLooks?.[index] ?? null),
  }
  const rowLooks = grid.rowLooks!
  const columnLooks = grid.columnLooks!
  const rowCount = grid.rows.length
  const columnCount = grid.columns.length
  const row = Math.max(0, Math.min(options.row ?? 0, rowCount - 1))
  const column = Math.max(0, Math.min(options.column ?? 0, columnCount - 1))
  const offset = Math.max(0, options.offset ?? 0)
  const clamped = (r: number, c: number): GridCaret => ({ row: r, column: c, offset: Math.min(offset, grid.rows[r]?.[c]?.length ?? 0) })
  const emptyRow = () => grid.columns.map(() => '')
  const setAlign = (align: ColumnAlign) => {
    grid.columns[column].align = align
    return { grid, caret: clamped(row, column) }
  }
  switch (action) {
    case 'rowAbove':
    case 'rowBelow': {
      const at = action === 'rowAbove' ? row : row + 1
      grid.rows.splice(at, 0, emptyRow())
      rowLooks.splice(at, 0, null)
      return { grid, caret: { row: at, column, offset: 0 } }
    }
    case 'deleteRow':
      if (rowCount === 1) return 'delete'
      grid.rows.splice(row, 1)
      rowLooks.splice(row, 1)
      if (row < grid.headers) grid.headers = 0
      return { grid, caret: clamped(Math.min(row, grid.rows.length - 1), column) }
    case 'makeHeader': {
      if (grid.headers > 0 && row === 0) return null
      const [moved] = grid.rows.splice(row, 1)
      const [movedLook] = rowLooks.splice(row, 1)
      if (grid.headers > 0) {
        const [header] = grid.rows.splice(0, 1, moved)
        grid.rows.splice(row, 0, header)
        const [headerLook] = rowLooks.splice(0, 1, movedLook)
        rowLooks.splice(row, 0, headerLook)
      } else {
        grid.rows.unshift(moved)
        rowLooks.unshift(movedLook)
      }
      grid.headers = 1
      return { grid, caret: clamped(0, column) }
    }
    case 'removeHeader':
      if (grid.headers === 0) return null
      grid.headers = 0
      return { grid, caret: clamped(0, column) }
    case 'columnLeft':
    case 'columnRight': {
      const wide = grid.columns.filter((each) => each.dashes > 1)
      const dashes = wide.length === 0 ? 1 : Math.max(3, Math.round(wide.reduce((sum, each) => sum + each.dashes, 0) / wide.length))
      const at = action === 'columnLeft' ? column : column + 1
      grid.columns.splice(at, 0, { align: '', dashes })
      columnLooks.splice(at, 0, null)
      for (const cells of grid.rows) cells.splice(at, 0, '')
      return { grid, caret: { row, column: at, offset: 0 } }
    }
    case 'deleteColumn':
      if (columnCount === 1) return 'delete'
      grid.columns.splice(column, 1)
      columnLooks.splice(column, 1)
      for (const cells of grid.rows) cells.splice(column, 1)
      return { grid, caret: clamped(row, Math.min(column, columnCount - 2)) }
    case 'moveLeft':
    case 'moveRight':
    case 'moveColumn': {
      const to = action === 'moveLeft' ? column - 1 : action === 'moveRight' ? column + 1 : Math.max(0, Math.min(options.to ?? column, columnCount - 1))
      if (to < 0 || to >= columnCount || to === column) return null
      const [moved] = grid.columns.splice(column, 1)
      grid.columns.splice(to, 0, moved)
      columnLooks.splice(to, 0, ...columnLooks.splice(column, 1))
      for (const cells of grid.rows) cells.splice(to, 0, ...cells.splice(column, 1))
      return { grid, caret: clamped(row, to) }
    }
    case 'alignLeft':
      return setAlign('left')
    case 'alignCenter':
      return setAlign('center')
    case 'alignRight':
      return setAlign('right')
    case 'alignNone':
      return setAlign('')
    case 'mergeLeft': {
      if (column === 0) return null
      if (hasDefaultWidths(grid.columns)) for (const each of grid.columns) each.dashes = Math.round(fullWidth / columnCount)
      const left = grid.columns[column - 1]
      const right = grid.columns[column]
      left.dashes = left.dashes === 1 && right.dashes === 1 ? 1 : (left.dashes === 1 ? 0 : left.dashes) + (right.dashes === 1 ? 0 : right.dashes)
      const leftText = grid.rows[row][column - 1]
      const caretOffset = leftText.length + (leftText && grid.rows[row][column] ? 1 : 0)
      for (const cells of grid.rows) cells.splice(column - 1, 2, joined(cells[column - 1], cells[column]))
      grid.columns.splice(column, 1)
      columnLooks.splice(column, 1)
      return { grid, caret: { row, column: column - 1, offset: caretOffset } }
    }
    case 'mergeUp': {
      if (row === 0) return null
      const upper = grid.rows[row - 1]
      const lower = grid.rows[row]
      const caretOffset = upper[column].length + (upper[column] && lower[column] ? 1 : 0)
      grid.rows[row - 1] = upper.map((text, index) => joined(text, lower[index]))
      grid.rows.splice(row, 1)
      rowLooks.splice(row, 1)
      return { grid, caret: { row: row - 1, column, offset: caretOffset } }
    }
    case 'fitColumn':
      grid.columns[column].dashes = 1
      return { grid, caret: clamped(row, column) }
    case 'fillColumn': {
      if (hasDefaultWidths(grid.columns)) return null
      const others = nonFitSum(grid.columns, column)
      const own = grid.columns[column].dashes === 1 ? 0 : grid.columns[column].dashes
      if (others + own >= fullWidth) return null
      grid.columns[column].dashes = Math.max(fullWidth - others, 4)
      return { grid, caret: clamped(row, column) }
    }
    case 'fitContent':
    case 'fullWidth':
      for (const each of grid.columns) each.dashes = action === 'fitContent' ? 1 : 3
      return { grid, caret: clamped(row, column) }
    case 'setWidths':
      grid.columns.forEach((each, index) => {
        const given = options.dashes?.[index]
        each.dashes = given === undefined ? 3 : Math.max(1, Math.round(given))
      })
      return { grid, caret: clamped(row, column) }
    case 'deleteTable':
      return 'delete'
    default:
      return null
  }
}

/**
 * Tab-separated lines as a Markdown table, the first line its header; null unless there are two
 * lines or more and every line has the same number of fields, at least two.
 */
export function tsvToTable(text: string): string | null {
  const lines = text.replace(/\r\n?/g, '\n').replace(/\n+$/, '').split('\n')
  if (lines.length < 2) return null
  const rows = lines.map((line) => line.split('\t'))
  const count = rows[0].length
  if (count < 2 || rows.some((fields) => fields.length !== count)) return null
  const row = (fields: string[]) => '| ' + fields.map((field) => escapePipes(field.trim())).join(' | ') + ' |'
  const delimiter = '| ' + Array.from({ length: count }, () => '---').join(' | ') + ' |'
  return [row(rows[0]), delimiter, ...rows.slice(1).map(row)].join('\n')
}

/** Text made fit for one cell: line breaks become "<br>", pipes are escaped, tabs become blanks. */
export function cellPasteText(text: string): string {
  return escapePipes(text.replace(/\r\n?/g, '\n').replace(/\n+$/, '').replace(/\n/g, '<br>').replace(/\t/g, ' '))
}
