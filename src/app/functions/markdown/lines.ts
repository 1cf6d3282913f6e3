/**
 * Two measures of a single line of Markdown that the typing rules, block moves, the list
 * helpers and the blocks model all share: where the line's text starts after its block marks,
 * and at which column a list item's text starts.
 */

/**
 * The block marks at a line's start, one kind only: a heading's "#" marks with the blank after
 * them; or a run of quote marks; or a list mark with exactly one blank and an optional task box.
 */
export const lineMarkPattern = /^(?:[ \t]{0,3}#{1,6}[ \t]+|(?:[ \t]*>[ \t]?)+|[ \t]*(?:[-*+]|\d{1,9}[.)])[ \t](?:\[[ xX]\] ?)?)/

/**
 * Where a line's text starts, as an offset into `line` (a line's text without its line break):
 * after its heading marks, its quote marks, or its list mark with its task box; 0 when it has
 * none. This is the "text start" or "content start" (`lineContentStart`) of a line; callers
 * that know the syntax tree keep the line start for lines inside code, HTML or front matter and
 * for bare mark lines, which this text-only measure cannot tell.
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
