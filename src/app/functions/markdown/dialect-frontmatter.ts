/**
 * The front matter block: a "---" line at the very start of the document, a first line that
 * begins with "name:", and every line up to and including a closing "---" or "..." line (or
 * the rest of the document when none comes). The block has no inner structure in the tree.
 */
import { tags } from '@lezer/highlight'
import type { MarkdownConfig } from '@lezer/markdown'

const openingLine = /^---[ \t]*$/
const firstEntryLine = /^[\p{L}\p{N}_-]+[ \t]*:/u
const closingLine = /^(?:---|\.\.\.)[ \t]*$/

/** True for the line that opens front matter: "---" with optional trailing blanks. */
export function isFrontMatterOpening(line: string): boolean {
  return openingLine.test(line)
}

/** True for the line that must follow the opening one: a name of letters, digits, "_" or "-", then ":". */
export function isFrontMatterFirstEntry(line: string): boolean {
  return firstEntryLine.test(line)
}

/** True for a line that closes front matter: "---" or "..." with optional trailing blanks. */
export function isFrontMatterClosing(line: string): boolean {
  return closingLine.test(line)
}

/**
 * The 0-based index of the line that closes the front matter at the start of a text given by
 * its lines, -1 when the front matter is never closed, or null when the text does not begin
 * with front matter.
 */
export function frontMatterClosingLine(lineCount: number, lineText: (index: number) => string): number | null {
  if (lineCount < 2 || !isFrontMatterOpening(lineText(0)) || !isFrontMatterFirstEntry(lineText(1))) return null
  for (let index = 2; index < lineCount; index++) if (isFrontMatterClosing(lineText(index))) return index
  return -1
}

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
