/**
 * Takes the HTML language into an editor that was built before it had loaded. HTML in Markdown
 * always begins with "<", and a comment (such as the settings comments) reads and looks the same
 * without it, so the language loads only once the text holds a "<" that does not open a comment:
 * at the first idle moment after the editor's first frame for a document that has one, at once
 * when one is typed or pasted. Then the editor's Markdown language is replaced by one that nests
 * HTML, which parses the document anew. A document without HTML never loads it (measured: about
 * 5 MiB less memory in the web process after a start).
 */
import { Compartment, type Extension, type Text } from '@codemirror/state'
import { ViewPlugin, type EditorView, type ViewUpdate } from '@codemirror/view'
import { isWithoutHtml, markdownDialect } from '@/app/functions/markdown/dialect'
import { loadHtmlTags } from '@/app/functions/markdown/html-tags'
import { quietly } from '@/app/functions/failures'
import { idleTask } from './idle-task'

/** The editor's Markdown language. */
export const dialectCompartment = new Compartment()

/** Swaps in the language that nests HTML when the view's language was made without it. */
function takeHtmlIn(view: EditorView): void {
  if (!isWithoutHtml(dialectCompartment.get(view.state))) return
  view.dispatch({ effects: dialectCompartment.reconfigure(markdownDialect()) })
}

// A "<" where a tag, a declaration or an HTML block may begin: any but one that opens a comment.
const tagStart = /<(?!!--)/

/** Whether `text` holds a "<" that may begin HTML other than a comment. */
export function holdsTagStart(text: Text): boolean {
  // The iterator hands out whole lines, and neither a tag's start nor "<!--" spans two.
  for (const lines = text.iter(); !lines.next().done; ) if (tagStart.test(lines.value)) return true
  return false
}

/** Whether `update` brought such a "<" into a text whose language nests no HTML yet. */
function bringsTagStart(update: ViewUpdate): boolean {
  if (!update.docChanged || !isWithoutHtml(dialectCompartment.get(update.state))) return false
  let isBrought = false
  update.changes.iterChanges((_fromA, _toA, _fromB, _toB, inserted) => {
    isBrought ||= holdsTagStart(inserted)
  })
  return isBrought
}

const htmlTagsLater = ViewPlugin.define((view) => {
  let isDestroyed = false
  const takeIn = () => {
    loadHtmlTags().then(() => {
      if (!isDestroyed) takeHtmlIn(view)
    }, quietly('html'))
  }
  const later = idleTask(takeIn)
  if (isWithoutHtml(dialectCompartment.get(view.state)) && holdsTagStart(view.state.doc)) later()
  // A new state (`setState`) builds the plugin anew, so this runs for every state the view shows.
  return {
    update(update: ViewUpdate) {
      // The load answers after this update, so the swap is never dispatched from within one.
      if (bringsTagStart(update)) takeIn()
    },
    destroy() {
      isDestroyed = true
      later.cancel()
    },
  }
})

/** The editor's Markdown language, in its compartment, with the later swap to nested HTML. */
export function markdownLanguage(): Extension {
  return [dialectCompartment.of(markdownDialect()), htmlTagsLater]
}
