/** Waiting for the editor's fonts before measuring again. */
import { StateEffect } from '@codemirror/state'
import type { EditorView } from '@codemirror/view'

/** Asks the text rendering to rebuild its widgets; the rendering listens for it. */
export const rebuildMarkupEffect = StateEffect.define<null>()

/**
 * Loads the content's font (a failure is ignored), waits until every font is ready, then has
 * widgets that were measured with fallback fonts measured again.
 */
export async function awaitEditorFonts(view: EditorView): Promise<void> {
  const fonts = view.dom.ownerDocument.fonts
  if (fonts) {
    const font = getComputedStyle(view.contentDOM).font
    if (font) await fonts.load(font).catch(() => {})
    await fonts.ready.catch(() => {})
  }
  view.dispatch({ effects: rebuildMarkupEffect.of(null) })
}
