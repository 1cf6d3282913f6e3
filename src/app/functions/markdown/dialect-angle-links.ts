/**
 * Addresses in angle brackets ("<https://example.com>"), inline comments, processing
 * instructions, declarations and CDATA sections read in linear time. For every "<" the Markdown
 * library's HTML-tag parser first tries such an address: after a scheme and its colon it takes
 * every character up to a blank or a ">", so a "<" with a scheme and no ">" after it is scanned
 * to the end of the paragraph; a "<!--", "<?", "<!A" or "<![CDATA[" that never closes is
 * scanned to the end of the paragraph for its closing mark too. A paragraph of thousands of
 * "<http://" took seconds in one parse step (2.5 s for 160 KB, growing with the square of its
 * length), which is also the editor's typing speed.
 *
 * This parser answers, from forward searches made once per paragraph, whether what the library
 * reads at a "<" of those kinds can close. When nothing can, the "<" is taken as text at once,
 * as the library would after its scans; otherwise the library reads it, and its scan then ends
 * at the closing mark. Remove once the library's scans are linear.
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

/** The library's e-mail address in angle brackets, read at one place (after the "<"). */
const emailPattern = /[a-z\d.!#$%&'*+/=?^_`{|}~-]+@[a-z\d](?:[a-z\d-]{0,61}[a-z\d])?(?:\.[a-z\d](?:[a-z\d-]{0,61}[a-z\d])?)*>/iy

/** A forward search within one paragraph: where it was asked from and what it found there. */
interface Search {
  cx: InlineContext | null
  from: number
  at: number
}

const searches = new Map<string | RegExp, Search>()

/**
 * The first index at or after `from` (into the paragraph's text) where `target` (a text or a
 * global pattern) stands, or -1. The parser asks in order along a paragraph, so each search
 * finds each place once.
 */
function nextIndex(cx: InlineContext, target: string | RegExp, from: number): number {
  let search = searches.get(target)
  if (!search) searches.set(target, (search = { cx: null, from: -1, at: -1 }))
  if (search.cx !== cx || from < search.from || (search.at >= 0 && search.at < from)) {
    search.cx = cx
    search.from = from
    if (typeof target === 'string') search.at = cx.text.indexOf(target, from)
    else {
      target.lastIndex = from
      search.at = target.exec(cx.text)?.index ?? -1
    }
  }
  return search.at
}

/** Whether the library reads an e-mail address in angle brackets after the "<" at `at` (an index into the text). */
function isEmailAt(text: string, at: number): boolean {
  emailPattern.lastIndex = at
  return emailPattern.test(text)
}

/**
 * Whether something that the library's HTML-tag parser reads may begin at the "<" whose next
 * character is at `at` (an index into the paragraph's text); false only where the library's
 * parser would certainly read nothing.
 */
function mayOpen(cx: InlineContext, at: number): boolean {
  const text = cx.text
  const first = text.charCodeAt(at)
  if (first === 33 /* ! */) {
    if (isEmailAt(text, at)) return true
    if (text.startsWith('!--', at)) {
      // "<!-->" and "<!--->" are comments of their own; any other needs a later "-->".
      if (text.charCodeAt(at + 3) === 62 || (text.charCodeAt(at + 3) === 45 && text.charCodeAt(at + 4) === 62)) return true
      return nextIndex(cx, '-->', at + 3) >= 0
    }
    const second = text.charCodeAt(at + 1)
    // A declaration ("<!DOCTYPE …>") ends at the next ">", a CDATA section at the next "]]>".
    if (second >= 65 && second <= 90) return nextIndex(cx, '>', at + 2) >= 0
    if (text.startsWith('![CDATA[', at)) return nextIndex(cx, ']]>', at + 8) >= 0
    return false
  }
  if (first === 63 /* ? */) return isEmailAt(text, at) || nextIndex(cx, '?>', at + 1) >= 0
  const colon = schemeColon(text, at)
  // Anything else that does not begin with a scheme is read by the library in bounded time.
  if (colon < 0) return true
  // An address closes at the first blank or ">" after its colon when that is a ">".
  const stop = nextIndex(cx, stopPattern, colon + 1)
  return stop > colon + 1 && text.charCodeAt(stop) === 62
}

/** The parser extension that takes a "<" as text when what it begins in the library's reading can never close. */
export const AngleLinks: MarkdownConfig = {
  parseInline: [
    {
      name: 'UnclosedAngleLink',
      before: 'HTMLTag',
      parse(cx, next, pos) {
        if (next !== 60 /* < */) return -1
        return mayOpen(cx, pos - cx.offset + 1) ? -1 : pos + 1
      },
    },
  ],
}
