/**
 * Addresses in angle brackets ("<https://example.com>") read in linear time. For every "<" the
 * Markdown library's HTML-tag parser first tries such an address: after a scheme and its colon it
 * takes every character up to a blank or a ">", so a "<" with a scheme and no ">" after it is
 * scanned to the end of the paragraph. A paragraph of thousands of "<http://" took seconds in one
 * parse step (2.5 s for 160 KB, growing with the square of its length), which is also the
 * editor's typing speed. This parser answers from one forward search per paragraph whether that
 * address closes; when it does not, nothing the library's parser reads can begin at this "<" —
 * no address, e-mail address, comment, processing instruction or tag starts with a scheme and a
 * colon — so the "<" is taken as text at once. Remove once the library's scan is linear.
 */
import type { InlineContext, MarkdownConfig } from '@lezer/markdown'

/** A letter, digit, "_", "-", "+" or ".": the characters of a scheme after its first letter. */
const isSchemeCode = (code: number): boolean =>
  (code >= 97 && code <= 122) || (code >= 65 && code <= 90) || (code >= 48 && code <= 57) || code === 95 || code === 45 || code === 43 || code === 46

const isLetterCode = (code: number): boolean => (code >= 97 && code <= 122) || (code >= 65 && code <= 90)

/** The index of the colon of a scheme (a letter, at least one more scheme character, ":") at `at`, or -1. */
function schemeColon(text: string, at: number): number {
  if (at >= text.length || !isLetterCode(text.charCodeAt(at))) return -1
  let end = at + 1
  while (end < text.length && isSchemeCode(text.charCodeAt(end))) end++
  return end > at + 1 && text.charCodeAt(end) === 58 /* : */ ? end : -1
}

/** A blank (as regular expressions read it) or ">": where the library's address scan stops. */
const stopPattern = /[\s>]/g

/** The paragraph searched last, from where, and the first stop found there. */
let searched: InlineContext | null = null
let searchedFrom = -1
let stopAt = -1

/**
 * The first stop at or after `from` (an index into the paragraph's text), or the text's length.
 * The parser asks in order along a paragraph, so each stop is searched for once.
 */
function nextStop(cx: InlineContext, from: number): number {
  if (searched !== cx || from < searchedFrom || stopAt < from) {
    searched = cx
    searchedFrom = from
    stopPattern.lastIndex = from
    stopAt = stopPattern.exec(cx.text)?.index ?? cx.text.length
  }
  return stopAt
}

/** The parser extension that takes a "<" as text when it begins an address in angle brackets that never closes. */
export const AngleLinks: MarkdownConfig = {
  parseInline: [
    {
      name: 'UnclosedAngleLink',
      before: 'HTMLTag',
      parse(cx, next, pos) {
        if (next !== 60 /* < */) return -1
        const colon = schemeColon(cx.text, pos - cx.offset + 1)
        if (colon < 0) return -1
        const stop = nextStop(cx, colon + 1)
        // An address that closes is left to the library, whose scan then ends at its ">".
        if (stop > colon + 1 && stop < cx.text.length && cx.text.charCodeAt(stop) === 62 /* > */) return -1
        return pos + 1
      },
    },
  ],
}
