/** The highlight classes of the two views' syntax tags; their looks live in the stylesheets. */
import { HighlightStyle } from '@codemirror/language'
import { tags } from '@lezer/highlight'
import { underlineTag } from '@/app/functions/markdown/dialect'

const headings = [tags.heading1, tags.heading2, tags.heading3, tags.heading4, tags.heading5, tags.heading6]

/** The text view's classes. */
export const textHighlightStyle = HighlightStyle.define([
  ...headings.map((tag, index) => ({ tag, class: `cm-heading cm-heading--${index + 1}` })),
  { tag: tags.strong, class: 'cm-strong' },
  { tag: tags.emphasis, class: 'cm-emphasis' },
  { tag: tags.strikethrough, class: 'cm-strikethrough' },
  { tag: underlineTag, class: 'cm-underline' },
  { tag: tags.link, class: 'cm-link' },
  { tag: tags.url, class: 'cm-url' },
  { tag: tags.monospace, class: 'cm-monospace' },
  { tag: [tags.processingInstruction, tags.meta, tags.contentSeparator], class: 'cm-mark' },
  { tag: tags.quote, class: 'cm-quote' },
])

/** The Markdown view's classes. */
export const markdownHighlightStyle = HighlightStyle.define([
  { tag: headings, class: 'cm-md-heading' },
  { tag: tags.strong, class: 'cm-md-strong' },
  { tag: tags.emphasis, class: 'cm-md-emphasis' },
  { tag: tags.strikethrough, class: 'cm-md-strike' },
  { tag: underlineTag, class: 'cm-md-underline' },
  { tag: [tags.link, tags.url], class: 'cm-md-link' },
  { tag: [tags.processingInstruction, tags.meta, tags.contentSeparator], class: 'cm-md-mark' },
  { tag: tags.quote, class: 'cm-md-quote' },
  { tag: [tags.comment, tags.blockComment, tags.lineComment], class: 'cm-md-comment' },
])
