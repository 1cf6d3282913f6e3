/**
 * The lines of a document's first screenful as the text view draws them, for the opening view
 * that stands in for the editor until its script has loaded. It knows only the plain
 * constructs whose drawing it can copy exactly: ATX and setext headings, paragraphs, block
 * quotes (with paragraphs, nested quotes and one-line list items inside), thematic breaks,
 * fenced and indented code, bullet, numbered and task lists (nested, tight or loose, with
 * continuation lines), emphasis, strong text, strikethrough, links and code spans, single blank
 * lines between blocks, and the document settings comment at the top. Anything else in the
 * first screenful answers null, and the window starts the usual way.
 */

/** The kind of list an item belongs to, which decides the font its markers are measured in. */
export type ListKind = 'bullet' | 'number' | 'task'

/** The numbers of one numbered list and the kind of its first item, whose font measures its column. */
export interface NumberColumn {
  marks: string[]
  kind: ListKind
}

/** One marker of a list item: its number, its task box or its bullet. */
export type ItemMarker = { kind: 'number'; text: string; column: NumberColumn } | { kind: 'box'; checked: boolean } | { kind: 'bullet' }

/** The markers of one list item, measured in the font of its kind. */
export interface ItemHang {
  kind: ListKind
  markers: ItemMarker[]
}

/** One piece of a drawn line: text, a mark's element around its pieces, a hidden Markdown mark or a widget. */
export type OpeningPart =
  | { kind: 'text'; text: string }
  | { kind: 'mark'; className: string; parts: OpeningPart[] }
  | { kind: 'hidden' }
  | { kind: 'widget'; className: string }
  | { kind: 'checkbox'; checked: boolean }
  | { kind: 'number'; text: string; column: NumberColumn }
  /** The invisible stand-ins of the markers a nested or continued item line is indented by. */
  | { kind: 'indent'; markers: ItemMarker[] }
  /** The break the editor puts into an empty line, so that it keeps its height. */
  | { kind: 'break' }

/**
 * One drawn line: the classes of its line element, its inline style and its pieces; `hangs`
 * for a list line's hanging indent, made of the markers of its ancestor items and its own item.
 */
export interface OpeningLine {
  classes: string[]
  parts: OpeningPart[]
  style?: string
  hangs?: ItemHang[]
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

/** A link "[text](address)" where the sticky pattern's `lastIndex` is, without copying the rest of the line. */
const linkPattern = /\[([^\][*_~()]+)\]\(([^\s()<>]+)\)/y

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
      linkPattern.lastIndex = at
      const match = linkPattern.exec(text)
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

/** Whether a line could open a block the opening view does not draw as a paragraph line. */
function isForeignBlock(line: string): boolean {
  return (
    /^\s/.test(line) || // indented code, continuation lines
    /^([-*+]|\d{1,9}[.)])(\s|$)/.test(line) || // list items
    /^(>|```|~~~|\||<|\[\^|\[[^\]]*\]:|!\[)/.test(line) || // quotes, fences, tables, HTML, footnotes, references, pictures
    /^(-{3,}|\*{3,}|_{3,}|={2,}|[-=]\s*$)/.test(line) || // rules and setext underlines
    /^#{1,6}(\s|$)|^#{7,}/.test(line) || // headings
    /\s{2}$/.test(line) || // hard breaks
    line.includes('\t') ||
    line.includes('|')
  )
}

/** A list item's line: its indent, its mark, and its text after the one blank that follows the mark. */
const itemPattern = /^( *)([-*+]|\d{1,9}[.)]) (\S.*)$/
const isRuleLine = (line: string) => /^([-*_])( *\1){2,} *$/.test(line)
const isListMarkLine = (line: string) => /^ *([-*+]|\d{1,9}[.)])( |$)/.test(line)
const fencePattern = /^(`{3,}|~{3,})([^`]*)$/

/**
 * The deepest quote or list nesting drawn here, far below the parser's own bound on nesting (past
 * which it reads a line as text): no document needs more, and a line of thousands of marks is
 * left to the editor.
 */
const deepestNesting = 8

/** Thrown inside a scan that meets something the opening view leaves to the editor. */
const notDrawn = new Error('not drawn')
const leave = (): never => {
  throw notDrawn
}
const orLeave = <T>(value: T | null): T => value ?? leave()

/** An item of a list being drawn, with the list it belongs to. */
interface OpenItem {
  indent: number
  content: number
  list: { marker: string; isNumber: boolean; column: NumberColumn | null }
  hang: ItemHang
}

/** One scan of a text's first lines into drawn lines. */
class Scan {
  readonly drawn: OpeningLine[] = []
  index: number

  /** One past the last line looked at. */
  last: number

  constructor(
    readonly lines: readonly string[],
    readonly start: number,
    /** How many lines fill the screenful, each at least as tall as the lowest text line. */
    private readonly maxLines: number,
  ) {
    this.index = start
    this.last = Math.min(lines.length, start + maxLines)
  }

  /**
   * Draws a line that is lower than the screenful's lines are counted at (a folded fence or
   * underline, a quote's gap), so that the scan looks one line further; a screenful of little
   * else is left to the editor.
   */
  short(line: OpeningLine): OpeningLine {
    if (this.last < this.lines.length) {
      if (this.last - this.start >= 4 * this.maxLines) leave()
      this.last++
    }
    return this.push(line)
  }

  line(at = this.index): string | undefined {
    return at < this.lines.length ? this.lines[at] : undefined
  }

  /** Whether the line at `at` is the document's final line break (an empty last line). */
  isFinalBreak(at: number): boolean {
    return at === this.lines.length - 1 && this.lines[at] === ''
  }

  /** Whether the scan has run out of lines to look at (the text's end or the screenful's). */
  isDone(at = this.index): boolean {
    return at >= this.last || this.isFinalBreak(at)
  }

  push(line: OpeningLine): OpeningLine {
    this.drawn.push(line)
    return line
  }

  lastLine(): OpeningLine {
    return this.drawn[this.drawn.length - 1]
  }

  /**
   * After a block: the one blank line that separates it from the next is drawn hidden at the
   * block's end, as is the document's final line break. Answers whether a block follows.
   * `isNextWithoutBlank` tells which lines may follow the block directly.
   */
  endBlock(isNextWithoutBlank: (line: string) => boolean = () => false): boolean {
    const line = this.line()
    if (line === undefined || this.index >= this.last) return false
    if (this.isFinalBreak(this.index)) {
      this.lastLine().parts.push({ kind: 'hidden' })
      this.index++
      return false
    }
    if (line !== '') {
      if (line.trim() === '' || !isNextWithoutBlank(line)) leave()
      return true
    }
    // A run of blank lines stands for empty paragraphs, which are not drawn here.
    const next = this.line(this.index + 1)
    if (next !== undefined && next.trim() === '' && !this.isFinalBreak(this.index + 1)) leave()
    this.lastLine().parts.push({ kind: 'hidden' })
    this.index++
    if (next !== undefined && this.isFinalBreak(this.index)) {
      this.index++
      return false
    }
    return this.index < this.last && next !== undefined
  }
}

const isAtxHeading = (line: string) => /^#{1,6} /.test(line)

function headingParts(title: string, level: number): OpeningPart[] {
  const outsideCode = title.replace(/`[^`]*`/g, '')
  if (title === '' || /[*_~[\]()#]/.test(outsideCode) || foreign.test(outsideCode)) leave()
  return orLeave(inlineParts(title, `cm-heading cm-heading--${level}`))
}

/** An ATX heading, drawn with plain text and code only. */
function drawAtxHeading(scan: Scan): boolean {
  const heading = orLeave(/^(#{1,6}) +(.*?)( +#+)? *$/.exec(scan.line()!))
  const [, hashes, title, closing] = heading
  const level = hashes.length
  const parts: OpeningPart[] = [{ kind: 'hidden' }, ...headingParts(title, level)]
  if (closing) parts.push({ kind: 'hidden' })
  scan.push({ classes: ['cm-block', 'cm-block--heading', `cm-block--level-${level}`, 'cm-block-first', 'cm-block-last'], parts })
  scan.index++
  return scan.endBlock(anyBlock)
}

/**
 * Whether a line may follow a one-line block (a heading, a rule, a closing fence) without a blank
 * line between: any may, as the next block's first line, which draws it or leaves it.
 */
const anyBlock = () => true

/** A paragraph, or a setext heading when its one line has an underline. */
function drawParagraph(scan: Scan): boolean {
  const first = scan.line()!
  const underline = scan.line(scan.index + 1)
  if (underline !== undefined && /^(=+|-+)$/.test(underline) && scan.index + 1 < scan.last) {
    if (isForeignBlock(first)) leave()
    const level = underline[0] === '=' ? 1 : 2
    const classes = ['cm-block', 'cm-block--heading', `cm-block--level-${level}`]
    scan.push({ classes: [...classes, 'cm-block-first'], parts: headingParts(first, level) })
    scan.short({ classes: [...classes, 'cm-block-last', 'cm-collapsed-line'], parts: [{ kind: 'hidden' }] })
    scan.index += 2
    return scan.endBlock(anyBlock)
  }
  let isFirst = true
  while (!scan.isDone() && scan.line() !== '') {
    const line = scan.line()!
    if (isForeignBlock(line)) leave()
    scan.push({ classes: ['cm-block', 'cm-block--paragraph', ...(isFirst ? ['cm-block-first'] : [])], parts: orLeave(inlineParts(line)) })
    isFirst = false
    scan.index++
  }
  if (scan.index < scan.last || scan.last === scan.lines.length) scan.lastLine().classes.push('cm-block-last')
  return scan.endBlock()
}

/** A thematic break: a line of three or more of one of "-", "*", "_". */
function drawRule(scan: Scan): boolean {
  scan.push({ classes: ['cm-block', 'cm-block--rule', 'cm-block-first', 'cm-block-last', 'cm-rule-line'], parts: [{ kind: 'hidden' }] })
  scan.index++
  return scan.endBlock(anyBlock)
}

/** Code text in the code face; an empty code line keeps its height through a break. */
function codeParts(code: string): OpeningPart[] {
  if (code.includes('{{')) leave() // variables show their values even in code
  return code === '' ? [{ kind: 'break' }] : [run(code, 'cm-monospace')]
}

/** A fenced code block: its fence lines folded, its code shown plain, as the editor shows it. */
function drawFencedCode(scan: Scan): boolean {
  const [, fence] = fencePattern.exec(scan.line()!)!
  const classes = ['cm-block', 'cm-block--code']
  scan.short({ classes: [...classes, 'cm-block-first', 'cm-collapsed-line'], parts: [{ kind: 'hidden' }] })
  scan.index++
  for (; !scan.isDone(); scan.index++) {
    const line = scan.line()!
    if (line === fence) {
      scan.short({ classes: [...classes, 'cm-block-last', 'cm-collapsed-line'], parts: [{ kind: 'hidden' }] })
      scan.index++
      return scan.endBlock(anyBlock)
    }
    // A longer closing fence, or one with blanks, is left to the editor; a shorter one is code.
    const closer = /^ {0,3}(`{3,}|~{3,})[ \t]*$/.exec(line)
    if (closer && closer[1][0] === fence[0] && closer[1].length >= fence.length) leave()
    scan.push({ classes: [...classes], parts: codeParts(line) })
  }
  // The screenful ends inside the code; an unclosed fence runs to the text's end in the editor too.
  if (scan.index >= scan.lines.length || scan.isFinalBreak(scan.index)) leave()
  return false
}

/** An indented code block: lines of four blanks and code, its blanks shown before the code. */
function drawIndentedCode(scan: Scan): boolean {
  const classes = ['cm-block', 'cm-block--code']
  let isFirst = true
  while (!scan.isDone() && scan.line() !== '') {
    const line = scan.line()!
    if (!/^ {4}\S/.test(line) || line.includes('\t')) leave()
    // Code below a blank line goes on in the same block.
    if (scan.line(scan.index + 1) === '' && /^\s/.test(scan.line(scan.index + 2) ?? '')) leave()
    scan.push({ classes: [...classes, ...(isFirst ? ['cm-block-first'] : [])], parts: [{ kind: 'text', text: '    ' }, ...codeParts(line.slice(4))] })
    isFirst = false
    scan.index++
  }
  if (scan.index < scan.last || scan.last === scan.lines.length) scan.lastLine().classes.push('cm-block-last')
  return scan.endBlock()
}

/** The quote marks that begin a line ("> " each, the last blank optional at a line's end) and the rest. */
function quoteMarks(line: string): { level: number; rest: string } {
  const match = orLeave(/^>( >)*( |$)/.exec(line))
  const level = (match[0].match(/>/g) ?? []).length
  if (level > deepestNesting) leave()
  return { level, rest: line.slice(match[0].length) }
}

/**
 * A block quote of paragraphs, nested quotes and one-line list items, with gaps (lines of quote
 * marks only) between its paragraphs. Lazy continuation lines, items that go on over a line and
 * anything else inside are left to the editor.
 */
function drawQuote(scan: Scan): boolean {
  const classes = ['cm-block', 'cm-block--quote']
  let previous: 'start' | 'text' | 'gap' | { marker: string; level: number } = 'start'
  let level = 0
  const startIndex = scan.drawn.length
  while (!scan.isDone() && scan.line() !== '') {
    const line = scan.line()!
    if (!line.startsWith('>')) leave() // a lazy continuation, or a block right below the quote
    const marks = quoteMarks(line)
    const hidden: OpeningPart[] = Array.from({ length: marks.level }, () => ({ kind: 'hidden' }))
    const around = Array.from({ length: marks.level }, () => 'cm-quote').join(' ')
    const style = `--quote-level: ${marks.level}`
    const lineClasses = [...classes, ...(scan.drawn.length === startIndex ? ['cm-block-first'] : [])]
    // A deeper line begins a nested quote; a shallower one would go on the one above lazily,
    // unless it is a gap, which ends the deeper quote.
    if (marks.rest !== '' && previous !== 'start' && previous !== 'gap' && marks.level < level) leave()
    if (marks.rest === '') {
      if (previous === 'start' || previous === 'gap' || /\s$/.test(line)) leave()
      scan.short({ classes: [...lineClasses, 'cm-quote-line', 'cm-quote-gap'], parts: hidden, style })
      previous = 'gap'
    } else {
      const item = itemPattern.exec(marks.rest)
      if (item && !isRuleLine(marks.rest)) {
        const [, , mark, text] = item
        const isNumber = /\d/.test(mark)
        const marker = isNumber ? mark.slice(-1) : mark
        const isSameList = typeof previous === 'object' && previous.marker === marker && previous.level === marks.level
        if (previous === 'text' || (typeof previous === 'object' && !isSameList)) leave()
        const task = /^\[([ xX])\] (\S.*)$/.exec(text)
        if (/^\[.?\]/.test(text) && (!task || isNumber)) leave()
        const body = task ? task[2] : text
        if (isForeignBlock(body)) leave()
        const inline = orLeave(inlineParts(` ${body}`, around))
        const markParts: OpeningPart[] = isNumber
          ? [run(mark, joined(around, 'cm-mark'))]
          : task
            ? [{ kind: 'hidden' }, { kind: 'checkbox', checked: task[1] !== ' ' }]
            : [{ kind: 'widget', className: 'cm-bullet cm-bullet--1' }]
        scan.push({ classes: [...lineClasses, 'cm-quote-line'], parts: [...hidden, ...markParts, ...inline], style })
        previous = { marker, level: marks.level }
      } else {
        if (typeof previous === 'object' || isForeignBlock(marks.rest)) leave()
        scan.push({ classes: [...lineClasses, 'cm-quote-line'], parts: [...hidden, ...orLeave(inlineParts(marks.rest, around))], style })
        previous = 'text'
      }
    }
    level = marks.level
    scan.index++
  }
  const isEnded = scan.index < scan.last || scan.last === scan.lines.length
  if (isEnded) {
    if (previous === 'gap') leave()
    scan.lastLine().classes.splice(scan.lastLine().classes.indexOf('cm-quote-line'), 0, 'cm-block-last')
  }
  return scan.endBlock()
}

const isItemStart = (line: string) => itemPattern.test(line) && !isRuleLine(line) && !/^ /.test(line)

/**
 * A top-level list with its nested lists: items of one line, with continuation lines indented
 * to the item's text, tight or with one blank line before a further item (loose). Each top-level
 * item is one block; its lines hang by the width of their markers and their ancestors'.
 */
function drawList(scan: Scan): boolean {
  const open: OpenItem[] = []
  // The list and kind of the top-level item above, whose block the line above ends.
  let top: { list: OpenItem['list']; kind: ListKind } | null = null
  let isAfterBlank = false
  const blockClasses = (kind: ListKind) => ['cm-block', 'cm-block--listItem', `cm-list--${kind}`]
  for (; !scan.isDone(); scan.index++) {
    const line = scan.line()!
    if (line === '') {
      // One blank line between items, at any depth, is drawn hidden at the end of the line above.
      const next = scan.line(scan.index + 1)
      if (isAfterBlank || next === undefined || scan.isFinalBreak(scan.index + 1)) break
      const nextItem = isRuleLine(next) ? null : itemPattern.exec(next)
      const sibling = nextItem ? open.find((item) => item.indent === nextItem[1].length) : undefined
      const nextMarker = nextItem && (/\d/.test(nextItem[2]) ? nextItem[2].slice(-1) : nextItem[2])
      // Text indented below the blank goes on in an item, as a paragraph of its own: left to the editor.
      if (/^\s/.test(next) && !sibling) leave()
      if (!sibling || sibling.list.marker !== nextMarker) break
      scan.lastLine().parts.push({ kind: 'hidden' })
      isAfterBlank = true
      continue
    }
    const item = isRuleLine(line) ? null : itemPattern.exec(line)
    if (!item) {
      // A continuation line of the innermost item, right below its lines.
      const indent = /^ */.exec(line)![0].length
      const innermost = open[open.length - 1]
      if (indent === 0 || isAfterBlank) break
      if (indent !== innermost.content || isForeignBlock(line.slice(indent)) || isListMarkLine(line)) leave()
      const hangs = open.map((entry) => entry.hang)
      scan.push({
        classes: [...blockClasses(open[0].hang.kind), 'cm-hanging', 'cm-item-line'],
        parts: [{ kind: 'indent', markers: hangs.flatMap((hang) => hang.markers) }, ...orLeave(inlineParts(line.slice(indent)))],
        hangs,
      })
      continue
    }
    const [, spaces, mark, text] = item
    const indent = spaces.length
    const isNumber = /\d/.test(mark)
    const marker = isNumber ? mark.slice(-1) : mark
    // A sibling of an open item, or the first child of the innermost one.
    let depth = open.findIndex((entry) => entry.indent === indent)
    if (depth < 0) {
      if (open.length === 0 ? indent !== 0 : indent !== open[open.length - 1].content) leave()
      depth = open.length
    }
    if (depth >= deepestNesting) leave()
    const sibling = depth < open.length ? open[depth] : null
    if (sibling && (sibling.list.marker !== marker || sibling.list.isNumber !== isNumber)) leave()
    if (!sibling && isAfterBlank) leave()
    // A nested list follows its parent's text, which only a bullet or a number 1 may interrupt.
    if (isNumber && !sibling && depth > 0 && !/^1[.)]$/.test(mark)) leave()
    const task = /^\[([ xX])\] (\S.*)$/.exec(text)
    if (/^\[.?\]/.test(text) && !task) leave()
    const body = task ? task[2] : text
    if (isForeignBlock(body)) leave()
    const kind: ListKind = task ? 'task' : isNumber ? 'number' : 'bullet'
    const list = sibling?.list ?? { marker, isNumber, column: isNumber ? { marks: [], kind } : null }
    list.column?.marks.push(mark)
    const markers: ItemMarker[] = []
    if (list.column) markers.push({ kind: 'number', text: mark, column: list.column })
    if (task) markers.push({ kind: 'box', checked: task[1] !== ' ' })
    else if (!isNumber) markers.push({ kind: 'bullet' })
    open.length = depth
    const entry: OpenItem = { indent, content: indent + mark.length + 1, list, hang: { kind, markers } }
    open.push(entry)

    // The markers as the editor draws them: a number stays as typed, a bullet is drawn, a task's
    // box stands in for it; the blank after each mark is text, joined with the item's first text.
    const parts: OpeningPart[] = []
    if (depth > 0) parts.push({ kind: 'indent', markers: open.slice(0, depth).flatMap((ancestor) => ancestor.hang.markers) })
    if (list.column) parts.push({ kind: 'number', text: mark, column: list.column }, { kind: 'text', text: ' ' })
    else if (task) parts.push({ kind: 'hidden' })
    else parts.push({ kind: 'widget', className: `cm-bullet cm-bullet--${(depth % 3) + 1}` }, { kind: 'text', text: ' ' })
    if (task) parts.push({ kind: 'checkbox', checked: task[1] !== ' ' }, { kind: 'text', text: ' ' })
    parts.push(...orLeave(inlineParts(body)))
    mergeTexts(parts)

    if (depth === 0) {
      const isSameBlockKind = top !== null && top.list === list && top.kind === kind
      if (top) insertAfterLast(scan.lastLine().classes, isSameBlockKind ? ['cm-block-last', 'cm-before--listItem'] : ['cm-block-last'])
      top = { list, kind }
      const classes = [...blockClasses(kind), 'cm-block-first', ...(isSameBlockKind ? ['cm-after--listItem'] : [])]
      scan.push({ classes: [...classes, 'cm-hanging'], parts, hangs: [entry.hang] })
    } else {
      const hangs = open.map((openItem) => openItem.hang)
      scan.push({ classes: [...blockClasses(open[0].hang.kind), 'cm-hanging', 'cm-nested-item'], parts, hangs })
    }
    isAfterBlank = false
  }
  const isEnded = !(scan.index >= scan.last && scan.last < scan.lines.length)
  // A number column is as wide as its list's widest numbers, so every numbered list must end in view.
  if (!isEnded && open.some((entry) => entry.list.isNumber)) leave()
  if (isEnded && top) insertAfterLast(scan.lastLine().classes, ['cm-block-last'])
  return scan.endBlock(isAtxHeading)
}

/** Puts block-end classes into a list line's classes where the editor has them: after its block classes. */
function insertAfterLast(classes: string[], names: string[]): void {
  const at = classes.indexOf('cm-hanging')
  classes.splice(at < 0 ? classes.length : at, 0, ...names)
}

/** Joins neighbouring plain text pieces, as one text node of the editor. */
function mergeTexts(parts: OpeningPart[]): void {
  for (let index = parts.length - 1; index > 0; index--) {
    const [before, after] = [parts[index - 1], parts[index]]
    if (before.kind === 'text' && after.kind === 'text') parts.splice(index - 1, 2, { kind: 'text', text: before.text + after.text })
  }
}

/** Draws the block that begins at the scan's line: answers whether another block follows. */
function drawBlock(scan: Scan): boolean {
  const line = scan.line()!
  if (line.trim() === '') leave()
  if (isAtxHeading(line)) return drawAtxHeading(scan)
  if (isItemStart(line)) return drawList(scan)
  if (isRuleLine(line) && /^(-{3,}|\*{3,}|_{3,})$/.test(line)) {
    // Three dashes on the text's first line open front matter; and on its first body line a rule,
    // which has no text, is placed by the editor's caret, which the opening view cannot measure.
    if (scan.index === scan.start) leave()
    return drawRule(scan)
  }
  if (line.startsWith('>')) return drawQuote(scan)
  if (fencePattern.test(line)) {
    // The editor puts its caret on the first body line; beside a code block it draws one of its own.
    if (scan.index === scan.start) leave()
    return drawFencedCode(scan)
  }
  if (/^ {4}\S/.test(line)) {
    if (scan.index === scan.start) leave()
    return drawIndentedCode(scan)
  }
  return drawParagraph(scan)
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
  const end = commentEnd(lines)
  if (end === -2) return null
  if (end >= 0 && (lines[end + 1] ?? '') === '') return null
  const scan = new Scan(lines, end + 1, maxLines)
  for (let index = 0; index <= end; index++) scan.push({ classes: ['cm-collapsed-line'], parts: [{ kind: 'hidden' }] })
  try {
    while (!scan.isDone() && drawBlock(scan)) {
      // Each block moves the scan on to the next one.
    }
  } catch (failure) {
    if (failure === notDrawn) return null
    throw failure
  }
  if (scan.drawn.length <= end + 1) return null
  if (end >= 0) {
    const first = scan.drawn[end + 1]
    const at = first.classes.indexOf('cm-block-first')
    first.classes.splice(at < 0 ? first.classes.length : at + 1, 0, 'cm-first-line')
  }
  return scan.drawn
}
