/**
 * The drawn caret: where the browser cannot show a caret (outside a table, beside a picture),
 * a widget draws one; while it is active the browser selection is kept inside it and typed
 * characters become insertions at the selection head.
 */
import { EditorSelection, Facet, type EditorState, type Extension } from '@codemirror/state'
import { EditorView, ViewPlugin, WidgetType, type ViewUpdate } from '@codemirror/view'

/** Predicates over the editor state; the drawn caret is active while any answers true. */
export const drawnCaretFacet = Facet.define<(state: EditorState) => boolean>()

export const isDrawnCaretActive = (state: EditorState): boolean => state.facet(drawnCaretFacet).some((active) => active(state))

/** The inline widget that draws the caret: a span of the given class around a `cm-drawn-caret` span with a zero-width space. */
export class DrawnCaretWidget extends WidgetType {
  constructor(readonly className: string) {
    super()
  }
  eq(other: DrawnCaretWidget): boolean {
    return other.className === this.className
  }
  toDOM(): HTMLElement {
    const outer = document.createElement('span')
    outer.className = this.className
    const caret = outer.appendChild(document.createElement('span'))
    caret.className = 'cm-drawn-caret'
    caret.textContent = '\u200b'
    return outer
  }
  ignoreEvent(): boolean {
    return false
  }
}

export const drawnCaretWidget = (className: string): DrawnCaretWidget => new DrawnCaretWidget(className)

/** Inserts typed text at the selection head. */
function typeAt(view: EditorView, text: string): void {
  const head = view.state.selection.main.head
  view.dispatch({ changes: { from: head, insert: text }, selection: EditorSelection.cursor(head + text.length), scrollIntoView: true, userEvent: 'input.type' })
}

/** Collapses the browser selection into the drawn caret element when it is elsewhere. */
function holdSelection(view: EditorView): void {
  if (!view.hasFocus || !isDrawnCaretActive(view.state)) return
  const caret = view.contentDOM.querySelector('.cm-drawn-caret')
  const text = caret?.firstChild
  const selection = view.dom.ownerDocument.getSelection()
  if (!text || !selection) return
  if (selection.anchorNode === text && selection.anchorOffset === 0 && selection.isCollapsed) return
  selection.collapse(text, 0)
}

/** The drawn caret's selection keeping and typing (text view). */
export function drawnCaret(): Extension {
  const plugin = ViewPlugin.fromClass(
    class {
      readonly onChange = () => holdSelection(this.view)
      constructor(readonly view: EditorView) {
        view.dom.ownerDocument.addEventListener('selectionchange', this.onChange)
      }
      update(update: ViewUpdate) {
        update.view.requestMeasure({ read: () => holdSelection(update.view) })
      }
      destroy() {
        this.view.dom.ownerDocument.removeEventListener('selectionchange', this.onChange)
      }
    },
  )
  return [
    plugin,
    EditorView.domEventHandlers({
      keydown(event, view) {
        if (!isDrawnCaretActive(view.state) || view.composing || event.isComposing || event.metaKey || event.ctrlKey || [...event.key].length !== 1) return false
        event.preventDefault()
        typeAt(view, event.key)
        return true
      },
      beforeinput(event, view) {
        if (!isDrawnCaretActive(view.state) || event.inputType !== 'insertText' || !event.data || view.composing) return false
        event.preventDefault()
        typeAt(view, event.data)
        return true
      },
    }),
  ]
}
