/** The HTML language, in a script of its own that `html-tags.ts` loads after the first frame. */
export { html, htmlCompletionSource } from '@codemirror/lang-html'
