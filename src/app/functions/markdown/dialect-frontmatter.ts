/**
 * The front matter block: a "---" line at the very start of the document, a first line that
 * begins with "name:", and every line up to and including a closing "---" or "..." line (or
 * the rest of the document when none comes). The block has no inner structure in the tree.
 */
import { tags } from '@lezer/highlight'
import type { MarkdownConfig } from '@lezer/markdown'
import { isFrontMatterClosing, isFrontMatterFirstEntry, isFrontMatterOpening } from './front-matter-lines'

export { frontMatterClosingLine, isFrontMatterClosing, isFrontMatterFirstEntry, isFrontMatterOpening } from './front-matter-lines'

/** The parser extension that recognises front matter as one `Frontmatter` block. */
export const Frontmatter: MarkdownConfig = {
  defineNodes: [{ name: 'Frontmatter', block: true, style: tags.meta }],
  parseBlock: [
    {
      name: 'Frontmatter',
      before: 'HorizontalRule',
      parse(cx, line) {
        if (cx.lineStart !== 0 || cx.depth !== 1 || !isFrontMatterOpening(line.text)) return false
        if (!isFrontMatterFirstEntry(cx.peekLine())) return false
        let end = cx.lineStart + line.text.length
        while (cx.nextLine()) {
          end = cx.lineStart + line.text.length
          if (isFrontMatterClosing(line.text)) {
            cx.nextLine()
            break
          }
        }
        cx.addElement(cx.elt('Frontmatter', 0, end))
        return true
      },
    },
  ],
}
