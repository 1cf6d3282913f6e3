/**
 * When a document window may be shown: once its first frame is ready to paint, so the window
 * never appears black, grey or half drawn. WebKit paints nothing and runs no animation frame
 * while the window is unmapped, so "ready" is what the page can know before that: the root has
 * mounted, the document the window was opened for is in the editor, the fonts have loaded and
 * style and layout are done. Each wait is bounded; the host's 3-second fallback covers the rest.
 */

/** Names of the page's performance marks: its first frame ready, and the window mapped. */
export const firstFrameMark = 'scrivelle:first-frame'
export const windowShownMark = 'scrivelle:window-shown'
/** Name of the mark set when the opening view is drawn and the window may be shown. */
export const openingFrameMark = 'scrivelle:opening-frame'
/** Name of the mark set when the editor has taken over from the opening view and takes keys. */
export const takenOverMark = 'scrivelle:taken-over'
/** Name of the mark set each time the editor builds its view. */
export const editorBuiltMark = 'scrivelle:editor-built'

const delay = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms))

/** The longest the window waits for the opened document and for the fonts, each. */
export const firstFrameWaits = { openMs: 1000, fontsMs: 500 }

const watchedDocuments = new WeakSet<Document>()

/** Marks the moment the page becomes visible, when it starts hidden (its window unmapped). */
export function markWindowShown(doc: Document = document): void {
  if (doc.visibilityState !== 'hidden' || watchedDocuments.has(doc)) return
  watchedDocuments.add(doc)
  const onChange = () => {
    if (doc.visibilityState === 'hidden') return
    doc.removeEventListener('visibilitychange', onChange)
    performance.mark(windowShownMark)
  }
  doc.addEventListener('visibilitychange', onChange)
}

/** Resolves once the first frame is ready to paint: `opened` settled, fonts loaded, layout done. */
export async function firstFrameReady(opened: Promise<unknown>, doc: Document = document): Promise<void> {
  await Promise.race([opened.catch(() => {}), delay(firstFrameWaits.openMs)])
  await Promise.race([doc.fonts?.ready.catch(() => {}), delay(firstFrameWaits.fontsMs)])
  // Reading a box makes the engine resolve style and lay the page out now, not at first paint.
  doc.documentElement.getBoundingClientRect()
  performance.mark(firstFrameMark)
}
