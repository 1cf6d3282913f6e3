/**
 * Presses beside the text: with the wide-selection setting a press in the margin lands on the
 * nearest text of its line; and a press that focuses the editor never scrolls it.
 */
import type { EditorView } from '@codemirror/view'

/** Handles the editor's presses until destroyed. */
export class PressesHandler {
  private readonly onPress = (event: MouseEvent) => this.pressed(event)

  constructor(
    private readonly view: EditorView,
    private readonly isPressBeside: () => boolean,
  ) {
    view.dom.addEventListener('mousedown', this.onPress, true)
  }

  private pressed(event: MouseEvent): void {
    if (event.button !== 0) return
    const view = this.view
    const content = view.contentDOM
    if (event.target === view.scrollDOM) {
      const box = content.getBoundingClientRect()
      if (event.clientY > box.bottom) return
      event.preventDefault()
      if (!this.isPressBeside() || !event.isTrusted) return
      const x = Math.min(Math.max(event.clientX, box.left + 1), box.right - 1)
      const y = Math.max(event.clientY, box.top + 1)
      content.dispatchEvent(new MouseEvent('mousedown', {
        bubbles: true, cancelable: true, clientX: x, clientY: y, detail: event.detail, button: 0, buttons: event.buttons,
        ctrlKey: event.ctrlKey, shiftKey: event.shiftKey, altKey: event.altKey, metaKey: event.metaKey,
      }))
      view.focus()
      return
    }
    if (view.hasFocus || (event.target instanceof Element && event.target.closest('.cm-running, .running-editor'))) return
    const scrollers = [view.scrollDOM, view.dom.parentElement].filter((e): e is HTMLElement => e !== null)
    const kept = scrollers.map((element) => [element.scrollTop, element.scrollLeft] as const)
    content.focus({ preventScroll: true })
    scrollers.forEach((element, i) => {
      element.scrollTop = kept[i][0]
      element.scrollLeft = kept[i][1]
    })
  }

  destroy(): void {
    this.view.dom.removeEventListener('mousedown', this.onPress, true)
  }
}
