/**
 * The library's extended autolinks ("www.", "http://", "https://", "mailto:", "xmpp:" and
 * e-mail addresses) behind a quick test of the characters around each position. The library
 * calls every inline parser at every character, and its autolink parser builds a one-character
 * string and runs a regular expression for each, then a second one at every word start: about
 * a tenth of the whole parse of a long document. The test answers "no link here" exactly where
 * the library's own expressions would fail, so the tree is the same.
 */
import { Autolink as libraryAutolink, type InlineContext, type InlineParser, type MarkdownConfig } from '@lezer/markdown'

/** The library reads `\w` without the Unicode flag: ASCII letters, digits and "_". */
const isWordCode = (code: number): boolean =>
  (code >= 97 && code <= 122) || (code >= 65 && code <= 90) || (code >= 48 && code <= 57) || code === 95

/** The characters an e-mail address may begin with: word characters, ".", "+" and "-". */
const isAddressCode = (code: number): boolean => isWordCode(code) || code === 46 || code === 43 || code === 45

/** How far the library looks for the "@" of an e-mail address: at most 100 characters before it. */
const addressReach = 100

/** The next "@" of the paragraph read last, so that each paragraph is searched for it once. */
let searched: InlineContext | null = null
let nextAt = -1

/** Whether an "@" stands within the reach of an address that begins at `at` (an index into the text). */
function hasAtWithin(cx: InlineContext, at: number): boolean {
  if (searched !== cx || (nextAt >= 0 && nextAt < at)) {
    searched = cx
    nextAt = cx.text.indexOf('@', at)
  }
  return nextAt > at && nextAt <= at + addressReach
}

/** Whether the text at `at` (whose character is `next`) begins with "www.", "http", "mailto:" or "xmpp:". */
function beginsScheme(text: string, next: number, at: number): boolean {
  switch (next) {
    case 119 /* w */:
      return text.startsWith('www.', at)
    case 104 /* h */:
      return text.startsWith('http', at)
    case 109 /* m */:
      return text.startsWith('mailto:', at)
    case 120 /* x */:
      return text.startsWith('xmpp:', at)
    default:
      return false
  }
}

const library = libraryAutolink.parseInline as InlineParser[]

/** The autolink extension: the library's own, run only where one of its links can begin. */
export const Autolink: MarkdownConfig = {
  ...libraryAutolink,
  parseInline: library.map((parser) => ({
    ...parser,
    parse(cx, next, pos) {
      if (!isAddressCode(next)) return -1
      const at = pos - cx.offset
      if (at > 0 && isWordCode(cx.text.charCodeAt(at - 1))) return -1
      // A link that is no e-mail address begins with "www.", "http", "mailto:" or "xmpp:"; any
      // other start can only be an e-mail address, which needs its "@" close by.
      if (!beginsScheme(cx.text, next, at) && !hasAtWithin(cx, at)) return -1
      return parser.parse(cx, next, pos)
    },
  })),
}
