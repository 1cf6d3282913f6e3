/**
 * A bound on the nesting of quotes and lists: once a line has opened `deepestContainers` block
 * contexts, the rest of it is read as one paragraph of text. The Markdown library counts
 * columns from the start of the line for every container it opens on that line, so a line of
 * thousands of "1. - " took seconds within one parse step — a step the editor's background
 * parsing cannot cut short. Nothing a document needs nests anywhere near this deep.
 */
import type { MarkdownConfig } from '@lezer/markdown'

/** How many block contexts (the document, each quote, each list and list item) may be open. */
export const deepestContainers = 64

/** The parser extension that reads a line beyond the nesting bound as a paragraph. */
export const NestingBound: MarkdownConfig = {
  parseBlock: [
    {
      name: 'NestingBound',
      before: 'IndentedCode',
      parse(cx, line) {
        if (cx.depth < deepestContainers || line.pos >= line.text.length) return false
        const from = cx.lineStart + line.pos
        const text = line.text.slice(line.pos)
        cx.addElement(cx.elt('Paragraph', from, from + text.length, cx.parser.parseInline(text, from)))
        cx.nextLine()
        return true
      },
    },
  ],
}
