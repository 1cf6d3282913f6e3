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
