/**
 * The editor's blocks: whole-line ranges with a type, in document order, the rule by which runs
 * of blank lines stand for empty paragraphs, ordered-list renumbering and heading shifts. The
 * rules are plain functions; `blockClassPlugin` only draws the line classes from them.
 */

/** Optional blanks, a list mark, then blanks or the line end. */
export const listMarkPattern = /^[ \t]*(?:[-*+]|\d{1,9}[.)])(?=[ \t]|$)[ \t]*/

/** One or more quote marks, each optional blanks, ">" and an optional blank. */
export const quotePrefixPattern = /^(?:[ \t]*>[ \t]?)+/

/**
 * The line numbers of a run of blank lines (`first` to `last`) that stand for empty paragraphs.
 * Between two blocks every second line from the second on counts, at the document start every
 * second line from the first, each only when at least one more blank line follows it.
 */
export function emptyBlockLines(first: number, last: number, isDocumentStart: boolean): number[] {
  const lines: number[] = []
  for (let line = isDocumentStart ? first : first + 1; line < last; line += 2) lines.push(line)
  return lines
}

/** How many empty paragraphs `count` blank lines stand for. */
export function emptyBlockCount(count: number, isDocumentStart: boolean): number {
  if (count <= 0) return 0
  return isDocumentStart ? Math.floor(count / 2) : Math.floor((count - 1) / 2)
}

/** A block range: whole lines with the block's type (see `blockRanges`). */
export interface BlockRange {
  from: number
  to: number
  type: 'paragraph' | 'heading' | 'listItem' | 'code' | 'quote' | 'table' | 'rule' | 'html' | 'reference' | 'frontmatter' | 'other'
  level: number
  hasOwnLine: boolean
  list?: number
  kind?: 'task' | 'number' | 'bullet'
}

/** Index of the last range that starts at or before `pos`; 0 before the first, −1 for none. */
export function blockIndexAt(ranges: readonly Pick<BlockRange, 'from'>[], pos: number): number {
  if (ranges.length === 0) return -1
  let low = 0
  let high = ranges.length - 1
  while (low < high) {
    const middle = (low + high + 1) >> 1
    if (ranges[middle].from <= pos) low = middle
    else high = middle - 1
  }
  return low
}

/** The few document operations these rules need; a CodeMirror `Text` has them. */
export interface LineDoc {
  readonly length: number
  lineAt(pos: number): { number: number; from: number; to: number; text: string }
  sliceString(from: number, to?: number): string
}

/** The line a range ends on: the line before when it ends exactly at a line start and is not empty. */
export function lastLineOf(doc: LineDoc, range: { from: number; to: number }): number {
  const line = doc.lineAt(range.to)
  return range.to > range.from && line.from === range.to && line.number > 1 ? line.number - 1 : line.number
}

const atxPattern = /^( {0,3})(#{1,6})(?=[ \t]|$)/
const setextPattern = /^ {0,3}(?:=+|-+)[ \t]*$/

/**
 * A heading's text with its level moved by `delta` (kept within 1 to 6): an ATX heading gets
 * the new number of "#"; a setext heading becomes one ATX line followed by the lines after its
 * underline. Any other text is returned unchanged.
 */
export function shiftHeading(text: string, level: number, delta: number, lineBreak = '\n'): string {
  if (delta === 0) return text
  const next = Math.min(6, Math.max(1, level + delta))
  const lines = text.split(lineBreak)
  const atx = atxPattern.exec(lines[0])
  if (atx) {
    lines[0] = atx[1] + '#'.repeat(next) + lines[0].slice(atx[0].length)
    return lines.join(lineBreak)
  }
  const underline = lines.findIndex((line, index) => index > 0 && setextPattern.test(line))
  if (underline < 0) return text
  const heading = `${'#'.repeat(next)} ${lines
    .slice(0, underline)
    .map((line) => line.trim())
    .join(' ')}`
  return [heading, ...lines.slice(underline + 1)].join(lineBreak)
}

/**
 * The change that shifts the heading of a block range by `delta`, leaving its settings comment
 * line untouched; null when nothing changes.
 */
export function shiftBlockHeading(
  doc: LineDoc,
  range: Pick<BlockRange, 'from' | 'to' | 'level' | 'hasOwnLine'>,
  delta: number,
): { from: number; to: number; insert: string } | null {
  let from = range.from
  if (range.hasOwnLine) {
    const line = doc.lineAt(range.from)
    if (line.to >= range.to) return null
    from = line.to + 1
  }
  const text = doc.sliceString(from, range.to)
  const shifted = shiftHeading(text, range.level, delta)
  return shifted === text ? null : { from, to: range.to, insert: shifted }
}
