/**
 * The keys inside tables: Tab and Enter move between cells and add rows at the end, Shift-Enter
 * writes a break, Backspace at a cell's start joins cells or removes an empty row, the arrows
 * move by cell lines, and the shortcut keys run the table commands for the caret's cell.
 */
import { syntaxTree } from '@codemirror/language'
import { EditorSelection, Prec, type EditorState, type Extension } from '@codemirror/state'
import type { SyntaxNode } from '@lezer/common'
import { EditorView, keymap, type Command, type KeyBinding } from '@codemirror/view'
import { keyBindingOf } from '@/config/app/shortcuts'
import { caretCellOptions, runTableCommand } from './table-commands'
import { cellCaret, tableAt, tableCellAt, tableRange, type TableModel } from './table-model'
import { markdownViewFacet } from './view-facets'

interface CaretCell {
  model: TableModel
  row: number
  column: number
  head: number
}

/** The table cell of the one empty caret, or null. */
function caretCell(state: EditorState, allowSelection = false): CaretCell | null {
  const { ranges, main } = state.selection
  if (ranges.length !== 1 || (!main.empty && !allowSelection)) return null
  const model = tableAt(state, main.head)
  if (!model || main.head < model.from || main.head > model.to) return null
  const at = tableCellAt(model, main.head)
  if (!at) return null
  return { model, ...at, head: main.head }
}

function selectCell(view: EditorView, model: TableModel, row: number, column: number, where: 'start' | 'end'): void {
  const cells = model.rows[row].cells
  const cell = cells[Math.min(column, cells.length - 1)]
  const place = cell ? cellCaret(cell)[where] : model.rows[row].line.to
  view.dispatch({ selection: EditorSelection.cursor(place), scrollIntoView: true, userEvent: 'select' })
}

/** Tab and Shift-Tab: the next or previous cell, wrapping over rows; Tab in the last cell adds a row. */
function tabCell(forward: boolean): Command {
  return (view) => {
    const at = caretCell(view.state, true)
    if (!at) return false
    const { model, row, column } = at
    const columns = Math.max(model.columns, model.rows[row].cells.length)
    if (forward) {
      if (column + 1 < columns && column + 1 < model.rows[row].cells.length) selectCell(view, model, row, column + 1, 'end')
      else if (row + 1 < model.rows.length) selectCell(view, model, row + 1, 0, 'end')
      else runTableCommand(view, 'rowBelow', { pos: model.from, row, column: 0 })
    } else if (column > 0) selectCell(view, model, row, column - 1, 'end')
    else if (row > 0) selectCell(view, model, row - 1, model.rows[row - 1].cells.length - 1, 'end')
    return true
  }
}

/** Enter: the same column of the next row; in the last row a new row. */
const enterCell: Command = (view) => {
  const at = caretCell(view.state, true)
  if (!at) return false
  const { model, row, column } = at
  if (row + 1 < model.rows.length) selectCell(view, model, row + 1, column, 'end')
  else runTableCommand(view, 'rowBelow', { pos: model.from, row, column })
  return true
}

/** Shift-Enter: a line break inside the cell, written as "<br>". */
const breakInCell: Command = (view) => {
  const { state } = view
  const main = state.selection.main
  if (state.selection.ranges.length !== 1 || state.doc.lineAt(main.from).number !== state.doc.lineAt(main.to).number) return false
  const at = caretCell(state, true)
  if (!at) return false
  view.dispatch(state.update(state.replaceSelection('<br>'), { scrollIntoView: true, userEvent: 'input' }))
  return true
}

/** Backspace at a cell's start: removes an empty table or row, else moves the text to the cell before. */
const backspaceCell: Command = (view) => {
  const { state } = view
  if (state.facet(markdownViewFacet)) return false
  const at = caretCell(state)
  if (!at) return false
  const { model, row, column, head } = at
  const cells = model.rows[row].cells
  const cell = cells[column]
  if (!cell || cellCaret(cell).start !== head) return false
  if (column === 0 && row === 0) {
    if (model.rows.every((each) => each.cells.every((one) => one.text === ''))) {
      const range = tableRange(state, model)
      view.dispatch({ changes: range, selection: EditorSelection.cursor(range.from), scrollIntoView: true, userEvent: 'delete.table' })
    }
    return true
  }
  if (column === 0 && cells.every((one) => one.text === '')) {
    const line = model.rows[row].line
    const previous = model.rows[row - 1]
    const lastCell = previous.cells[previous.cells.length - 1]
    const target = lastCell ? cellCaret(lastCell).end : previous.line.to
    // The delimiter row may stand between the two rows; the deletion takes the line and its break only.
    view.dispatch({ changes: { from: line.from - 1, to: line.to }, selection: EditorSelection.cursor(target), scrollIntoView: true, userEvent: 'delete.row' })
    return true
  }
  const into = column > 0 ? cells[column - 1] : model.rows[row - 1].cells[model.rows[row - 1].cells.length - 1]
  if (!into) return true
  if (cell.text === '') {
    view.dispatch({ selection: EditorSelection.cursor(cellCaret(into).end), scrollIntoView: true, userEvent: 'select' })
    return true
  }
  // The moved text goes after the text before (one blank between), or fills an empty cell.
  const isEmptyInto = into.text === ''
  const isWide = into.to - into.from >= 2
  const insertAt = isEmptyInto ? (isWide ? into.from + 1 : into.from) : cellCaret(into).end
  const insert = isEmptyInto ? (isWide ? cell.text : ` ${cell.text} `) : ` ${cell.text}`
  const set = state.changes([
    { from: insertAt, insert },
    { from: cell.textFrom, to: cell.textFrom + cell.text.length },
  ])
  const caret = set.mapPos(insertAt, -1) + (isEmptyInto && isWide ? 0 : 1)
  view.dispatch({ changes: set, selection: EditorSelection.cursor(caret), scrollIntoView: true, userEvent: 'delete.cell' })
  return true
}

/** Delete at a cell's end is taken without effect, so the row's pipes stay. */
const deleteAtCellEnd: Command = (view) => {
  const { state } = view
  if (state.facet(markdownViewFacet)) return false
  const at = caretCell(state)
  if (!at) return false
  const cell = at.model.rows[at.row].cells[at.column]
  return !!cell && cellCaret(cell).end === at.head
}

/** The cell texts of a cell as lines, split at "<br>" tags. */
function breakOffsets(text: string): number[] {
  const starts = [0]
  for (const match of text.matchAll(/<br\s*\/?>/gi)) starts.push(match.index! + match[0].length)
  return starts
}

/** ArrowUp and ArrowDown: the cell line above or below, else the same column's cell in the next row. */
function verticalCell(down: boolean): Command {
  return (view) => {
    if (view.state.facet(markdownViewFacet)) return false
    const at = caretCell(view.state)
    if (!at) return false
    const { model, row, column, head } = at
    const cell = model.rows[row].cells[column]
    if (!cell) return false
    const starts = breakOffsets(cell.text)
    const offset = Math.max(0, head - cell.textFrom)
    let lineIndex = 0
    while (lineIndex + 1 < starts.length && starts[lineIndex + 1] <= offset) lineIndex++
    const inLine = offset - starts[lineIndex]
    const place = (target: typeof cell, index: number) => {
      const lines = breakOffsets(target.text)
      const chosen = index < 0 ? lines.length - 1 : index
      const lineEnd = chosen + 1 < lines.length ? lines[chosen + 1] - (/<br\s*\/?>$/i.exec(target.text.slice(0, lines[chosen + 1]))?.[0].length ?? 0) : target.text.length
      return target.text === '' ? cellCaret(target).start : target.textFrom + Math.min(lines[chosen] + inLine, lineEnd)
    }
    let pos: number | null = null
    const nextLine = lineIndex + (down ? 1 : -1)
    if (nextLine >= 0 && nextLine < starts.length) pos = place(cell, nextLine)
    else {
      const targetRow = model.rows[row + (down ? 1 : -1)]
      const target = targetRow?.cells[Math.min(column, targetRow.cells.length - 1)]
      if (!target) return false
      pos = place(target, down ? 0 : -1)
    }
    view.dispatch({ selection: EditorSelection.cursor(pos), scrollIntoView: true, userEvent: 'select' })
    return true
  }
}

const tableBindings: KeyBinding[] = [
  { key: 'Tab', run: tabCell(true) },
  { key: 'Shift-Tab', run: tabCell(false) },
  { key: 'Enter', run: enterCell },
  { key: 'Shift-Enter', run: breakInCell },
  { key: 'Backspace', run: backspaceCell },
  { key: 'Delete', run: deleteAtCellEnd },
  { key: 'ArrowUp', run: verticalCell(false) },
  { key: 'ArrowDown', run: verticalCell(true) },
]

/** The table keys at the highest precedence; the text-view-only keys step aside in the Markdown view. */
export function tableKeys(): Extension {
  return Prec.highest(keymap.of(tableBindings))
}

/** Runs a command for the caret's cell; handled whenever the caret is in a table. */
function caretCommand(action: string): Command {
  return (view) => {
    const options = caretCellOptions(view.state)
    if (!options) return false
    runTableCommand(view, action, options)
    return true
  }
}

/** Alt-Arrow moves the column; at the table's edge the editor hears of the bump instead. */
function moveColumn(direction: 'left' | 'right'): Command {
  return (view) => {
    const options = caretCellOptions(view.state)
    if (!options) return false
    // The column animation needs the first row's cell edges from before the move, when that row is on screen.
    const model = tableAt(view.state, options.pos)
    const firstRow = model?.rows[0]
    const isShown = !!firstRow && view.visibleRanges.some((range) => range.from <= firstRow.line.to && range.to >= firstRow.line.from)
    const before = isShown ? firstRow!.cells.map((cell) => view.coordsAtPos(cell.from, 1)?.left ?? 0) : []
    const column = options.column ?? 0
    if (!runTableCommand(view, direction === 'left' ? 'moveLeft' : 'moveRight', options)) {
      if (isShown) view.dom.dispatchEvent(new CustomEvent('tablecolumnbump', { detail: { pos: options.pos, column, direction } }))
    } else if (isShown) {
      const to = direction === 'left' ? column - 1 : column + 1
      view.dom.dispatchEvent(new CustomEvent('tablecolumns', { detail: { pos: options.pos, before, moves: [{ from: column, to }, { from: to, to: column }] } }))
    }
    return true
  }
}

/** The table shortcuts of the user's shortcut table, at high precedence, in both views. */
export function tableShortcutKeys(): Extension {
  return Prec.high(
    keymap.of([
      ...keyBindingOf('rowBelow', caretCommand('rowBelow')),
      ...keyBindingOf('columnRight', caretCommand('columnRight')),
      ...keyBindingOf('mergeUp', caretCommand('mergeUp')),
      ...keyBindingOf('mergeLeft', caretCommand('mergeLeft')),
      ...keyBindingOf('moveColumnLeft', moveColumn('left')),
      ...keyBindingOf('moveColumnRight', moveColumn('right')),
    ]),
  )
}

/** The caret places of a line when it is a table row: its row start and end; else the line's own ends. */
function lineEnds(state: EditorState, number: number): { start: number; end: number } | null {
  const line = state.doc.line(number)
  const model = tableAt(state, line.from)
  if (model && line.from >= model.from && line.to <= model.to) {
    if (line.from === model.delimiter?.from) return null
    const row = model.rows.find((each) => each.line.from === line.from)
    if (!row || row.cells.length === 0) return { start: line.from, end: line.to }
    return { start: cellCaret(row.cells[0]).start, end: cellCaret(row.cells[row.cells.length - 1]).end }
  }
  if (model?.settings?.number === number) return null
  return { start: line.from, end: line.to }
}

/** A blank line of a run too short to hold an empty paragraph (three blank lines make one). */
function isHiddenBlank(state: EditorState, number: number): boolean {
  const isBlank = (n: number) => n >= 1 && n <= state.doc.lines && state.doc.line(n).text.trim() === ''
  if (!isBlank(number)) return false
  let first = number
  let last = number
  while (isBlank(first - 1)) first--
  while (isBlank(last + 1)) last++
  return last - first + 1 < 3
}

/** ArrowLeft at a row's start and ArrowRight at its end go to the neighbouring line, past the hidden table lines. */
function sideStep(forward: boolean): Command {
  return (view) => {
    const { state } = view
    if (state.facet(markdownViewFacet)) return false
    const at = caretCell(state)
    if (!at) return false
    const row = at.model.rows[at.row]
    const ends = lineEnds(state, row.line.number)
    if (!ends || at.head !== (forward ? ends.end : ends.start)) return false
    for (let number = row.line.number + (forward ? 1 : -1); number >= 1 && number <= state.doc.lines; number += forward ? 1 : -1) {
      const target = lineEnds(state, number)
      if (!target || isHiddenBlank(state, number)) continue
      view.dispatch({ selection: EditorSelection.cursor(forward ? target.start : target.end), scrollIntoView: true, userEvent: 'select' })
      return true
    }
    return false
  }
}

/** The table whose first row starts on the line at `number`, skipping blank lines and its settings comment line. */
function tableStartingFrom(state: EditorState, number: number): TableModel | null {
  for (; number <= state.doc.lines; number++) {
    const line = state.doc.line(number)
    if (line.text.trim() === '') continue
    const model = tableAt(state, line.from)
    if (model?.settings?.number === number) continue
    return model && model.from === line.from ? model : null
  }
  return null
}

/** Where Shift-ArrowRight takes the head past a table's last row: a paragraph's or heading's start, else the end of the next block. */
function pastTable(state: EditorState, model: TableModel): number | null {
  for (let number = state.doc.lineAt(model.to).number + 1; number <= state.doc.lines; number++) {
    const line = state.doc.line(number)
    if (line.text.trim() === '') continue
    let node: SyntaxNode | null = syntaxTree(state).resolveInner(line.from + (line.text.length - line.text.trimStart().length), 1)
    while (node?.parent && node.parent.name !== 'Document') node = node.parent
    if (!node || node.name === 'Document') return line.from
    return /^(?:Paragraph|ATXHeading[1-6]|SetextHeading[12])$/.test(node.name) ? line.from : node.to
  }
  return null
}

/**
 * Shift-ArrowRight and Shift-ArrowLeft around cells: from a cell's end to the next cell's start
 * (or the next row's), from a cell's start to the previous cell's end (or the previous row's),
 * into a table from the end of the line above it, and out past its last row.
 */
function extendSide(forward: boolean): Command {
  return (view) => {
    const { state } = view
    if (state.facet(markdownViewFacet) || state.selection.ranges.length !== 1) return false
    const { anchor, head } = state.selection.main
    const model = tableAt(state, head)
    const inTable = !!model && head >= model.from && head <= model.to
    let target: number | null = null
    if (inTable) {
      const at = tableCellAt(model, head)
      const cells = at ? model.rows[at.row].cells : []
      const cell = at ? cells[at.column] : undefined
      if (!at || !cell) return false
      const caret = cellCaret(cell)
      if (forward && head === caret.end) {
        if (at.column + 1 < cells.length) target = cellCaret(cells[at.column + 1]).start
        else if (at.row + 1 < model.rows.length) target = lineEnds(state, model.rows[at.row + 1].line.number)?.start ?? null
        else target = pastTable(state, model)
      } else if (!forward && head === caret.start) {
        if (at.column > 0) target = cellCaret(cells[at.column - 1]).end
        else if (at.row > 0) target = lineEnds(state, model.rows[at.row - 1].line.number)?.end ?? null
      }
    } else if (forward && head === state.doc.lineAt(head).to) {
      const next = tableStartingFrom(state, state.doc.lineAt(head).number + 1)
      if (next?.rows[0]) target = lineEnds(state, next.rows[0].line.number)?.start ?? null
    }
    if (target === null || target === head) return false
    view.dispatch({ selection: EditorSelection.range(anchor, target), scrollIntoView: true, userEvent: 'select' })
    return true
  }
}

/** The arrow keys at a row's ends, at high precedence in the text view. */
export function tableSideKeys(): Extension {
  return Prec.high(
    keymap.of([
      { key: 'ArrowLeft', run: sideStep(false) },
      { key: 'ArrowRight', run: sideStep(true) },
      { key: 'Shift-ArrowLeft', run: extendSide(false) },
      { key: 'Shift-ArrowRight', run: extendSide(true) },
    ]),
  )
}
