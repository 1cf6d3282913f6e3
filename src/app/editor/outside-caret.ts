/**
 * The caret before a block that opens the document and after one that ends it, where no text
 * line exists to hold it: Enter and typing there make a new paragraph outside the block, and
 * Backspace or Delete step into it. Code blocks and tables each build one set of these rules.
 */
import { EditorSelection, EditorState, Transaction, type Extension, type TransactionSpec } from '@codemirror/state'
import type { Command } from '@codemirror/view'

/** Which outside caret the state has, if any. */
export type OutsideSide = 'before' | 'after'

/** What the rules need to know of the block kind. */
export interface OutsideCaretSource {
  /** The side of the outside caret the state has, or null. */
  outsideAt(state: EditorState): OutsideSide | null
  /** The position after the block at the document's end. */
  endOf(state: EditorState): number
  /** The position inside the block next to the outside caret on `side`. */
  insideOf(state: EditorState, side: OutsideSide): number
}

/** The rules for one block kind's outside caret. */
export interface OutsideCaretRules {
  enter: Command
  typed: Extension
  deleteOutside: (forward: boolean) => Command
}

function paragraphOutside(state: EditorState, source: OutsideCaretSource, side: OutsideSide, text: string): TransactionSpec {
  if (side === 'before') return { changes: { from: 0, insert: text + '\n\n' }, selection: EditorSelection.cursor(text.length) }
  const end = source.endOf(state)
  const insert = '\n\n' + text + (end === state.doc.length ? '\n' : '')
  return { changes: { from: end, insert }, selection: EditorSelection.cursor(end + 2 + text.length) }
}

/** Builds the outside-caret rules of one block kind. */
export function outsideCaretRules(source: OutsideCaretSource): OutsideCaretRules {
  const enter: Command = (view) => {
    const side = source.outsideAt(view.state)
    if (!side) return false
    view.dispatch(view.state.update({ ...paragraphOutside(view.state, source, side, ''), userEvent: 'input', scrollIntoView: true }))
    return true
  }
  const typed = EditorState.transactionFilter.of((tr: Transaction) => {
    if (!tr.docChanged || !(tr.isUserEvent('input.type') || tr.isUserEvent('input.paste'))) return tr
    const side = source.outsideAt(tr.startState)
    if (!side) return tr
    const caret = tr.startState.selection.main.head
    let inserted: string | null = null
    let isPlain = true
    tr.changes.iterChanges((fromA, toA, _fromB, _toB, text) => {
      if (inserted !== null || fromA !== caret || toA !== fromA) isPlain = false
      inserted = text.toString()
    })
    if (!isPlain || inserted === null) return tr
    const userEvent = tr.annotation(Transaction.userEvent)
    return { ...paragraphOutside(tr.startState, source, side, inserted), userEvent, scrollIntoView: true }
  })
  const deleteOutside = (forward: boolean): Command => (view) => {
    const side = source.outsideAt(view.state)
    if (!side) return false
    if ((side === 'after' && !forward) || (side === 'before' && forward)) {
      view.dispatch(view.state.update({ selection: EditorSelection.cursor(source.insideOf(view.state, side)), userEvent: 'select', scrollIntoView: true }))
    }
    return true
  }
  return { enter, typed, deleteOutside }
}
