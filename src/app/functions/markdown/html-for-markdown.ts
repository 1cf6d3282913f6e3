/**
 * What the Markdown language imports of the HTML language, answered from `html-tags.ts`, so the
 * HTML language stays out of the page's first script (the build resolves the Markdown
 * language's import to this module). The Markdown language asks for its default HTML language
 * once, as it loads; the dialect always hands it the real one instead, and the tag completions
 * come from the real language once it has loaded.
 */
import type { CompletionContext, CompletionResult } from '@codemirror/autocomplete'
import type { LanguageSupport } from '@codemirror/language'
import { loadedHtml } from './html-tags'

type HtmlConfig = Parameters<typeof import('@codemirror/lang-html').html>[0]

/** The HTML language once it has loaded; before that a language with no parser and no support. */
export function html(config?: HtmlConfig): LanguageSupport {
  const loaded = loadedHtml()
  if (loaded) return loaded.html(config)
  return { language: { parser: undefined }, support: [], extension: [] } as unknown as LanguageSupport
}

/** The HTML tag completions once the language has loaded; none before. */
export function htmlCompletionSource(context: CompletionContext): CompletionResult | null | Promise<CompletionResult | null> {
  return loadedHtml()?.htmlCompletionSource(context) ?? null
}
