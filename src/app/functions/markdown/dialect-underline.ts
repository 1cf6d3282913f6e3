/**
 * Underline: "<u>" opens and "</u>" closes (any letter case, nothing else inside the tag); the
 * tags pair like emphasis delimiters, and an unpaired tag stays plain text.
 */
import { tags, Tag } from '@lezer/highlight'
import type { MarkdownConfig } from '@lezer/markdown'

/** The highlight tag of underlined text. */
export const underlineTag = Tag.define()

const underlineDelimiter = { resolve: 'Underline', mark: 'UnderlineMark' }
const underlineMark = /^<(\/?)u>/i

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
        const match = underlineMark.exec(cx.slice(pos, Math.min(cx.end, pos + 4)))
        if (!match) return -1
        const isClosing = match[1] === '/'
        return cx.addDelimiter(underlineDelimiter, pos, pos + match[0].length, !isClosing, isClosing)
      },
    },
  ],
}
