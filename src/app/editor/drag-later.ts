/**
 * Dragging and dropping blocks, rows and columns, and resizing columns, as a feature that joins
 * the editor after its first frame (`laterExtension`): its script, its plugin and its per-column
 * style rules are not needed before anyone can point at a handle.
 */
import type { EditorView } from '@codemirror/view'
import { laterExtension } from './later-extension'

type DragModule = typeof import('./drag-drop')

let module: DragModule | null = null
const gaps = new WeakMap<EditorView, number>()

/** Drag and drop, joining once its script has loaded. */
export const dragAndDropLater = laterExtension(
  async () => {
    module = await import('./drag-drop')
    return module.dragAndDrop
  },
  (view) => {
    const gap = gaps.get(view)
    if (gap !== undefined) module?.setDragHandleGap(view, gap)
  },
)

/** Sets the gap between the drag handles and the text, in pixels, now or once drag and drop has joined. */
export function setDragHandleGap(view: EditorView, gap: number): void {
  gaps.set(view, gap)
  module?.setDragHandleGap(view, gap)
}
