/** For tests: a stand-in for an editor view over a state, fully parsed after every change. */
import { ensureSyntaxTree } from '@codemirror/language'
import type { EditorState, TransactionSpec } from '@codemirror/state'
import type { EditorView } from '@codemirror/view'
import { createEditorState } from './state'

/** A view over the text, its caret at the first "|" (at the start without one). */
export function stateView(marked: string): EditorView {
  const caret = Math.max(0, marked.indexOf('|'))
  let state: EditorState = createEditorState(marked.replace('|', ''))
  state = state.update({ selection: { anchor: caret } }).state
  ensureSyntaxTree(state, state.doc.length, 5000)
  const view = {
    get state() {
      return state
    },
    dispatch(spec: TransactionSpec) {
      state = state.update(spec).state
      ensureSyntaxTree(state, state.doc.length, 5000)
    },
  }
  return view as unknown as EditorView
}
