/**
 * Gives the editor the keys typed before it took over, as typing them would: text goes through
 * the editor's input handlers (its typing rules) one character at a time, and Enter, Backspace
 * and Tab through its key bindings, each falling back to its plain effect when no binding
 * takes it.
 */
import { deleteCharBackward } from '@codemirror/commands'
import { EditorView } from '@codemirror/view'
import type { KeptKey } from '@/app/root/opening/kept-keys'

function typeCharacter(view: EditorView, text: string): void {
  const { from, to } = view.state.selection.main
  const insert = () => view.state.update({
    changes: { from, to, insert: text },
    selection: { anchor: from + text.length },
    userEvent: 'input.type',
    scrollIntoView: true,
  })
  if (view.state.facet(EditorView.inputHandler).some((handler) => handler(view, from, to, text, insert))) return
  view.dispatch(insert())
}

function pressKey(view: EditorView, key: 'Enter' | 'Backspace' | 'Tab', shiftKey: boolean): void {
  const event = new KeyboardEvent('keydown', { key, code: key, shiftKey, bubbles: true, cancelable: true })
  view.contentDOM.dispatchEvent(event)
  if (event.defaultPrevented) return
  if (key === 'Backspace') deleteCharBackward(view)
  else view.dispatch({ ...view.state.replaceSelection(key === 'Enter' ? '\n' : '\t'), userEvent: 'input', scrollIntoView: true })
}

/** Types the kept keys at the editor's selection, in order. */
export function typeKeptKeys(view: EditorView, keys: readonly KeptKey[]): void {
  for (const key of keys) {
    if ('text' in key) for (const char of key.text) typeCharacter(view, char)
    else pressKey(view, key.key, key.shiftKey)
  }
}
