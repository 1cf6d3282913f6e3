/**
 * The rule that Enter and Backspace share right after a list marker: an empty top-level item
 * ends the list; Backspace turns any other item into plain text.
 */
import { EditorSelection } from '@codemirror/state'
import { isBlankLine, itemMarkerEnd, quotePrefixLength, removeListMarks } from '@/app/functions/markdown/lines'
import { isNestedItem, itemStartingOn, type Rule } from './block-context'
import { dispatchLineChanges } from './line-changes'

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
      // The items after it count on from the item before, as they do after Enter split one.
      return dispatchLineChanges({ state, dispatch }, removeListMarks(state, [line.number]), 'input', { isRenumbered: true })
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
