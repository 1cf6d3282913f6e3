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
import { clonePlain, type SettingsRecord } from '@/config/document/schema'
import { blockAt, blockSettingsChange } from './block-settings'
import { rangeText } from './clipboard'
import { cellCaret, isWholeRow, tableAt, tableCellAt, tableRange, tablesIn, type TableModel } from './table-model'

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
    const { start } = cellCaret(cell)
    // Blanks typed after the cell's text, up to the caret, are the cell's to delete too.
    const end = Math.max(cellCaret(cell).end, Math.min(selection.main.head, cell.to - 1))
    const from = Math.max(change.from, start)
    const to = Math.min(change.to, end)
    if (from === change.from && to === change.to) return tr
    if (from >= to) return []
    return { changes: { from, to }, selection: EditorSelection.cursor(from), userEvent: tr.annotation(Transaction.userEvent) ?? undefined, scrollIntoView: true }
  })
}


/**
 * Text typed after blanks that follow a cell's text goes where the caret stands. The blanks after
 * a cell's text are hidden, so the page puts the typed text behind all of them, which would put
 * the cell's own padding blank into the text ("a  b" for "a b").
 */
export function tableTypedAtCaret(): Extension {
  return EditorState.transactionFilter.of((tr) => {
    if (!tr.docChanged || !tr.isUserEvent('input.type') || tr.isUserEvent('input.type.compose')) return tr
    const { selection } = tr.startState
    if (selection.ranges.length !== 1 || !selection.main.empty) return tr
    const caret = selection.main.head
    const change = onlyChange(tr)
    if (!change || change.from !== change.to || change.from === caret || change.insert === '') return tr
    const model = tableAt(tr.startState, caret)
    const at = model && tableCellAt(model, caret)
    const cell = at && model.rows[at.row].cells[at.column]
    if (!cell || cell.text === '' || caret <= cellCaret(cell).end || caret > cell.to || change.from < cellCaret(cell).end || change.from > cell.to) return tr
    if (tr.startState.sliceDoc(Math.min(caret, change.from), Math.max(caret, change.from)).trim() !== '') return tr
    return {
      changes: { from: caret, insert: change.insert },
      selection: EditorSelection.cursor(caret + change.insert.length),
      userEvent: tr.annotation(Transaction.userEvent) ?? undefined,
      scrollIntoView: true,
    }
  })
}

/** A "|" typed into a cell is written escaped: bare, it would split the cell in two. */
export function tableTypedPipes(): Extension {
  return EditorState.transactionFilter.of((tr) => {
    if (!tr.docChanged || !tr.isUserEvent('input.type') || tr.isUserEvent('input.type.compose')) return tr
    const { selection } = tr.startState
    if (selection.ranges.length !== 1 || !selection.main.empty) return tr
    const change = onlyChange(tr)
    if (!change || change.from !== change.to || !change.insert.includes('|')) return tr
    const model = tableAt(tr.startState, change.from)
    const at = model && tableCellAt(model, change.from)
    const cell = at && model.rows[at.row].cells[at.column]
    if (!cell || change.from < cell.from || change.from > cell.to) return tr
    const insert = cellPasteText(change.insert)
    if (insert === change.insert) return tr
    return {
      changes: { from: change.from, insert },
      selection: EditorSelection.cursor(change.from + insert.length),
      userEvent: tr.annotation(Transaction.userEvent) ?? undefined,
      scrollIntoView: true,
    }
  })
}

/** What is left of a table when a range is replaced in it. */
interface Replaced {
  /** The table's new text, with the paragraph of the text before or after it when it went there. */
  insert: string
  /** The caret's offset in `insert`, or null when no kept row holds it. */
  caret: number | null
  /** For each kept row, its index among the old rows (rows after a split are left out). */
  kept: number[]
}

/** A stretch of a cell's text kept by an edit, with the marks it cuts made whole. */
function keptText(state: EditorState, from: number, to: number): string {
  if (to <= from) return ''
  const raw = state.doc.sliceString(from, to)
  const completed = rangeText(state, from, to)
  if (completed.trim() === raw.trim()) return raw
  return /^\s*/.exec(raw)![0] + completed.trim() + /\s*$/.exec(raw)![0]
}

/**
 * A table with [from, to] replaced by `text`: whole rows go, the other rows lose the covered part
 * of each cell's text, and the text goes into the cell at `from` — or becomes a paragraph when
 * `from` is on a row that goes: before the table, after it, or between the two tables it splits
 * into. Null when every row goes.
 */
function replaceInTable(state: EditorState, model: TableModel, from: number, to: number, text: string): Replaced | null {
  const whole = model.rows.map((row) => isWholeRow(row, from, to))
  if (whole.every(Boolean)) return null
  const isFromIn = from >= model.from && from <= model.to
  const fromRow = isFromIn ? model.rows.findIndex((row) => from >= row.line.from && from <= row.line.to) : -1
  const intoCell = fromRow >= 0 && !whole[fromRow]
  const asParagraph = isFromIn && !intoCell && text !== ''
  // The run of whole rows from `from` on (from the delimiter row: the body rows, maybe none).
  let runStart = -1
  let runEnd = -1
  if (asParagraph) {
    runStart = fromRow >= 0 ? fromRow : model.headers
    runEnd = runStart - 1
    while (runEnd + 1 < model.rows.length && whole[runEnd + 1]) runEnd++
  }
  const last = model.rows.length - 1
  const isSplitting = asParagraph && runStart > 0 && runEnd < last
  const lines: string[] = []
  let length = 0
  let caret: number | null = null
  const kept: number[] = []
  let isSplit = false
  const push = (line: string) => {
    lines.push(line)
    length += line.length + 1
  }
  const delimiter = model.delimiter?.text ?? null
  let isDelimiterWritten = delimiter === null
  const writeDelimiter = () => {
    if (isDelimiterWritten) return
    push(delimiter!)
    isDelimiterWritten = true
  }
  model.rows.forEach((row, index) => {
    if (index === model.headers) writeDelimiter()
    if (isSplitting && index === runStart) {
      // The paragraph splits the table; the rows after it form a table without header.
      push('')
      caret = length + text.length
      push(text)
      push('')
      push(delimiter ?? '')
      isSplit = true
    }
    if (whole[index]) return
    const line = row.line
    let written = line.text
    if (line.to >= from && line.from <= to) {
      written = ''
      let at = line.from
      row.cells.forEach((cell) => {
        const textFrom = cell.text === '' ? cellCaret(cell).start : cell.textFrom
        const textTo = textFrom + cell.text.length
        const cutFrom = Math.max(from, textFrom)
        const cutTo = Math.min(to, textTo)
        const holdsFrom = intoCell && index === fromRow && from >= cell.from && from <= cell.to
        if (cutFrom > cutTo && !holdsFrom) return
        const a = Math.min(Math.max(cutFrom, textFrom), textTo)
        const b = Math.max(Math.min(cutTo, textTo), a)
        const insert = holdsFrom ? cellPasteText(text) : ''
        written += state.doc.sliceString(at, textFrom) + keptText(state, textFrom, a)
        if (holdsFrom || (caret === null && !intoCell && text === '')) caret = length + written.length + insert.length
        written += insert + keptText(state, b, textTo)
        at = textTo
      })
      written += state.doc.sliceString(at, line.to)
    }
    // A pure deletion that cut no text of this row leaves the caret at the row's start.
    if (caret === null && text === '' && !intoCell && line.to >= from && row.cells.length) caret = length + cellCaret(row.cells[0]).start - line.from
    if (!isSplit) kept.push(index)
    push(written)
  })
  writeDelimiter()
  let insert = lines.join('\n')
  if (asParagraph && runStart === 0) {
    insert = text + '\n\n' + insert
    caret = text.length
  } else if (asParagraph && !isSplitting) {
    caret = insert.length + 2 + text.length
    insert = insert + '\n\n' + text
  }
  return { insert, caret, kept }
}

/** The change that renumbers a table's row looks for the rows it keeps, or null when they stay. */
function rowLooksChange(state: EditorState, model: TableModel, kept: number[]): { from: number; to: number; insert: string } | null {
  if (!model.settings) return null
  const block = blockAt(state, model.from)
  const rows = block?.key === 'table' ? block.settings.row : undefined
  if (!block || typeof rows !== 'object' || rows === null) return null
  const looks = rows as SettingsRecord
  const next: SettingsRecord = {}
  kept.forEach((old, index) => {
    const look = looks[String(old + 1)]
    if (look !== undefined) next[String(index + 1)] = clonePlain(look)
  })
  if (JSON.stringify(next) === JSON.stringify(looks)) return null
  const settings = clonePlain(block.settings)
  if (Object.keys(next).length) settings.row = next
  else delete settings.row
  return blockSettingsChange(state, block, settings) as { from: number; to: number; insert: string } | null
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
  let rest = keptText(state, Math.max(to, block.from), block.to)
  if (block.name.startsWith('ATX')) rest = rest.replace(/^#{1,6}[ \t]+/, '').replace(/[ \t]+#+[ \t]*$/, '')
  rest = rest.replace(/^[ \t]+/, '')
  const replaced = replaceInTable(state, model, from, model.to, text + rest)
  if (!replaced || replaced.caret === null) return null
  const caret = model.from + replaced.caret - cellPasteText(rest).length
  return {
    changes: { from: model.from, to: block.to, insert: replaced.insert },
    selection: EditorSelection.cursor(caret),
    userEvent: tr.annotation(Transaction.userEvent) ?? undefined,
    scrollIntoView: true,
  }
}

/** The tables a range touches without covering them from their first line to their last, in order. */
function tablesCut(state: EditorState, from: number, to: number): TableModel[] {
  return tablesIn(state, from, to).filter((model) => model.to > from && model.from < to && !(from <= model.from && to >= model.to))
}

/** The end of the last non-blank line before a line, or null when there is none. */
function textEndBefore(state: EditorState, lineStart: number): number | null {
  for (let number = state.doc.lineAt(lineStart).number - 1; number >= 1; number--) {
    const line = state.doc.line(number)
    if (line.text.trim() !== '') return line.to
  }
  return null
}

/** The start of the first non-blank line after a position's line, or null when there is none. */
function textStartAfter(state: EditorState, pos: number): number | null {
  for (let number = state.doc.lineAt(pos).number + 1; number <= state.doc.lines; number++) {
    const line = state.doc.line(number)
    if (line.text.trim() !== '') return line.from
  }
  return null
}

/**
 * Replaces the selection [from, to] by `text` where it cuts tables: each table keeps its rows
 * whole, the text before the first table and after the last is replaced or deleted as usual, and
 * the stretch between two tables becomes one empty line.
 */
function replaceAcrossTables(tr: Transaction, tables: TableModel[], from: number, to: number, text: string): TransactionSpec | null {
  const state = tr.startState
  const changes: { from: number; to: number; insert: string }[] = []
  // The caret: a position in the old text and an offset into the text inserted there.
  let caret: { at: number; offset: number } | null = null
  const first = tables[0]
  const last = tables[tables.length - 1]
  const startsBefore = from < first.from
  const endsAfter = to > last.to
  // Where the last kept piece ends: the text before, or a kept table.
  let at: number | null = null
  tables.forEach((model, index) => {
    const start = model.settings?.from ?? model.from
    const isFirst = index === 0
    const isLast = index === tables.length - 1
    const here = isFirst && !startsBefore ? text : ''
    // Whole rows are decided by the whole selection; the text goes only into the table that holds its start.
    const replaced = replaceInTable(state, model, from, to, here)
    if (isFirst && startsBefore) {
      // The text before the table, to its last non-blank line (through the table when it goes), becomes the text.
      const end = replaced ? Math.max(from, textEndBefore(state, start) ?? from) : isLast && endsAfter ? to : model.to
      // Typed text keeps an empty line between it and the table, or the table would read as its paragraph.
      const breaks = replaced && text !== '' ? (state.doc.sliceString(end, start).match(/\n/g) ?? []).length : 2
      changes.push({ from, to: end, insert: text + '\n'.repeat(Math.max(0, 2 - breaks)) })
      caret = { at: from, offset: text.length }
      at = replaced ? end : model.to
      if (!replaced) return
    } else if (at !== null) {
      // Between two tables: one empty line. A table that goes in between is taken with it.
      if (!replaced) {
        if (!isLast) return
        changes.push({ from: at, to: endsAfter ? to : model.to, insert: '\n\n' })
        caret ??= { at, offset: 2 }
        return
      }
      changes.push({ from: at, to: start, insert: '\n\n' })
    }
    if (!replaced) {
      if (here !== '') {
        // Every row went: the text stands alone in the table's place.
        changes.push({ from: start, to: isLast && endsAfter ? to : model.to, insert: here })
        caret = { at: start, offset: here.length }
        at = model.to
        return
      }
      if (isLast && endsAfter) {
        changes.push({ from: start, to, insert: '' })
        caret ??= { at: start, offset: 0 }
        return
      }
      const range = tables.length === 1 ? tableRange(state, model) : { from: start, to: model.to }
      changes.push({ ...range, insert: '' })
      caret ??= { at: range.from, offset: 0 }
      at = model.to
      return
    }
    const looks = isFirst && startsBefore ? null : rowLooksChange(state, model, replaced.kept)
    if (looks) changes.push(looks)
    changes.push({ from: model.from, to: model.to, insert: replaced.insert })
    if (replaced.caret !== null && (caret === null || here !== '')) caret = { at: model.from, offset: replaced.caret }
    at = model.to
    if (isLast && endsAfter) {
      const after = textStartAfter(state, model.to)
      if (after !== null && after < to) changes.push({ from: after, to, insert: '' })
      caret ??= { at: model.to, offset: 0 }
    }
  })
  if (!caret) return null
  const set = state.changes(changes)
  const { at: caretAt, offset } = caret as { at: number; offset: number }
  return {
    changes: set,
    selection: EditorSelection.cursor(set.mapPos(caretAt, -1) + offset),
    userEvent: tr.annotation(Transaction.userEvent) ?? undefined,
    scrollIntoView: true,
  }
}

/** Typing, pasting or deleting over a selection that cuts tables rewrites those tables. */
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
    const starting = tableAt(state, from)
    const isInStarting = !!starting && from >= starting.from && from <= starting.to
    if (isInStarting && to > starting.to) {
      const joined = joinFollowingBlock(tr, starting, change.insert)
      if (joined) return joined
    }
    if (isInStarting && to <= starting.to) {
      const at = tableCellAt(starting, from)
      const cell = at && starting.rows[at.row].cells[at.column]
      if (cell && from >= cell.from && to <= cell.to) return tr
    }
    const tables = tablesCut(state, from, to)
    if (tables.length === 0) return tr
    return replaceAcrossTables(tr, tables, from, to, change.insert) ?? tr
  })
}
