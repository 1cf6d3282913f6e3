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

/**
 * Measures again whenever faces finish loading after the start: the page's own faces load when
 * text first needs them (a code span typed into a text without code), and the lines and widgets
 * laid out meanwhile with a fallback face must take the real one's size. Answers the remover.
 */
export function measureAfterFontLoads(view: EditorView): () => void {
  const fonts = view.dom.ownerDocument.fonts
  if (!fonts?.addEventListener) return () => {}
  const loaded = () => {
    view.dispatch({ effects: rebuildMarkupEffect.of(null) })
    view.requestMeasure()
  }
  fonts.addEventListener('loadingdone', loaded)
  return () => fonts.removeEventListener('loadingdone', loaded)
}
