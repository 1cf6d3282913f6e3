/**
 * Two measures of a single line of Markdown that the typing rules, block moves, the list
 * helpers and the blocks model all share: where the line's text starts after its block marks,
 * and at which column a list item's text starts.
 */
import { syntaxTree } from '@codemirror/language'
import type { ChangeSpec, EditorState, Line } from '@codemirror/state'
import type { SyntaxNode } from '@lezer/common'
import { isBareMarkLine } from './dialect'

/**
 * The block marks at a line's start, one kind only: a heading's "#" marks with the blank after
 * them; or a run of quote marks; or a list mark with exactly one blank and an optional task box.
 */
export const lineMarkPattern = /^(?:[ \t]{0,3}#{1,6}[ \t]+|(?:[ \t]*>[ \t]?)+|[ \t]*(?:[-*+]|\d{1,9}[.)])[ \t](?:\[[ xX]\] ?)?)/

/**
 * Where a line's text starts, as an offset into `line` (a line's text without its line break):
 * after its heading marks, its quote marks, or its list mark with its task box; 0 when it has
 * none. This is a line's "text start" or "content start" judged by its text alone;
 * `lineContentStart` adds what only the syntax tree can tell (code, HTML, front matter and bare
 * mark lines keep their line start).
 */
export function lineTextStart(line: string): number {
  const match = lineMarkPattern.exec(line)
  return match ? match[0].length : 0
}

const listMarkerPattern = /^([ \t]*)([-*+]|\d{1,9}[.)])([ \t]*)/

/**
 * The column at which a list item's text starts, measured on its first line (with any quote
 * marks already taken off): the blanks before the mark, the mark and the blanks after it — one
 * blank when there are more than four (the text is then indented code) or nothing follows the
 * mark, and never less than one. 0 when the line has no list mark. Also called the item's
 * "text column", "item text column" and its content indent (`listContentIndent`).
 */
export function listItemTextColumn(line: string): number {
  const match = listMarkerPattern.exec(line)
  if (!match) return 0
  const [whole, indent, marker, blanks] = match
  if (whole.length < line.length && blanks === '') return 0
  const after = blanks.length > 4 || whole.length === line.length ? 1 : Math.max(1, blanks.length)
  return indent.length + marker.length + after
}

/**
 * The position where the text of the line at `pos` starts in an editor state: the line start
 * plus the length of its marks (`lineTextStart`), or the line start itself when the line lies
 * in a code block, an HTML block or front matter, or is a bare mark line.
 */
export function lineContentStart(state: EditorState, pos: number): number {
  const line = state.doc.lineAt(pos)
  const marks = lineTextStart(line.text)
  if (marks === 0 || isBareMarkLine(state, pos)) return line.from
  for (let node: SyntaxNode | null = syntaxTree(state).resolve(line.from, 1); node; node = node.parent) {
    if (/^(?:FencedCode|CodeBlock|HTMLBlock|Frontmatter)$/.test(node.name) && node.from <= line.from && node.to >= line.from) return line.from
  }
  return line.from + marks
}

/**
 * The length of a line's prefix: its quote marks, heading marks, a bullet or number marker with
 * an optional task box, and the leading blanks before its content.
 */
export function linePrefixLength(line: string): number {
  const match = /^(?:[ \t]*>[ \t]?)*(?:[ \t]{0,3}#{1,6}(?=[ \t]|$)[ \t]*)?(?:[ \t]*(?:[-*+]|\d{1,9}[.)])(?:[ \t]+|$)(?:\[[ xX]\](?:[ \t]+|$))?)?[ \t]*/.exec(line)
  return match ? match[0].length : 0
}

/** Whether a line reads like a list marker line: optional blanks, a marker, then a blank or the line end. */
export const looksLikeListMarker = (line: string): boolean => /^[ \t]*(?:[-*+]|\d{1,9}[.)])(?:[ \t]|$)/.test(line)

/** The list item that starts on the line at `pos`, if any. */
export function listItemStartingAt(state: EditorState, pos: number): SyntaxNode | null {
  const line = state.doc.lineAt(pos)
  // Past the quote marks: a list item in a quote starts after them.
  const quote = /^(?:[ \t]*>[ \t]?)*/.exec(line.text)![0].length
  const rest = line.text.slice(quote)
  const first = line.from + quote + (rest.length - rest.trimStart().length)
  for (let node: SyntaxNode | null = syntaxTree(state).resolveInner(first, 1); node; node = node.parent) {
    if (node.name === 'ListItem') return state.doc.lineAt(node.from).number === line.number ? node : null
  }
  return null
}

/** The innermost list item around `pos`. */
export function listItemAround(state: EditorState, pos: number): SyntaxNode | null {
  for (let node: SyntaxNode | null = syntaxTree(state).resolveInner(pos, 1); node; node = node.parent) if (node.name === 'ListItem') return node
  return null
}

const setextUnderline = /^ {0,3}(?:=+|-+)[ \t]*$/

/** Whether a table row stands on the line [from, to]: a line mark there would end the table above it. */
function inTable(state: EditorState, from: number, to: number): boolean {
  let found = false
  syntaxTree(state).iterate({
    from,
    to,
    enter: (ref) => {
      if (found) return false
      if (ref.name === 'Table' && ref.from <= to && ref.to > from) found = true
      return !found
    },
  })
  return found
}

/**
 * The lines the line commands work on, by number: every line of every selection range, each
 * once; not a blank line of a non-empty range, a setext underline, nor a line that starts in
 * code or front matter, nor a table's row.
 */
export function formatLines(state: EditorState): number[] {
  const numbers = new Set<number>()
  for (const range of state.selection.ranges) {
    const first = state.doc.lineAt(range.from).number
    const last = state.doc.lineAt(range.to).number
    for (let number = first; number <= last; number++) {
      const line = state.doc.line(number)
      if (!range.empty && line.text.trim() === '') continue
      if (number > 1 && setextUnderline.test(line.text) && !listItemStartingAt(state, line.from)) {
        const above = state.doc.line(number - 1).text
        if (above.trim() !== '') continue
      }
      let inCode = false
      for (let node: SyntaxNode | null = syntaxTree(state).resolveInner(line.from, 1); node; node = node.parent) {
        if (/^(?:FencedCode|CodeBlock|Frontmatter)$/.test(node.name) && node.from <= line.from) inCode = true
      }
      if (!inCode && !inTable(state, line.from, line.to)) numbers.add(number)
    }
  }
  return [...numbers].sort((a, b) => a - b)
}

/**
 * The changes that give each target line a new prefix. With `isReindented`, the later lines of
 * a list item whose first line changes its prefix width shift by that much; a setext heading's
 * text line loses its underline line, so the heading takes its new level or becomes a paragraph.
 */
export function replaceLinePrefixes(
  state: EditorState,
  targets: readonly number[],
  newPrefix: (line: Line, index: number) => string,
  isReindented: boolean,
): ChangeSpec[] {
  const { doc } = state
  const targetSet = new Set(targets)
  const prefixes = targets.map((number, index) => newPrefix(doc.line(number), index))
  const shift = new Map<number, number>()
  if (isReindented) {
    targets.forEach((number, index) => {
      const line = doc.line(number)
      const item = listItemStartingAt(state, line.from)
      if (!item) return
      const delta = prefixes[index].length - linePrefixLength(line.text)
      if (!delta) return
      const last = doc.lineAt(item.to).number
      for (let later = number + 1; later <= last; later++) shift.set(later, (shift.get(later) ?? 0) + delta)
    })
  }
  const changes: ChangeSpec[] = []
  for (const [number, delta] of shift) {
    if (targetSet.has(number) || !delta) continue
    const line = doc.line(number)
    if (line.text.trim() === '' || (looksLikeListMarker(line.text) && !listItemStartingAt(state, line.from))) continue
    if (delta > 0) changes.push({ from: line.from, insert: ' '.repeat(delta) })
    else changes.push({ from: line.from, to: line.from + Math.min(-delta, /^[ \t]*/.exec(line.text)![0].length) })
  }
  targets.forEach((number, index) => {
    const line = doc.line(number)
    let prefix = prefixes[index]
    const delta = shift.get(number) ?? 0
    if (delta > 0) prefix = ' '.repeat(delta) + prefix
    else if (delta < 0) prefix = prefix.slice(Math.min(-delta, /^ */.exec(prefix)![0].length))
    const old = linePrefixLength(line.text)
    if (doc.sliceString(line.from, line.from + old) !== prefix) changes.push({ from: line.from, to: line.from + old, insert: prefix })
    if (number < doc.lines && !targetSet.has(number + 1)) {
      const next = doc.line(number + 1)
      const heading = syntaxTree(state).resolveInner(line.from + old, 1)
      let node: SyntaxNode | null = heading
      while (node && !node.name.startsWith('SetextHeading')) node = node.parent
      if (node && setextUnderline.test(next.text) && doc.lineAt(node.to).number === next.number) {
        changes.push({ from: line.to, to: next.to })
      }
    }
  })
  return changes
}

/** Deletes the list marker, its blanks and task box of each given line that starts an item; the item's later lines lose as much indentation. */
export function removeListMarks(state: EditorState, lines: readonly number[]): ChangeSpec[] {
  const { doc } = state
  const given = new Set(lines)
  const changes: ChangeSpec[] = []
  for (const number of lines) {
    const line = doc.line(number)
    const item = listItemStartingAt(state, line.from)
    if (!item) continue
    const quote = /^(?:[ \t]*>[ \t]?)*/.exec(line.text)![0].length
    const lead = quote + /^[ \t]*/.exec(line.text.slice(quote))![0].length
    const end = linePrefixLength(line.text)
    if (end <= lead) continue
    changes.push({ from: line.from + lead, to: line.from + end })
    const width = end - lead
    const last = doc.lineAt(item.to).number
    for (let later = number + 1; later <= last; later++) {
      const next = doc.line(later)
      if (given.has(later) || next.text.trim() === '') continue
      const blanks = Math.min(width, /^[ \t]*/.exec(next.text)![0].length)
      if (blanks) changes.push({ from: next.from, to: next.from + blanks })
    }
  }
  return changes
}

const itemMarkerEndPattern = /^[ \t]*(?:[-*+]|\d{1,9}[.)])(?:[ \t]+\[[ xX]\] ?|[ \t]*$|[ \t]?)/

/**
 * Where a list marker line's marker part ends, as an offset into `line`, or -1 when the line
 * has no list marker: after blanks and a task box with an optional blank; at the line end when
 * only blanks follow the marker; else after one optional blank.
 */
export function itemMarkerEnd(line: string): number {
  const match = itemMarkerEndPattern.exec(line)
  return match ? match[0].length : -1
}

const quotePrefixRun = /^(?:[ \t]*>[ \t]?)+/

/** The length of a line's quote prefix: its leading run of optional blanks, ">" and an optional blank; 0 when it has none. */
export function quotePrefixLength(line: string): number {
  return quotePrefixRun.exec(line)?.[0].length ?? 0
}

/** True for a line that starts with a quote mark. */
export function isQuoteLine(line: string): boolean {
  return /^[ \t]*>/.test(line)
}

/** True for a line of blanks only. */
export function isBlankLine(line: string): boolean {
  return /^[ \t]*$/.test(line)
}

const quoteMarksPattern = /^[ \t]*(?:>[ \t]?)+/

/** A line's text without its leading quote marks and the blanks between them. */
export function withoutQuoteMarks(line: string): string {
  const match = quoteMarksPattern.exec(line)
  return match ? line.slice(match[0].length) : line
}

const codeLikeNodes = /^(?:FencedCode|CodeBlock|HTMLBlock|CommentBlock)$/

/** Whether `pos` lies inside a fenced or indented code block, an HTML block or a comment block. */
export function inCodeLike(state: EditorState, pos: number): boolean {
  for (const side of [1, -1] as const) {
    for (let node: SyntaxNode | null = syntaxTree(state).resolve(pos, side); node; node = node.parent) {
      if (codeLikeNodes.test(node.name) && node.from <= pos && pos <= node.to) return true
    }
  }
  return false
}

/**
 * The indentation (in columns of blanks) of a list item's continuation line: a line that starts
 * with blanks, is not line 1 and not itself a list mark line, inside a list item that began on
 * an earlier line. 0 for any other line.
 */
export function continuationIndent(state: EditorState, lineNumber: number): number {
  if (lineNumber <= 1 || lineNumber > state.doc.lines) return 0
  const line = state.doc.line(lineNumber)
  const indent = /^[ \t]*/.exec(line.text)![0].length
  if (indent === 0 || listItemTextColumn(line.text) > 0) return 0
  const at = indent < line.text.length ? line.from + indent : line.from
  for (let node: SyntaxNode | null = syntaxTree(state).resolve(at, indent < line.text.length ? 1 : -1); node; node = node.parent) {
    if (node.name === 'ListItem') return node.from < line.from ? indent : 0
  }
  return 0
}

/**
 * The Markdown text of [from, to] without its comments: comment blocks go with their whole
 * lines and the line break after them, inline comments alone.
 */
export function textWithoutComments(state: EditorState, from: number, to: number): string {
  const doc = state.doc
  const cuts: [number, number][] = []
  syntaxTree(state).iterate({
    from,
    to,
    enter: (node) => {
      if (node.name === 'CommentBlock') {
        const start = doc.lineAt(node.from).from
        const endLine = doc.lineAt(node.to)
        cuts.push([start, Math.min(doc.length, endLine.to + 1)])
        return false
      }
      if (node.name === 'Comment') {
        cuts.push([node.from, node.to])
        return false
      }
      return undefined
    },
  })
  let text = ''
  let at = from
  for (const [cutFrom, cutTo] of cuts) {
    const start = Math.max(cutFrom, from)
    if (start > at) text += doc.sliceString(at, start)
    at = Math.max(at, Math.min(cutTo, to))
  }
  return text + (at < to ? doc.sliceString(at, to) : '')
}
