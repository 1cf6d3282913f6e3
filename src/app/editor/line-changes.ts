/** Dispatching the line commands' changes, with the ordered lists they touch renumbered. */
import { ensureSyntaxTree } from '@codemirror/language'
import type { ChangeSpec, EditorState, Transaction } from '@codemirror/state'
import { renumberLists } from './block-structure'

/**
 * Dispatches line changes as one transaction with the selection mapped past insertions. With
 * `isRenumbered` the ordered lists touching the changed range are renumbered in the same step.
 */
export function dispatchLineChanges(
  view: { state: EditorState; dispatch(tr: Transaction): void },
  changes: ChangeSpec[],
  userEvent: string,
  { isRenumbered = false }: { isRenumbered?: boolean } = {},
): boolean {
  const { state } = view
  const set = state.changes(changes)
  if (set.empty) return true
  const spec = { changes: set, selection: state.selection.map(set, 1), scrollIntoView: true, userEvent }
  if (!isRenumbered) {
    view.dispatch(state.update(spec))
    return true
  }
  let from = Infinity
  let to = -Infinity
  set.iterChangedRanges((_a, _b, fromB, toB) => {
    from = Math.min(from, fromB)
    to = Math.max(to, toB)
  })
  const next = state.update(spec).state
  ensureSyntaxTree(next, Math.min(next.doc.length, to + 1), 1000)
  const renumber = renumberLists(next, from, to)
  view.dispatch(renumber.length ? state.update(spec, { changes: renumber, sequential: true }) : state.update(spec))
  return true
}
