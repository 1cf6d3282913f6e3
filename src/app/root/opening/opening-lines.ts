/**
 * The lines of a document's first screenful as the text view draws them, for the opening view
 * that stands in for the editor until its script has loaded. It knows only the plain
 * constructs whose drawing it can copy exactly: headings, paragraphs, tight bullet and numbered lists,
 * emphasis, strong text, strikethrough, links and code spans, single blank lines between blocks, and the
 * document settings comment at the top. Anything else in the first screenful answers null, and the window starts the
 * usual way.
 */

/** One piece of a drawn line: text, a mark's element around its pieces, or a hidden Markdown mark. */
export type OpeningPart =
  | { kind: 'text'; text: string }
  | { kind: 'mark'; className: string; parts: OpeningPart[] }
  | { kind: 'hidden' }
  | { kind: 'widget'; className: string }

/**
 * One drawn line: the classes of its line element and its pieces; `hangs` for a list item's
 * hanging indent, which a bullet's room makes or the number column of its list's numbers.
 */
export interface OpeningLine {
  classes: string[]
  parts: OpeningPart[]
  hangs?: 'bullet' | { numbers: readonly string[] }
}

/** A settings comment that begins on the first line: its last line's index, or -1. */
function commentEnd(lines: readonly string[], searchLines = 100): number {
  if (!/^<!--\s*scrivelle\b/.test(lines[0] ?? '')) return -1
  for (let index = 0; index < Math.min(lines.length, searchLines); index++) {
    const close = lines[index].indexOf('-->')
    if (close >= 0) return close + 3 === lines[index].trimEnd().length ? index : -2
  }
  return -2
}

const inlineMarks: { open: string; className: string }[] = [
  { open: '**', className: 'cm-strong' },
  { open: '__', className: 'cm-strong' },
  { open: '~~', className: 'cm-strikethrough' },
  { open: '*', className: 'cm-emphasis' },
  { open: '_', className: 'cm-emphasis' },
]

/** The text of the document settings comment that begins on the text's first line, or null. */
export function settingsCommentText(text: string): string | null {
  const lines = text.replace(/^\uFEFF/, '').split(/\r\n?|\n/)
  const end = commentEnd(lines)
  return end < 0 ? null : lines.slice(0, end + 1).join('\n')
}

/** Characters whose Markdown meaning the opening view does not draw. */
const foreign = /[\\<>&`!|{}^=$]|:\w+:|https?:|www\.|@/

/** Characters a code span may not hold here: the table pipe, variables, and escapes before it. */
const foreignInCode = /[`|{}\\]/

const isWordChar = (char: string | undefined) => char !== undefined && /[\p{L}\p{N}]/u.test(char)

/** A run of text, in a span of `className` when the run has one (a heading's, a quote's, a mark's). */
function run(text: string, className: string): OpeningPart {
  return className ? { kind: 'mark', className, parts: [{ kind: 'text', text }] } : { kind: 'text', text }
}

const joined = (...names: string[]) => names.filter(Boolean).join(' ')

/**
 * The code span "`code`" that begins at `at`: its length and its code, or null when none
 * begins there that the opening view draws (a longer backtick string, no closing backtick,
 * an empty span, or a character it leaves to the editor).
 */
function codeSpanAt(text: string, at: number): { length: number; code: string } | null {
  if (text[at] !== '`' || text[at - 1] === '`' || text[at + 1] === '`') return null
  const close = text.indexOf('`', at + 1)
  if (close < 0 || text[close + 1] === '`') return null
  const code = text.slice(at + 1, close)
  if (code === '' || code.trim() === '' || foreignInCode.test(code)) return null
  return { length: close + 1 - at, code }
}

/**
 * The inline pieces of a line's text: plain text, code spans, marks that open and close around
 * plain text on word edges, and links "[text](address)"; every run takes `around` besides its
 * own class (a heading's or a quote's, as the editor's highlighter joins them). Null for anything
 * else (nesting, unclosed or intraword marks, escapes, HTML, pictures, spans, autolinks).
 */
export function inlineParts(text: string, around = ''): OpeningPart[] | null {
  const parts: OpeningPart[] = []
  let plain = ''
  let isForeign = false
  const flush = () => {
    if (foreign.test(plain)) isForeign = true
    if (plain) parts.push(run(plain, around))
    plain = ''
  }
  for (let at = 0; at < text.length; ) {
    const char = text[at]
    if (char === '`') {
      const code = codeSpanAt(text, at)
      if (!code) return null
      flush()
      parts.push({ kind: 'hidden' }, run(code.code, joined(around, 'cm-monospace')), { kind: 'hidden' })
      at += code.length
      continue
    }
    if (char === '[') {
      const match = /^\[([^\][*_~()]+)\]\(([^\s()<>]+)\)/.exec(text.slice(at))
      if (!match || foreign.test(match[1]) || isWordChar(text[at + match[0].length])) return null
      flush()
      parts.push({ kind: 'hidden' }, run(match[1], joined(around, 'cm-link')), { kind: 'hidden' })
      at += match[0].length
      continue
    }
    if (char === ']' || char === '(' || char === ')') {
      // Brackets on their own are text, but a "(" after a "]" or a "[" later could link.
      if (char === ']') return null
      plain += char
      at++
      continue
    }
    const mark = inlineMarks.find((candidate) => text.startsWith(candidate.open, at))
    if (mark) {
      const { open } = mark
      const inner = at + open.length
      const close = text.indexOf(open, inner)
      const body = close > inner ? text.slice(inner, close) : ''
      const after = close + open.length
      const isFlanked = body !== '' && !/^\s|\s$/.test(body) && !/[*_~[\]]/.test(body) && !foreign.test(body)
      if (!isFlanked || isWordChar(text[at - 1]) || isWordChar(text[after]) || text[after] === open[0]) return null
      flush()
      parts.push({ kind: 'hidden' }, run(body, joined(around, mark.className)), { kind: 'hidden' })
      at = after
      continue
    }
    if (char === '~' || char === '*' || char === '_' || foreign.test(char)) return null
    plain += char
    at++
  }
  flush()
  return isForeign ? null : parts
}

/** Whether a line could open a block the opening view does not draw. */
function isForeignBlock(line: string): boolean {
  return (
    /^\s/.test(line) || // indented code, continuation lines
    /^([-*+]|\d{1,9}[.)])(\s|$)/.test(line) || // list items
    /^(>|```|~~~|\||<|\[\^|\[[^\]]*\]:|!\[)/.test(line) || // quotes, fences, tables, HTML, footnotes, references, pictures
    /^(-{3,}|\*{3,}|_{3,}|={2,}|[-=]\s*$)/.test(line) || // rules and setext underlines
    /\s{2}$/.test(line) || // hard breaks
    line.includes('\t') ||
    line.includes('|')
  )
}

/**
 * The drawn lines of the text's first `maxLines` lines, or null when they hold anything the
 * opening view does not draw exactly. An empty text, or one that is only a settings comment,
 * draws nothing and answers null too: the editor's own empty line is left to the editor.
 */
export function openingLines(text: string, maxLines: number): OpeningLine[] | null {
  if (text.startsWith('\uFEFF')) text = text.slice(1)
  if (text.includes('\r')) text = text.replace(/\r\n?/g, '\n')
  const lines = text.split('\n')
  const drawn: OpeningLine[] = []
  const end = commentEnd(lines)
  if (end === -2) return null
  for (let index = 0; index <= end; index++) drawn.push({ classes: ['cm-collapsed-line'], parts: [{ kind: 'hidden' }] })
  if (end >= 0 && (lines[end + 1] ?? '') === '') return null

  const last = Math.min(lines.length, end + 1 + maxLines)
  let isFirst = true
  let isBlockOpen = false
  // The marker of the list the line above belongs to (its bullet, or a number's "." or ")"),
  // while one goes on, and the numbers of the numbered list under way.
  let listMarker: string | null = null
  let numberMarks: string[] = []
  for (let index = end + 1; index < last; index++) {
    const line = lines[index]
    const isLast = index === lines.length - 1
    if (line.trim() === '') {
      if (isLast && line === '') {
        // The document's final line break: drawn into the line above it, as a blank line is.
        if (drawn.length > end + 1) drawn[drawn.length - 1].parts.push({ kind: 'hidden' })
        continue
      }
      // A blank line closes the block above it and is drawn hidden at that block's end; a run of
      // them stands for empty paragraphs, which are not drawn here.
      if (line !== '' || !isBlockOpen || (lines[index + 1] ?? '').trim() === '') return null
      drawn[drawn.length - 1].classes.push('cm-block-last')
      drawn[drawn.length - 1].parts.push({ kind: 'hidden' })
      isBlockOpen = false
      continue
    }
    const item = /^([-*+]|\d{1,9}[.)]) (\S.*)$/.exec(line)
    const isItem = item !== null && !/^([-*_])( *\1){2,} *$/.test(line)
    if (listMarker !== null && !isItem) return null // a continuation line of an item
    if (item && isItem) {
      // Items of a tight list, one line each, at the top level: after a blank line, a heading or
      // an item of the same list; a blank line, or another kind of marker, ends the list.
      const [, mark, rest] = item
      const isNumber = /\d/.test(mark)
      const marker = isNumber ? mark.slice(-1) : mark
      if (isBlockOpen || (listMarker !== null && listMarker !== marker) || isForeignBlock(rest) || /^\[[ xX]\]/.test(rest)) return null
      const parts = inlineParts(rest)
      if (!parts) return null
      const next = lines[index + 1] ?? ''
      const nextItem = /^([-*+]|\d{1,9}[.)]) /.exec(next)
      const isNextItem: boolean = nextItem !== null && (isNumber ? /\d/.test(nextItem[1]) && nextItem[1].slice(-1) === marker : nextItem[1] === marker)
      // A number column is as wide as the list's widest numbers, so the whole list must be in view.
      if (isNumber && isNextItem && index + 1 >= last) return null
      const classes = ['cm-block', 'cm-block--listItem', isNumber ? 'cm-list--number' : 'cm-list--bullet', 'cm-block-first', 'cm-block-last']
      if (listMarker !== null) classes.push('cm-after--listItem')
      if (isNextItem) classes.push('cm-before--listItem')
      classes.push('cm-hanging')
      const markParts: OpeningPart[] = isNumber
        ? [{ kind: 'mark', className: 'cm-number', parts: [{ kind: 'mark', className: 'cm-mark', parts: [{ kind: 'text', text: mark }] }] }]
        : [{ kind: 'widget', className: 'cm-bullet cm-bullet--1' }]
      if (isNumber && listMarker === null) numberMarks = []
      if (isNumber) numberMarks.push(mark)
      drawn.push({ classes, parts: [...markParts, { kind: 'text', text: ' ' }, ...parts], hangs: isNumber ? { numbers: numberMarks } : 'bullet' })
      listMarker = isNextItem ? marker : null
      if (!isNextItem && index + 1 < lines.length && next.trim() !== '' && !/^#{1,6} /.test(next)) return null
      const isFinalBreak = index + 1 === lines.length - 1 && next === ''
      if (next === '' && index + 1 < lines.length && !isFinalBreak) {
        // The blank line below the list is drawn hidden at the end of its last item; two of
        // them, or a blank line between items (a loose list), are left to the editor.
        const after = lines[index + 2]
        if (after !== undefined && (after.trim() === '' ? !(index + 2 === lines.length - 1 && after === '') : /^([-*+]|\d{1,9}[.)]) /.test(after))) return null
        drawn[drawn.length - 1].parts.push({ kind: 'hidden' })
        index++
      }
      if (isFirst && end >= 0) drawn[drawn.length - 1].classes.push('cm-first-line')
      isFirst = false
      continue
    }
    const heading = /^(#{1,6}) +(.*?)( +#+)? *$/.exec(line)
    if (heading) {
      // Headings are drawn with plain text and code only, and never right below a paragraph line.
      const [, hashes, title, closing] = heading
      const outsideCode = title.replace(/`[^`]*`/g, '')
      if (isBlockOpen || title === '' || /[*_~[\]()#]/.test(outsideCode) || foreign.test(outsideCode)) return null
      const level = hashes.length
      const titleParts = inlineParts(title, `cm-heading cm-heading--${level}`)
      if (!titleParts) return null
      const parts: OpeningPart[] = [{ kind: 'hidden' }, ...titleParts]
      if (closing) parts.push({ kind: 'hidden' })
      drawn.push({ classes: ['cm-block', 'cm-block--heading', `cm-block--level-${level}`, 'cm-block-first', 'cm-block-last'], parts })
      isBlockOpen = false
      const next = index + 1
      const isFinalBreak = (at: number) => at === lines.length - 1 && lines[at] === ''
      if (next < lines.length && lines[next].trim() === '' && !isFinalBreak(next)) {
        // The blank line below a heading is drawn hidden at its end, like a paragraph's.
        if (lines[next] !== '' || (next + 1 < lines.length && lines[next + 1].trim() === '' && !isFinalBreak(next + 1))) return null
        parts.push({ kind: 'hidden' })
        index = next
      }
    } else {
      if (/^#{1,6}(\s|$)/.test(line) || /^#{7,}/.test(line) || isForeignBlock(line)) return null
      const parts = inlineParts(line)
      if (!parts) return null
      drawn.push({ classes: ['cm-block', 'cm-block--paragraph', ...(isBlockOpen ? [] : ['cm-block-first'])], parts })
      isBlockOpen = true
    }
    if (isFirst && end >= 0) drawn[drawn.length - 1].classes.push('cm-first-line')
    isFirst = false
  }
  if (isBlockOpen && last === lines.length) drawn[drawn.length - 1].classes.push('cm-block-last')
  return drawn.length > end + 1 ? drawn : null
}
