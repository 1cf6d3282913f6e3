/**
 * The relaxed table grammar: a paragraph whose first line has an unescaped "|" becomes a table
 * when its second line is a delimiter row (a header above it), or when its first line is a
 * delimiter row itself (no header). Header and delimiter rows need not have as many cells.
 * The node names are those of the GitHub table extension.
 */
import { tags } from '@lezer/highlight'
import type { BlockContext, Element, LeafBlock, LeafBlockParser, Line, MarkdownConfig } from '@lezer/markdown'

/** A delimiter row: optional quote marks and blanks, an optional pipe, then dash cells, one closed by a pipe. */
export const delimiterRowPattern = /^[>\s]*\|?(\s*:?-+:?\s*\|)+(\s*:?-+:?\s*)?$/

/** True when `text` holds a "|" that no backslash hides, from `from` on. */
export function hasUnescapedPipe(text: string, from = 0): boolean {
  // Most lines have no pipe at all, which the built-in search finds fastest.
  const first = text.indexOf('|', from)
  if (first < 0) return false
  for (let at = from; at < text.length; at++) {
    const char = text.charCodeAt(at)
    if (char === 124 /* | */) return true
    if (char === 92 /* \ */) at++
  }
  return false
}

/**
 * Scans one row: every unescaped "|" closes a cell; a cell runs from its first to its last
 * character that is not a blank or tab (an escaped character always counts). A leading pipe
 * opens no cell, a trailing one adds none, and blanks between two pipes count as one empty
 * cell. Answers the cell count; with `found`, also reports every cell and pipe.
 */
export function scanTableRow(
  text: string,
  from = 0,
  found?: { cell(from: number, to: number): void; pipe(at: number): void },
): number {
  let count = 0
  let isFirst = true
  let cellStart = -1
  let cellEnd = -1
  let isEscaped = false
  for (let at = from; at < text.length; at++) {
    const char = text.charCodeAt(at)
    if (char === 124 /* | */ && !isEscaped) {
      if (!isFirst || cellStart > -1) count++
      isFirst = false
      if (found) {
        if (cellStart > -1) found.cell(cellStart, cellEnd)
        found.pipe(at)
      }
      cellStart = cellEnd = -1
    } else if (isEscaped || (char !== 32 && char !== 9)) {
      if (cellStart < 0) cellStart = at
      cellEnd = at + 1
    }
    isEscaped = !isEscaped && char === 92 /* \ */
  }
  if (cellStart > -1) {
    count++
    found?.cell(cellStart, cellEnd)
  }
  return count
}

/** The cell count of a delimiter row given as a whole line (quote marks allowed in front). */
function delimiterCells(line: string): number {
  const prefix = /^[>\s]*/.exec(line)![0].length
  return scanTableRow(line, prefix)
}

function rowContent(cx: BlockContext, text: string, from: number, offset: number): Element[] {
  const elements: Element[] = []
  scanTableRow(text, from, {
    cell: (start, end) =>
      elements.push(cx.elt('TableCell', offset + start, offset + end, cx.parser.parseInline(text.slice(start, end), offset + start))),
    pipe: (at) => elements.push(cx.elt('TableDelimiter', offset + at, offset + at + 1)),
  })
  return elements
}

class TableParser implements LeafBlockParser {
  // null until the second line is seen; false when the paragraph is not a table.
  private rows: Element[] | null | false = null

  constructor(private readonly isHeaderless: boolean) {}

  nextLine(cx: BlockContext, line: Line, leaf: LeafBlock): boolean {
    const lineFrom = cx.lineStart + line.pos
    const lineTo = cx.lineStart + line.text.length
    if (this.rows === null) {
      const firstLine = { from: leaf.start, to: leaf.start + leaf.content.length }
      if (this.isHeaderless) {
        this.rows = [
          cx.elt('TableDelimiter', firstLine.from, firstLine.to),
          cx.elt('TableRow', lineFrom, lineTo, rowContent(cx, line.text, line.pos, cx.lineStart)),
        ]
      } else if (delimiterRowPattern.test(line.text.slice(line.pos))) {
        this.rows = [
          cx.elt('TableHeader', firstLine.from, firstLine.to, rowContent(cx, leaf.content, 0, leaf.start)),
          cx.elt('TableDelimiter', lineFrom, lineTo),
        ]
      } else this.rows = false
    } else if (this.rows) {
      this.rows.push(cx.elt('TableRow', lineFrom, lineTo, rowContent(cx, line.text, line.pos, cx.lineStart)))
    }
    return false
  }

  finish(cx: BlockContext, leaf: LeafBlock): boolean {
    if (!this.rows) return false
    cx.addLeafElement(leaf, cx.elt('Table', leaf.start, leaf.start + leaf.content.length, this.rows))
    return true
  }
}

/** The parser extension for `Table`, `TableHeader`, `TableRow`, `TableCell` and `TableDelimiter`. */
export const Tables: MarkdownConfig = {
  defineNodes: [
    { name: 'Table', block: true },
    { name: 'TableHeader', style: { 'TableHeader/...': tags.heading } },
    'TableRow',
    { name: 'TableCell', style: tags.content },
    { name: 'TableDelimiter', style: tags.processingInstruction },
  ],
  parseBlock: [
    {
      name: 'Table',
      before: 'SetextHeading',
      leaf(_cx, leaf) {
        if (!hasUnescapedPipe(leaf.content)) return null
        return new TableParser(delimiterRowPattern.test(leaf.content))
      },
      endLeaf(cx, line, leaf) {
        if (!hasUnescapedPipe(line.text, line.basePos)) return false
        if (leaf.parsers.some((parser) => parser instanceof TableParser)) return false
        const next = cx.peekLine()
        return delimiterRowPattern.test(next) && scanTableRow(line.text, line.basePos) === delimiterCells(next)
      },
    },
  ],
}
