/**
 * Links that end at their "]", read in linear time. For each "](" the Markdown library scans the
 * destination and title that may follow; when no ")" closes them the scan runs to the end of the
 * paragraph, and a paragraph of thousands of "[a](" took seconds within one parse step, which the
 * editor's background parsing cannot cut short. Each link it makes also walks every part before
 * it to disable their openers. This parser answers in constant time, from tables built once per
 * paragraph, whether the library's scan would fail, and then ends the link after its "]" as the
 * library would, disabling each opener once; a "](" that makes an inline link is left to the
 * library, whose scan then stops inside the link. Remove once the library's scans are linear.
 */
import { InlineContext, type MarkdownConfig } from '@lezer/markdown'
import { nearestBracket } from './dialect-span'

const enum Char {
  Tab = 9,
  Newline = 10,
  Return = 13,
  Space = 32,
  Quote = 34,
  Apostrophe = 39,
  Open = 40,
  Close = 41,
  Less = 60,
  Greater = 62,
  BracketOpen = 91,
  Backslash = 92,
  BracketClose = 93,
}

const isSpace = (char: number): boolean => char === Char.Space || char === Char.Tab || char === Char.Newline || char === Char.Return

/** Where the scans over one paragraph's text stop, by starting index (the text's length: nowhere). */
interface Scans {
  /** The first blank at or after an index. */
  blank: Int32Array
  /** The first unescaped ")" that closes below the paren depth at an index. */
  unbalanced: Int32Array
  /** The first unescaped occurrence of a character at or after an index. */
  next: Map<number, Int32Array>
  /** The first line break at or after an index. */
  newline: Int32Array
  escaped: Uint8Array
  text: string
}

const scansOf = new WeakMap<InlineContext, Scans>()

function nextWhere(length: number, test: (index: number) => boolean): Int32Array {
  const next = new Int32Array(length + 1)
  next[length] = length
  for (let index = length - 1; index >= 0; index--) next[index] = test(index) ? index : next[index + 1]
  return next
}

function scans(cx: InlineContext): Scans {
  const known = scansOf.get(cx)
  if (known) return known
  const text = cx.text
  const length = text.length
  // A character is escaped when an odd run of backslashes stands right before it. Every scan
  // below starts after a character that is no backslash, so this is the scans' own reading.
  const escaped = new Uint8Array(length + 1)
  for (let index = 1; index <= length; index++) escaped[index] = text.charCodeAt(index - 1) === Char.Backslash && !escaped[index - 1] ? 1 : 0
  // Paren depth before each index, and for each index the first later index where the depth
  // falls below it: the ")" just before that index closes below the depth the scan started at.
  const depth = new Int32Array(length + 1)
  for (let index = 0; index < length; index++) {
    const char = text.charCodeAt(index)
    const step = escaped[index] ? 0 : char === Char.Open ? 1 : char === Char.Close ? -1 : 0
    depth[index + 1] = depth[index] + step
  }
  const unbalanced = new Int32Array(length + 1)
  const stack: number[] = []
  for (let index = length; index >= 0; index--) {
    while (stack.length && depth[stack[stack.length - 1]] >= depth[index]) stack.pop()
    unbalanced[index] = stack.length ? stack[stack.length - 1] - 1 : length
    stack.push(index)
  }
  const made: Scans = {
    blank: nextWhere(length, (index) => isSpace(text.charCodeAt(index))),
    unbalanced,
    next: new Map(),
    newline: nextWhere(length, (index) => text.charCodeAt(index) === Char.Newline),
    escaped,
    text,
  }
  scansOf.set(cx, made)
  return made
}

function nextUnescaped(scan: Scans, char: number, from: number): number {
  let next = scan.next.get(char)
  if (!next) scan.next.set(char, (next = nextWhere(scan.text.length, (index) => scan.text.charCodeAt(index) === char && !scan.escaped[index])))
  return from >= scan.text.length ? scan.text.length : next[from]
}

function skipBlanks(scan: Scans, from: number): number {
  let at = from
  while (at < scan.text.length && isSpace(scan.text.charCodeAt(at))) at++
  return at
}

/** How far the plain-destination shortcut of `closesInline` looks before it builds the tables. */
const plainReach = 256

/**
 * Whether the "(" at `pos` (a document position) is followed by a plain destination — no blank,
 * paren, backslash or "<" — and, after blanks on the same line, optionally a title in quotes
 * without backslashes or line breaks, closed by ")" within a few hundred characters: then the
 * library's scan makes an inline link, whatever stands after it, and no tables are needed.
 */
function closesPlainly(cx: InlineContext, pos: number): boolean {
  const end = Math.min(cx.end, pos + 1 + plainReach)
  const isBlank = (char: number): boolean => char === Char.Space || char === Char.Tab
  let at = pos + 1
  for (; at < end; at++) {
    const char = cx.char(at)
    if (char === Char.Close) return true
    if (isBlank(char) && at > pos + 1) break
    if (isSpace(char) || char === Char.Open || char === Char.Backslash || char === Char.Less) return false
  }
  while (at < end && isBlank(cx.char(at))) at++
  const quote = at < end ? cx.char(at) : -1
  if (quote === Char.Close) return true
  if (quote !== Char.Quote && quote !== Char.Apostrophe) return false
  for (at++; at < end; at++) {
    const char = cx.char(at)
    if (char === quote) break
    if (char === Char.Backslash || char === Char.Newline || char === Char.Return) return false
  }
  for (at++; at < end && isBlank(cx.char(at)); at++);
  return at < end && cx.char(at) === Char.Close
}

/**
 * Whether the destination and title after the "(" at `open` (an index into the paragraph's
 * text) end in the ")" that makes an inline link, read as the library reads them.
 */
function closesInline(scan: Scans, open: number): boolean {
  const length = scan.text.length
  let at = skipBlanks(scan, open + 1)
  let destinationEnd = -1
  if (at < length && scan.text.charCodeAt(at) === Char.Less) {
    const close = nextUnescaped(scan, Char.Greater, at + 1)
    const stop = Math.min(nextUnescaped(scan, Char.Less, at + 1), scan.newline[Math.min(at + 1, length)])
    if (close < length && close < stop) destinationEnd = close + 1
    else if (stop >= length) return false
  } else if (at < length) {
    const end = Math.min(scan.blank[at], scan.unbalanced[at])
    if (end >= length) return false
    if (end > at) destinationEnd = end
  } else return false
  if (destinationEnd >= 0) {
    at = skipBlanks(scan, destinationEnd)
    if (at !== destinationEnd && at < length) {
      const mark = scan.text.charCodeAt(at)
      if (mark === Char.Quote || mark === Char.Apostrophe || mark === Char.Open) {
        const close = nextUnescaped(scan, mark === Char.Open ? Char.Close : mark, at + 1)
        if (close < length) at = skipBlanks(scan, close + 1)
      }
    }
  }
  return at < length && scan.text.charCodeAt(at) === Char.Close
}

/**
 * The end of the reference label that opens at `open` (a "["), or -1: it closes at the first
 * unescaped "]" within a thousand characters, and an unescaped "[" before it refuses.
 */
function labelEnd(cx: InlineContext, open: number): number {
  for (let at = open + 1, end = Math.min(cx.end, open + 1001), isEscaped = false; at < end; at++) {
    const char = cx.char(at)
    if (isEscaped) isEscaped = false
    else if (char === Char.BracketClose) return at + 1
    else if (char === Char.BracketOpen) return -1
    else if (char === Char.Backslash) isEscaped = true
  }
  return -1
}

/**
 * Per paragraph: every link opener among the parts below `index` is disabled, as long as the
 * part just below it is still `last`. The parts change only at their end (taken and added
 * again), so any change below the index replaces that part.
 */
const disabledBelow = new WeakMap<InlineContext, { index: number; last: unknown }>()

/** Where the openers still to disable may begin among the parts below `end`. */
function disabledFrom(cx: InlineContext, parts: unknown[], end: number): number {
  const mark = disabledBelow.get(cx)
  return mark && mark.index <= end && parts[mark.index - 1] === mark.last ? mark.index : 0
}

/** The parser extension that ends a link after its "]" when nothing after it continues the link. */
export const UnclosedLinks: MarkdownConfig = {
  parseInline: [
    {
      name: 'UnclosedLink',
      before: 'LinkEnd',
      parse(cx, next, pos) {
        if (next !== Char.BracketClose) return -1
        const after = cx.char(pos + 1)
        // The nearest opener must be read from the library's parts, disabled ones included.
        const parts = (cx as unknown as { parts?: unknown }).parts
        if (!Array.isArray(parts)) return -1
        const opener = nearestBracket(cx)
        if (!opener) return -1
        const start = cx.getDelimiterAt(opener.index) as { from: number; to: number; side?: number } | null
        // Without the library's own record of disabled openers, leave every case to it.
        if (!start || typeof start.side !== 'number' || start.side === 0) return -1
        if (after === Char.Open ? closesPlainly(cx, pos + 1) || closesInline(scans(cx), pos + 1 - cx.offset) : cx.skipSpace(start.to) === pos) return -1
        const from = start.from
        const label = after === Char.BracketOpen ? labelEnd(cx, pos + 1) : -1
        const content = cx.takeContent(opener.index)
        const link = cx.elt(opener.isImage ? 'Image' : 'Link', from, label < 0 ? pos + 1 : label, [
          cx.elt('LinkMark', from, start.to),
          ...content,
          cx.elt('LinkMark', pos, pos + 1),
          ...(label < 0 ? [] : [cx.elt('LinkLabel', pos + 1, label)]),
        ])
        // A link holds no link: the openers before it can no longer open one. Those below the
        // mark were disabled by an earlier link already, so each part is looked at about once.
        if (!opener.isImage) {
          for (let index = disabledFrom(cx, parts, opener.index); index < opener.index; index++) {
            const before = cx.getDelimiterAt(index) as { type: unknown; side: number } | null
            if (before?.type === InlineContext.linkStart) before.side = 0
          }
          const last = parts[opener.index - 1]
          if (last) disabledBelow.set(cx, { index: opener.index, last })
        }
        return cx.addElement(link)
      },
    },
  ],
}
