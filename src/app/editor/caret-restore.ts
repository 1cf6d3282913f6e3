/**
 * The caret redraw: after indenting, heading and list changes, and after a view switch, the
 * browser sometimes leaves its caret drawn at the old place.
 */
import type { Extension } from '@codemirror/state'
import { EditorView } from '@codemirror/view'

/** Steps the selection one character within the caret's line and back, or on an empty line collapses the browser's selection again. */
function redrawCaretNow(view: EditorView): void {
  view.focus()
  const selection = view.state.selection
  const head = selection.main.head
  const line = view.state.doc.lineAt(head)
  if (line.length > 0) {
    const step = head < line.to ? head + 1 : head - 1
    view.dispatch({ selection: { anchor: step }, filter: false })
    view.dispatch({ selection, filter: false })
  } else if (selection.main.empty && selection.ranges.length === 1) {
    // Collapsing the browser's selection would drop a selection that reaches beyond this line.
    const browser = view.dom.ownerDocument.getSelection()
    if (browser?.focusNode) browser.collapse(browser.focusNode, browser.focusOffset)
  }
}

/**
 * Redraws the browser's caret at the editor's caret: after two frames the view is focused and
 * the caret steps one character within its line and back (on an empty line the browser's
 * selection is collapsed again at its place).
 */
export function redrawCaret(view: EditorView, done: () => void = () => {}): void {
  requestAnimationFrame(() => requestAnimationFrame(() => {
    redrawCaretNow(view)
    done()
  }))
}

const redrawnEvents = ['input.indent', 'format.heading', 'format.list']

/** The caret redraw after indenting, heading and list changes. */
export function caretRestore(): Extension {
  return EditorView.updateListener.of((update) => {
    if (!update.transactions.some((tr) => redrawnEvents.some((event) => tr.isUserEvent(event)))) return
    const { view, state } = update
    // Once the user has typed or moved on, the browser has drawn its caret anew and the step would only disturb pending marks.
    requestAnimationFrame(() => requestAnimationFrame(() => {
      if (view.state === state) redrawCaretNow(view)
    }))
  })
}
