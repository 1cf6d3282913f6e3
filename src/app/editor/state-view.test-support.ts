/** For tests: a stand-in for an editor view over a state, fully parsed after every change. */
import type { EditorState, TransactionSpec } from '@codemirror/state'
import type { EditorView } from '@codemirror/view'
import { parsed } from '@/app/functions/markdown/parsed.test-support'
import { createEditorState } from './state'

/** A view over the text, its caret at the first "|" (at the start without one). */
export function stateView(marked: string): EditorView {
  const caret = Math.max(0, marked.indexOf('|'))
  let state: EditorState = parsed(createEditorState(marked.replace('|', '')).update({ selection: { anchor: caret } }).state)
  const view = {
    get state() {
      return state
    },
    dispatch(spec: TransactionSpec) {
      state = parsed(state.update(spec).state)
    },
  }
  return view as unknown as EditorView
}
