/**
 * HTML inside Markdown: the nested parse of HTML blocks, tags and comments, and closing a tag
 * as it is typed. The HTML language brings the CSS and JavaScript languages with it, a good
 * part of the editor's script, and only a text with HTML in it needs it, so it loads on its own:
 * until it has, the dialect parses HTML as Markdown's own HTML nodes only, and an editor built
 * meanwhile takes it in once it has loaded (`htmlTagsLater` in the editor).
 */
import type { LanguageSupport } from '@codemirror/language'
import type * as HtmlModule from './html-language'

let module: typeof HtmlModule | null = null
let loading: Promise<typeof HtmlModule> | null = null
let tagLanguage: LanguageSupport | null = null

/** Loads the HTML language once; a failed load may be tried again. */
export function loadHtmlTags(): Promise<typeof HtmlModule> {
  loading ??= import('./html-language').then(
    (loaded) => (module = loaded),
    (failure: unknown) => {
      loading = null
      throw failure
    },
  )
  return loading
}

/** The HTML language, once it has loaded. */
export function loadedHtml(): typeof HtmlModule | null {
  return module
}

/**
 * The HTML language that the Markdown language nests, without matching closing tags (as the
 * Markdown language has it by default); none while it has not loaded.
 */
export function htmlTagLanguage(): LanguageSupport | null {
  if (module) tagLanguage ??= module.html({ matchClosingTags: false })
  return tagLanguage
}
