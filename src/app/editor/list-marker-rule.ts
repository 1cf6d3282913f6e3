/**
 * The rule that Enter and Backspace share right after a list marker: an empty top-level item
 * ends the list; Backspace turns any other item into plain text.
 */
import { EditorSelection } from '@codemirror/state'
import { isBlankLine, isQuoteLine, itemMarkerEnd, quotePrefixLength, removeListMarks } from '@/app/functions/markdown/lines'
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
    // In a quote the list ends and the quote goes on: the empty line keeps the quote marks.
    const marks = line.text.slice(0, quote)
    const isQuoted = quote > 0 && isQuoteLine(marks)
    const blankLine = (text: string) => isBlankLine(isQuoted ? text.slice(quotePrefixLength(text)) : text)
    const before = line.number > 1 && !blankLine(state.doc.line(line.number - 1).text)
    const after = line.number < state.doc.lines && !blankLine(state.doc.line(line.number + 1).text)
    const emptyLine = isQuoted ? marks.trimEnd() : ''
    const insert = (before ? emptyLine + '\n' : '') + (isQuoted ? marks : '')
    const changes = [{ from: line.from, to: line.to, insert }]
    if (after) changes.push({ from: line.to, to: line.to, insert: '\n' + emptyLine })
    dispatch(state.update({ changes, selection: EditorSelection.cursor(line.from + insert.length), userEvent: 'input', scrollIntoView: true }))
    return true
  }
}
