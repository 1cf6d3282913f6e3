import { EditorSelection, EditorState, Transaction, type TransactionSpec } from '@codemirror/state'
import { describe, expect, it } from 'vitest'
import { formatCommands } from './format-commands'
import { createEditorState } from './state'
import { parsed } from '@/app/functions/markdown/parsed.test-support'

/** A stand-in view over a state that allows several carets. */
function viewWith(text: string, carets: number[]) {
  let state = createEditorState(text, { extensions: EditorState.allowMultipleSelections.of(true) })
  state = state.update({ selection: EditorSelection.create(carets.map((pos) => EditorSelection.cursor(pos))) }).state
  state = parsed(state)
  const view = {
    state,
    dispatch: (spec: Transaction | TransactionSpec) => void (view.state = parsed(spec instanceof Transaction ? spec.state : view.state.update(spec).state)),
  }
  return view
}

describe('inline marks at several carets', () => {
  it.each([
    // On a blank line, "****" would be a rule and "~~~~" a fence taking the rest of the document.
    ['bold', 'a\n\nb\n\nc', [2, 5], 'a\n\nb\n\nc'],
    ['strikethrough', 'a\n\nb\n\nc', [2, 5], 'a\n\nb\n\nc'],
    ['bold', 'a b\n\nc', [2, 4], 'a **b**\n\nc'],
    ['italic', 'x \n\ny ', [2, 6], 'x **\n\ny **'],
  ])('%s at %j', (name, text, carets, expected) => {
    const view = viewWith(text, carets)
    formatCommands[name](view as never)
    expect(view.state.doc.toString()).toBe(expected)
  })
})
