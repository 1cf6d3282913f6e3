/**
 * The text view's rules around the hidden marks at a line's start (heading marks, quote marks,
 * list marks and task boxes): carets and selections never rest inside them, ArrowLeft and
 * Shift+ArrowLeft step over them to the text above, deleting an escaped character takes its
 * hidden backslash along, and joining two lines drops the lower line's marks.
 */
import { syntaxTree } from '@codemirror/language'
import { EditorSelection, EditorState, Prec, type Extension, type SelectionRange, type Transaction } from '@codemirror/state'
import { keymap, type Command } from '@codemirror/view'
import type { SyntaxNode } from '@lezer/common'
import { continuationIndent, inCodeLike, lineContentStart, looksLikeListMarker } from '@/app/functions/markdown/lines'
import { isEmptyParagraphLine } from './blank-lines'
import { isBlockSettingsLine } from './block-settings'
import { isLooseComment } from './loose-comments'
import { cellCaret, tableAt, tableCellAt } from './table-model'

/** The caret position when the selection is one empty range, else null. */
export function singleCaret(state: EditorState): number | null {
  const { ranges, main } = state.selection
  return ranges.length === 1 && main.empty ? main.head : null
}

/** The innermost node of one of `names` that holds `pos`, or null. */
function enclosing(state: EditorState, pos: number, names: RegExp): SyntaxNode | null {
  for (const side of [1, -1] as const) {
    for (let node: SyntaxNode | null = syntaxTree(state).resolve(pos, side); node; node = node.parent) {
      if (names.test(node.name) && node.from <= pos && pos <= node.to) return node
    }
  }
  return null
}

/** Whether a line is left out when stepping up to the text above: blank, a loose comment or a block settings line. */
function isSkippedLine(state: EditorState, number: number): boolean {
  const line = state.doc.line(number)
  if (line.text.trim() === '') return !isEmptyParagraphLine(state, number)
  const comment = enclosing(state, line.from, /^CommentBlock$/)
  if (comment && isLooseComment(state, comment)) return true
  return /^[ \t]*<!--/.test(line.text) && isBlockSettingsLine(state, line)
}

/** Whether a line is drawn folded away under the line above: a code fence, a table's delimiter row or a setext underline. */
function isFoldedLine(state: EditorState, number: number): boolean {
  const line = state.doc.line(number)
  const node = enclosing(state, line.from + Math.max(0, line.text.search(/\S/)), /^(?:CodeMark|TableDelimiter|HeaderMark)$/)
  if (node?.name === 'TableDelimiter') return node.parent?.name === 'Table'
  if (node?.name === 'CodeMark') return node.parent?.name === 'FencedCode'
  return node?.name === 'HeaderMark' && /^SetextHeading/.test(node.parent?.name ?? '')
}

/**
 * The end of the visible line above line `number`: blank lines (except empty paragraphs), loose
 * comments and block settings lines are skipped (never past line 1), and a code fence, delimiter
 * row or setext underline reached gives way to the line above it.
 */
export function previousVisibleEnd(state: EditorState, number: number): number {
  let at = Math.max(1, number - 1)
  while (at > 1 && isSkippedLine(state, at)) at--
  if (at > 1 && isFoldedLine(state, at)) at--
  return state.doc.line(at).to
}

const shownNumber = /^((?:[ \t]*>[ \t]?)*[ \t]*)\d/

/**
 * Where the hidden part of a line's marks ends: the text start, except that an ordered list's
 * number stays shown in the text view and may be edited, so its marks end before the number.
 */
function hiddenMarksEnd(state: EditorState, pos: number): number {
  const line = state.doc.lineAt(pos)
  const start = lineContentStart(state, pos)
  const number = start > line.from ? shownNumber.exec(line.text) : null
  return number ? line.from + number[1].length : start
}

/** Where a caret may stand first on its line: after its hidden marks, or after a list item's continuation indent. */
function caretStart(state: EditorState, pos: number): number {
  const line = state.doc.lineAt(pos)
  const start = hiddenMarksEnd(state, pos)
  if (start > line.from) return start
  const indent = continuationIndent(state, line.number)
  return indent > 0 && indent < line.length && !inCodeLike(state, line.from) ? line.from + indent : line.from
}

/** Whether a line is a list item's first line (its marks run from the line start). */
function isListLine(state: EditorState, pos: number): boolean {
  const line = state.doc.lineAt(pos)
  return lineContentStart(state, pos) > line.from && looksLikeListMarker(line.text)
}

/** The range after the line-mark rules, or the same range. */
function settledRange(state: EditorState, range: SelectionRange, isCaretsOnly: boolean): SelectionRange {
  const line = state.doc.lineAt(range.head)
  if (isCaretsOnly) {
    const start = caretStart(state, range.head)
    return range.head < start ? EditorSelection.cursor(start, range.assoc) : range
  }
  if (range.empty) return range
  const start = hiddenMarksEnd(state, range.head)
  if (start <= line.from) return range
  if (range.anchor >= line.from && range.anchor <= line.to && range.to <= start) return EditorSelection.cursor(start)
  if (range.head < start && range.anchor >= start) return EditorSelection.range(range.anchor, start)
  return range
}

/**
 * Carets and selections off the hidden line marks: a caret inside them (or inside a
 * continuation indent) goes to their end; a selection that ends inside them either collapses to
 * the text's start or has its head moved there.
 */
const selectionFilter = EditorState.transactionFilter.of((tr) => {
  if (!tr.selection && !tr.docChanged) return tr
  if (tr.isUserEvent('select.lineMark')) return tr
  const state = tr.state
  const selection = state.selection
  const isCaretsOnly = selection.ranges.every((range) => range.empty)
  if (!isCaretsOnly && !tr.selection) return tr
  let isChanged = false
  const ranges = selection.ranges.map((range) => {
    const settled = settledRange(state, range, isCaretsOnly)
    if (settled !== range) isChanged = true
    return settled
  })
  if (!isChanged) return tr
  return [tr, { selection: EditorSelection.create(ranges, selection.mainIndex), sequential: true }]
})

/** Deleting the character of an escape ("\*") deletes its hidden backslash with it. */
const escapeDeletion = EditorState.transactionFilter.of((tr) => {
  if (!tr.docChanged || !tr.isUserEvent('delete')) return tr
  const start = tr.startState
  const backslashes: number[] = []
  tr.changes.iterChangedRanges((fromA, toA) => {
    if (toA <= fromA || fromA < 1) return
    const escape = enclosing(start, fromA, /^Escape$/)
    if (escape && escape.from === fromA - 1 && toA >= escape.to && start.sliceDoc(fromA - 1, fromA) === '\\') backslashes.push(fromA - 1)
  })
  if (backslashes.length === 0) return tr
  const changes = backslashes.map((pos) => ({ from: tr.changes.mapPos(pos, -1), to: tr.changes.mapPos(pos + 1, -1) }))
  return [tr, { changes, sequential: true }]
})

/**
 * The stretch whose removal joins two lines: the single selection, or for a forward deletion
 * from a caret (a word deleted over blank lines) the one deleted stretch that starts there.
 */
function joinedStretch(tr: Transaction): { from: number; to: number } | null {
  const { ranges, main } = tr.startState.selection
  if (ranges.length !== 1) return null
  if (!main.empty) return main
  if (!tr.isUserEvent('delete.forward')) return null
  let stretch: { from: number; to: number } | null = null
  let count = 0
  tr.changes.iterChanges((fromA, toA, _fromB, _toB, inserted) => {
    count++
    if (fromA === main.head && toA > fromA && inserted.length === 0) stretch = { from: fromA, to: toA }
  })
  return count === 1 ? stretch : null
}

/**
 * Typing or deleting over a selection from a line's text to the very start of a later marked
 * line drops the later line's marks, so the two lines join without stray marks; so does deleting
 * forward from a caret to such a line's start.
 */
const joinDeletion = EditorState.transactionFilter.of((tr) => {
  if (!tr.docChanged || tr.isUserEvent('input.type.compose')) return tr
  if (!tr.isUserEvent('input') && !tr.isUserEvent('delete')) return tr
  const start = tr.startState
  const joined = joinedStretch(tr)
  if (!joined) return tr
  const first = start.doc.lineAt(joined.from)
  const last = start.doc.lineAt(joined.to)
  if (last.number === first.number || joined.to !== last.from || joined.from < lineContentStart(start, joined.from)) return tr
  const marksEnd = lineContentStart(start, last.from)
  if (marksEnd <= last.from) return tr
  let isCovered = false
  tr.changes.iterChangedRanges((fromA, toA) => {
    if (fromA <= joined.from && toA >= joined.to) isCovered = true
  })
  if (!isCovered) return tr
  return [tr, { changes: { from: tr.changes.mapPos(last.from, 1), to: tr.changes.mapPos(marksEnd, 1) }, sequential: true }]
})

/** ArrowLeft at the start of a marked line's text: to the end of the visible line above. */
export const stepLeft: Command = (view) => {
  const { state } = view
  const caret = singleCaret(state)
  if (caret === null) return false
  const line = state.doc.lineAt(caret)
  if (line.number === 1 || caret === line.from || caret !== caretStart(state, caret)) return false
  view.dispatch({ selection: EditorSelection.cursor(previousVisibleEnd(state, line.number)), userEvent: 'select', scrollIntoView: true })
  return true
}

/** Whether `pos` lies in a fenced or indented code block or a table. */
const inCodeOrTable = (state: EditorState, pos: number) => enclosing(state, pos, /^(?:FencedCode|CodeBlock|Table)$/) !== null

/** Shift+ArrowLeft at the start of a marked line's text: over a list mark, or on to the text above. */
export const selectLeft: Command = (view) => {
  const { state } = view
  if (state.selection.ranges.length !== 1) return false
  const range = state.selection.main
  const line = state.doc.lineAt(range.head)
  const contentStart = lineContentStart(state, range.head)
  const isList = isListLine(state, range.head)
  const dispatch = (anchor: number, head: number, userEvent: string) => {
    view.dispatch({ selection: EditorSelection.range(anchor, head), userEvent, scrollIntoView: true })
    return true
  }
  if (isList && range.head === contentStart && range.anchor >= contentStart) return dispatch(range.anchor, line.from, 'select.lineMark')
  const markStart = isList ? line.from : contentStart
  if (range.head !== markStart && range.head !== line.from) return false
  if (line.number === 1) return range.head === markStart
  const place = previousVisibleEnd(state, line.number)
  const isBoxed = inCodeOrTable(state, place)
  if (range.head !== markStart && (state.doc.lineAt(place).number === line.number - 1 || !isBoxed)) return false
  const anchor = isBoxed && (range.empty || range.anchor === contentStart) ? line.from : range.anchor
  let head = place
  const table = isBoxed ? tableAt(state, place) : null
  if (table) {
    const isHeading = /^ATXHeading/.test(enclosing(state, line.from, /^ATXHeading[1-6]$/)?.name ?? '')
    const at = tableCellAt(table, place)
    const cell = at && table.rows[at.row].cells[at.column]
    head = range.head === markStart && !isHeading ? table.from : cell ? cellCaret(cell).end : place
  }
  return dispatch(anchor, head, 'select')
}

/** The step-left and select-left keys with the caret, range, escape and join filters. */
export function lineMarkKeys(): Extension {
  return [
    Prec.high(
      keymap.of([
        { key: 'ArrowLeft', run: stepLeft, shift: selectLeft },
        { key: 'Mod-ArrowLeft', mac: 'Alt-ArrowLeft', run: stepLeft, shift: selectLeft },
      ]),
    ),
    selectionFilter,
    escapeDeletion,
    joinDeletion,
  ]
}
