/**
 * The filters that keep edits inside table cells: Backspace and Delete stop at a cell's text,
 * and typing, pasting or deleting over a selection across cells rewrites the table cell by cell
 * instead of leaving rows with missing pipes.
 */
import { syntaxTree } from '@codemirror/language'
import { EditorSelection, EditorState, Transaction, type Extension, type TransactionSpec } from '@codemirror/state'
import type { SyntaxNode } from '@lezer/common'
import { lineTextStart } from '@/app/functions/markdown/lines'
import { cellPasteText } from '@/app/functions/markdown/table-grid'
import { cellCaret, isWholeRow, tableAt, tableCellAt, type TableModel } from './table-model'

/** The one change of a transaction, or null when it has several. */
function onlyChange(tr: Transaction): { from: number; to: number; insert: string } | null {
  let found: { from: number; to: number; insert: string } | null = null
  let count = 0
  tr.changes.iterChanges((from, to, _fromB, _toB, inserted) => {
    count++
    found = { from, to, insert: inserted.toString() }
  })
  return count === 1 ? found : null
}

/** Backspace and Delete from a caret in a cell never reach past the cell's text. */
export function tableDeleteClip(): Extension {
  return EditorState.transactionFilter.of((tr) => {
    if (!tr.docChanged || !(tr.isUserEvent('delete.backward') || tr.isUserEvent('delete.forward'))) return tr
    const { selection } = tr.startState
    if (selection.ranges.length !== 1 || !selection.main.empty) return tr
    const change = onlyChange(tr)
    if (!change || change.insert !== '') return tr
    const model = tableAt(tr.startState, selection.main.head)
    const at = model && tableCellAt(model, selection.main.head)
    const cell = at && model.rows[at.row].cells[at.column]
    if (!cell || selection.main.head < cell.from || selection.main.head > cell.to) return tr
    const { start, end } = cellCaret(cell)
    const from = Math.max(change.from, start)
    const to = Math.min(change.to, end)
    if (from === change.from && to === change.to) return tr
    if (from >= to) return []
    return { changes: { from, to }, selection: EditorSelection.cursor(from), userEvent: tr.annotation(Transaction.userEvent) ?? undefined, scrollIntoView: true }
  })
}

/**
 * The text of a table with [from, to] replaced by `text`: whole rows go, the other rows lose the
 * covered part of each cell's text, and the text goes into the cell at `from`. Null when that
 * cell is on a row that goes (the caller leaves such edits alone).
 */
function replaceInTable(state: EditorState, model: TableModel, from: number, to: number, text: string): { insert: string; caret: number } | null {
  const { doc } = state
  const first = doc.lineAt(model.from).number
  const last = doc.lineAt(model.to).number
  const lines: string[] = []
  let caret = -1
  let length = 0
  for (let number = first; number <= last; number++) {
    const line = doc.line(number)
    const row = model.rows.find((each) => each.line.from === line.from)
    if (row && isWholeRow(row, from, to)) continue
    let written = line.text
    if (row && line.to >= from && line.from <= to) {
      // Rewritten from the end so that earlier positions hold.
      let out = line.text
      for (let index = row.cells.length - 1; index >= 0; index--) {
        const cell = row.cells[index]
        const textFrom = cell.text === '' ? cellCaret(cell).start : cell.textFrom
        const textTo = textFrom + cell.text.length
        const cutFrom = Math.max(from, textFrom)
        const cutTo = Math.min(to, textTo)
        const holdsFrom = from >= cell.from && from <= cell.to
        if (cutFrom > cutTo && !holdsFrom) continue
        const a = Math.max(cutFrom, textFrom) - line.from
        const b = Math.max(Math.min(cutTo, textTo), cutFrom) - line.from
        const insert = holdsFrom ? cellPasteText(text) : ''
        out = out.slice(0, a) + insert + out.slice(b)
        if (holdsFrom) caret = length + a + insert.length
      }
      written = out
    }
    lines.push(written)
    length += written.length + 1
  }
  if (caret < 0 && text !== '') return null
  return { insert: lines.join('\n'), caret: Math.max(0, caret) }
}

/**
 * A selection from the table's last row into the paragraph or heading right after the table:
 * the typed text and the rest of that block go into the cell, and the block goes.
 */
function joinFollowingBlock(tr: Transaction, model: TableModel, text: string): TransactionSpec | null {
  const state = tr.startState
  const { doc } = state
  const { from, to } = state.selection.main
  const lastRow = model.rows[model.rows.length - 1]
  if (!lastRow || from < lastRow.line.from || isWholeRow(lastRow, from, to)) return null
  let number = doc.lineAt(model.to).number + 1
  while (number <= doc.lines && doc.line(number).text.trim() === '') number++
  if (number > doc.lines) return null
  const line = doc.line(number)
  let block: SyntaxNode | null = syntaxTree(state).resolveInner(line.from + lineTextStart(line.text), 1)
  while (block && !/^(?:Paragraph|ATXHeading[1-6])$/.test(block.name)) block = block.parent
  if (!block || doc.lineAt(block.from).number !== number || to < block.from || to > block.to) return null
  let rest = doc.sliceString(Math.max(to, block.from), block.to)
  if (block.name.startsWith('ATX')) rest = rest.replace(/^#{1,6}[ \t]+/, '').replace(/[ \t]+#+[ \t]*$/, '')
  rest = rest.replace(/^[ \t]+/, '')
  const joined = text + rest
  const replaced = replaceInTable(state, model, from, model.to, joined)
  if (!replaced) return null
  const caret = model.from + replaced.caret - cellPasteText(rest).length
  return {
    changes: { from: model.from, to: block.to, insert: replaced.insert },
    selection: EditorSelection.cursor(caret),
    userEvent: tr.annotation(Transaction.userEvent) ?? undefined,
    scrollIntoView: true,
  }
}

/**
 * A selection from before a table into it: the text before the table up to its last non-blank
 * line is replaced by the typed text, and the table loses the covered rows and cell texts.
 */
function replaceBeforeTable(tr: Transaction, model: TableModel, text: string): TransactionSpec | null {
  const state = tr.startState
  const { doc } = state
  const { from, to } = state.selection.main
  if (model.rows.every((row) => isWholeRow(row, from, to))) return null
  // A selection that starts in another table is left as it is.
  const starting = tableAt(state, from)
  if (starting && from >= starting.from && from <= starting.to) return null
  const replaced = replaceInTable(state, model, model.from, to, '')
  if (!replaced) return null
  let number = doc.lineAt(model.from).number - 1
  while (number >= 1 && doc.line(number).text.trim() === '') number--
  const beforeEnd = number >= 1 ? Math.max(from, doc.line(number).to) : from
  const set = state.changes([
    { from, to: beforeEnd, insert: text },
    { from: model.from, to: model.to, insert: replaced.insert },
  ])
  return {
    changes: set,
    selection: EditorSelection.cursor(from + text.length),
    userEvent: tr.annotation(Transaction.userEvent) ?? undefined,
    scrollIntoView: true,
  }
}

/** Typing, pasting or deleting over a selection within one table rewrites that table. */
export function tableInputFilter(): Extension {
  return EditorState.transactionFilter.of((tr) => {
    if (!tr.docChanged || tr.isUserEvent('input.type.compose')) return tr
    if (!(tr.isUserEvent('input') || tr.isUserEvent('delete'))) return tr
    const { selection } = tr.startState
    if (selection.ranges.length !== 1 || selection.main.empty) return tr
    const change = onlyChange(tr)
    const { from, to } = selection.main
    if (!change || change.from !== from || change.to !== to) return tr
    const state = tr.startState
    const ending = tableAt(state, to)
    if (ending && from < ending.from && to > ending.from && to <= ending.to) return replaceBeforeTable(tr, ending, change.insert) ?? tr
    const model = tableAt(state, from)
    if (!model || from < model.from || from > model.to) return tr
    if (to > model.to) return joinFollowingBlock(tr, model, change.insert) ?? tr
    const at = tableCellAt(model, from)
    const cell = at && model.rows[at.row].cells[at.column]
    if (cell && from >= cell.from && to <= cell.to) return tr
    if (model.rows.every((row) => isWholeRow(row, from, to))) return tr
    const replaced = replaceInTable(state, model, from, to, change.insert)
    if (!replaced) return tr
    return {
      changes: { from: model.from, to: model.to, insert: replaced.insert },
      selection: EditorSelection.cursor(model.from + replaced.caret),
      userEvent: tr.annotation(Transaction.userEvent) ?? undefined,
      scrollIntoView: true,
    }
  })
}
