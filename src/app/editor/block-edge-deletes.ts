/**
 * A deletion from a caret (a word with Ctrl+Delete or Ctrl+Backspace) beside a table or a rule
 * never joins the text around onto the table's first or last row or onto the rule's dashes: the
 * table would take in the paragraph and the rule would turn into literal dashes. Such a deletion
 * is swallowed; the plain keys step into the table or select it or the rule there instead.
 */
import { syntaxTree } from '@codemirror/language'
import { EditorState, type Extension, type Transaction } from '@codemirror/state'

/** The one deleted stretch of a transaction, or null when it changes more or inserts text. */
function onlyDeletion(tr: Transaction): { from: number; to: number } | null {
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
    if (!tr.docChanged || !(tr.isUserEvent('delete.backward') || tr.isUserEvent('delete.forward'))) return tr
    const { selection, doc } = tr.startState
    if (selection.ranges.length !== 1 || !selection.main.empty) return tr
    const deleted = onlyDeletion(tr)
    if (!deleted) return tr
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
