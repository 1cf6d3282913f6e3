/**
 * Takes the HTML language into an editor that was built before it had loaded: once the page is
 * idle after the editor's first frame the language loads, and the editor's Markdown language
 * is replaced by one that nests HTML, which parses the document anew.
 */
import { Compartment, type Extension } from '@codemirror/state'
import { ViewPlugin, type EditorView } from '@codemirror/view'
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

const htmlTagsLater = ViewPlugin.define((view) => {
  let isDestroyed = false
  const load = idleTask(() => {
    loadHtmlTags().then(() => {
      if (!isDestroyed) takeHtmlIn(view)
    }, quietly('html'))
  })
  if (isWithoutHtml(dialectCompartment.get(view.state))) load()
  // A new state (`setState`) builds the plugin anew, so this runs for every state the view shows.
  return {
    destroy() {
      isDestroyed = true
      load.cancel()
    },
  }
})

/** The editor's Markdown language, in its compartment, with the later swap to nested HTML. */
export function markdownLanguage(): Extension {
  return [dialectCompartment.of(markdownDialect()), htmlTagsLater]
}
