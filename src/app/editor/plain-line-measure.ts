/**
 * The editor's default line height and character width always come from a plain probe line,
 * so that no styled document line (a heading, a block with its own look) sets them.
 */
import type { EditorView } from '@codemirror/view'

const probeText = 'abc def ghi jkl mno pqr stu'

/** The probe's measurements: line height, character width and text height. */
export function measurePlainLine(view: EditorView): { lineHeight: number; charWidth: number; textHeight: number } {
  const probe = view.dom.ownerDocument.createElement('div')
  probe.className = 'cm-line'
  probe.style.cssText = 'position: absolute; width: 99999px; visibility: hidden'
  probe.textContent = probeText
  const observer = (view as unknown as { observer?: { ignore<T>(f: () => T): T } }).observer
  const run = <T>(f: () => T): T => (observer ? observer.ignore(f) : f())
  return run(() => {
    view.contentDOM.appendChild(probe)
    try {
      const lineHeight = probe.getBoundingClientRect().height
      const range = view.dom.ownerDocument.createRange()
      range.selectNodeContents(probe.firstChild!)
      const box = range.getClientRects()[0]
      return {
        lineHeight,
        charWidth: box ? box.width / probeText.length : 7,
        textHeight: box ? box.height : lineHeight,
      }
    } finally {
      probe.remove()
    }
  })
}

let isInstalled = false

/**
 * Makes every editor view of the page measure its text size from the probe line. The library
 * takes these sizes from the first short plain line it finds, which may be a heading; this
 * replaces its internal measuring method and is removed once the library offers a hook.
 */
export function installPlainLineMeasure(view: EditorView): void {
  if (isInstalled) return
  const docView = (view as unknown as { docView?: object }).docView
  const prototype = docView ? (Object.getPrototypeOf(docView) as { measureTextSize?: unknown }) : null
  if (!prototype || typeof prototype.measureTextSize !== 'function') return
  isInstalled = true
  prototype.measureTextSize = function (this: { view: EditorView }) {
    return measurePlainLine(this.view)
  }
}
