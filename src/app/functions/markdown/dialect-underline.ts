/**
 * Underline: "<u>" opens and "</u>" closes (any letter case, nothing else inside the tag); the
 * tags pair like emphasis delimiters, and an unpaired tag stays plain text.
 */
import { tags, Tag } from '@lezer/highlight'
import type { InlineContext, MarkdownConfig } from '@lezer/markdown'

/** The highlight tag of underlined text. */
export const underlineTag = Tag.define()

const underlineDelimiter = { resolve: 'Underline', mark: 'UnderlineMark' }

/** The length of the tag "<u>" or "</u>" (any letter case) at `pos`, or 0: read by character, for every "<" of a text. */
function underlineMarkAt(cx: InlineContext, pos: number): number {
  const at = cx.char(pos + 1) === 47 /* / */ ? pos + 2 : pos + 1
  const letter = cx.char(at)
  return (letter === 117 /* u */ || letter === 85) /* U */ && cx.char(at + 1) === 62 /* > */ ? at + 2 - pos : 0
}

/** The paragraphs in which an opening tag has been read. */
const hasOpener = new WeakSet<InlineContext>()

/** The parser extension for `Underline` and `UnderlineMark`. */
export const Underline: MarkdownConfig = {
  defineNodes: [
    { name: 'Underline', style: { 'Underline/...': underlineTag } },
    { name: 'UnderlineMark', style: tags.processingInstruction },
  ],
  parseInline: [
    {
      name: 'Underline',
      before: 'HTMLTag',
      parse(cx, next, pos) {
        if (next !== 60 /* < */) return -1
        const length = underlineMarkAt(cx, pos)
        if (length === 0) return -1
        const isClosing = length === 4
        const end = pos + length
        // A closing tag with no opening one before it in the paragraph stays text. Added as a
        // delimiter, it would look back through every part for an opener when the marks are
        // matched, which made a paragraph of thousands of them quadratic.
        if (isClosing && !hasOpener.has(cx)) return end
        if (!isClosing) hasOpener.add(cx)
        return cx.addDelimiter(underlineDelimiter, pos, end, !isClosing, isClosing)
      },
    },
  ],
}
