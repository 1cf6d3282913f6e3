/**
 * For tests: an editor state whose syntax tree is parsed to the end of its text.
 *
 * The parser works within a time budget when a state is made or changed, so on a loaded machine
 * even a short text may come out half parsed. `ensureSyntaxTree` finishes the parse in the
 * state's parse context, but `syntaxTree` of that same state keeps answering the tree it was
 * made with; only the state after the next transaction holds the finished tree, as a view's
 * parse worker leaves it.
 */
import { ensureSyntaxTree, syntaxTree } from '@codemirror/language'
import type { EditorState } from '@codemirror/state'
import { vi } from 'vitest'

/** `state` after an empty transaction, its syntax tree finished; throws when the parse does not finish. */
export function parsed(state: EditorState): EditorState {
  if (!ensureSyntaxTree(state, state.doc.length, 20000)) throw new Error('the parse did not finish')
  const next = state.update({}).state
  if (syntaxTree(next).length !== next.doc.length) throw new Error('the finished tree is not in the state')
  return next
}

/**
 * Runs `act` with `Date.now` standing still, so that every parse a transaction starts within its
 * time budget runs to its end, as it does for a short text on an idle machine.
 */
export function withClockStopped<T>(act: () => T): T {
  const now = Date.now()
  const clock = vi.spyOn(Date, 'now').mockReturnValue(now)
  try {
    return act()
  } finally {
    clock.mockRestore()
  }
}
