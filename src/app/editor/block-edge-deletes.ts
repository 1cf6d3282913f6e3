/**
 * A deletion from a caret (a word with Ctrl+Delete or Ctrl+Backspace) beside a table or a rule
 * never joins the text around onto the table's first or last row or onto the rule's dashes: the
 * table would take in the paragraph and the rule would turn into literal dashes. Such a deletion
 * is swallowed; the plain keys step into the table or select it or the rule there instead.
 */
import { syntaxTree } from '@codemirror/language'
import { EditorState, type Extension, type Transaction } from '@codemirror/state'

/**
 * The one stretch a deletion from a single caret removes (Backspace or Delete, also by words), or
 * null for any other transaction: a selection, several carets, more changes or inserted text.
 */
export function caretDeletion(tr: Transaction): { from: number; to: number } | null {
  if (!tr.docChanged || !(tr.isUserEvent('delete.backward') || tr.isUserEvent('delete.forward'))) return null
  const { ranges } = tr.startState.selection
  if (ranges.length !== 1 || !ranges[0].empty) return null
  let found: { from: number; to: number } | null = null
  let count = 0
  tr.changes.iterChanges((fromA, toA, _fromB, _toB, inserted) => {
    count++
    if (inserted.length === 0 && toA > fromA) found = { from: fromA, to: toA }
  })
  return count === 1 ? (found as { from: number; to: number } | null) : null
}

/** The filter of the text view that keeps tables and rules whole against caret deletions. */
export function blockEdgeDeleteGuard(): Extension {
  return EditorState.transactionFilter.of((tr) => {
    const deleted = caretDeletion(tr)
    if (!deleted) return tr
    const { doc } = tr.startState
    let isJoining = false
    syntaxTree(tr.startState).iterate({
      from: Math.max(0, deleted.from - 1),
      to: Math.min(doc.length, deleted.to + 1),
      enter: (node) => {
        if (isJoining) return false
        if (node.name !== 'Table' && node.name !== 'HorizontalRule') return undefined
        const first = doc.lineAt(node.from).from
        const last = doc.lineAt(node.to).to
        if (deleted.from <= first && deleted.to >= last) return false
        // The block's first line must still start a line and its last line still end one.
        const start = tr.changes.mapPos(first, 1)
        const end = tr.changes.mapPos(last, -1)
        isJoining = (deleted.from < first && tr.newDoc.lineAt(start).from !== start) || (deleted.to > last && tr.newDoc.lineAt(end).to !== end)
        return false
      },
    })
    return isJoining ? [] : tr
  })
}
