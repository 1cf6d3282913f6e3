/**
 * Two measures of a single line of Markdown that the typing rules, block moves, the list
 * helpers and the blocks model all share: where the line's text starts after its block marks,
 * and at which column a list item's text starts.
 */
import { syntaxTree } from '@codemirror/language'
import type { EditorState } from '@codemirror/state'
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
