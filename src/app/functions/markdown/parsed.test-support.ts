/**
 * For tests: an editor state whose syntax tree is parsed to the end of its text.
 *
 * The parser works within a time budget when a state is made or changed, so on a loaded machine
 * even a short text may come out half parsed. `ensureSyntaxTree` finishes the parse in the
 * state's parse context, but `syntaxTree` of that same state keeps answering the tree it was
 * made with; only the state after the next transaction holds the finished tree, as a view's
 * parse worker leaves it.
 */
import type { EditorState } from '@codemirror/state'
import { vi } from 'vitest'
import { fullyParsed } from './dialect'

/** `state` with its syntax tree finished and in the state; throws when the parse does not finish. */
export function parsed(state: EditorState): EditorState {
  const next = fullyParsed(state, { wait: 20000 })
  if (!next) throw new Error('the parse did not finish')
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
