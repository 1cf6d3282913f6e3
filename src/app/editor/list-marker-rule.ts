/**
 * The rule that Enter and Backspace share right after a list marker: an empty top-level item
 * ends the list; Backspace turns any other item into plain text.
 */
import { EditorSelection, type EditorState, type Line } from '@codemirror/state'
import type { SyntaxNode } from '@lezer/common'
import { isBlankLine, itemMarkerEnd, quotePrefixLength } from '@/app/functions/markdown/lines'
import { isNestedItem, itemStartingOn, type Rule } from './block-context'

/**
 * The changes that take the list marks off an item's first line: the marker, its blanks and task
 * box go (leading blanks stay), and the item's later lines lose as many leading blanks.
 */
export function removeItemMarks(state: EditorState, line: Line, item: SyntaxNode): { from: number; to: number }[] {
  const quote = quotePrefixLength(line.text)
  const rest = line.text.slice(quote)
  const lead = rest.length - rest.trimStart().length
  const end = itemMarkerEnd(rest)
  const removed = end - lead
  const changes = [{ from: line.from + quote + lead, to: line.from + quote + end }]
  const last = state.doc.lineAt(item.to).number
  for (let n = line.number + 1; n <= last; n++) {
    const later = state.doc.line(n)
    const laterQuote = quotePrefixLength(later.text)
    const blanks = /^[ \t]*/.exec(later.text.slice(laterQuote))![0].length
    if (isBlankLine(later.text)) continue
    const cut = Math.min(blanks, removed)
    if (cut > 0) changes.push({ from: later.from + laterQuote, to: later.from + laterQuote + cut })
  }
  return changes
}

/** The Enter (`enter`) or Backspace (`backspace`) rule after a list item's marker. */
export function listMarkerRule(key: 'enter' | 'backspace'): Rule {
  return (target) => {
    const { state, dispatch } = target
    const range = state.selection.main
    if (state.selection.ranges.length !== 1 || !range.empty) return false
    const line = state.doc.lineAt(range.head)
    const item = itemStartingOn(state, line)
    if (!item) return false
    const quote = quotePrefixLength(line.text)
    const markerEnd = itemMarkerEnd(line.text.slice(quote))
    if (markerEnd < 0) return false
    const e = line.from + quote + markerEnd
    if (key === 'backspace' && range.head > e && isBlankLine(state.sliceDoc(e, range.head))) {
      dispatch(state.update({ changes: { from: range.head - 1, to: range.head }, userEvent: 'delete.backward', scrollIntoView: true }))
      return true
    }
    if (range.head !== e) return false
    const isEmpty = isBlankLine(line.text.slice(quote + markerEnd)) && state.doc.lineAt(item.to).number === line.number
    const isNested = isNestedItem(item)
    if (key === 'enter' && (!isEmpty || isNested)) return false
    if (!isEmpty || isNested) {
      const changes = state.changes(removeItemMarks(state, line, item))
      dispatch(state.update({ changes, selection: state.selection.map(changes), userEvent: 'input', scrollIntoView: true }))
      return true
    }
    const before = line.number > 1 && !isBlankLine(state.doc.line(line.number - 1).text)
    const after = line.number < state.doc.lines && !isBlankLine(state.doc.line(line.number + 1).text)
    const insert = before ? '\n' : ''
    const changes = [{ from: line.from, to: line.to, insert }]
    if (after) changes.push({ from: line.to, to: line.to, insert: '\n' })
    dispatch(state.update({ changes, selection: EditorSelection.cursor(line.from + insert.length), userEvent: 'input', scrollIntoView: true }))
    return true
  }
}
