/**
 * What the selection marks share: the lines a selected range covers on screen, and a view
 * plugin that draws its marks again whenever the selection, the text or the viewport changes.
 */
import type { Extension, Line } from '@codemirror/state'
import { ViewPlugin, type DecorationSet, type EditorView, type ViewUpdate } from '@codemirror/view'

/** The lines from `from` to `to` that lie in the view's visible ranges, in order. */
export function* visibleLinesIn(view: EditorView, from: number, to: number): Generator<Line> {
  const { doc } = view.state
  for (const visible of view.visibleRanges) {
    const start = Math.max(from, visible.from)
    const end = Math.min(to, visible.to)
    if (start > end) continue
    for (let number = doc.lineAt(start).number; number <= doc.lineAt(end).number; number++) yield doc.line(number)
  }
}

/** A view plugin whose marks `build` draws for the current selection. */
export function selectionMarks(build: (view: EditorView) => DecorationSet): Extension {
  return ViewPlugin.fromClass(
    class {
      decorations: DecorationSet
      constructor(view: EditorView) {
        this.decorations = build(view)
      }
      update(update: ViewUpdate): void {
        if (update.selectionSet || update.docChanged || update.viewportChanged) this.decorations = build(update.view)
      }
    },
    { decorations: (plugin) => plugin.decorations },
  )
}
