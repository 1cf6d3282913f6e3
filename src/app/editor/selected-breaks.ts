/**
 * Selected line breaks drawn as selected: a small selected mark at each line end a selection
 * covers, and in the text view at the table cell ends it runs across. Both views.
 */
import { syntaxTree } from '@codemirror/language'
import type { EditorState, Extension, Range } from '@codemirror/state'
import { Decoration, WidgetType, type DecorationSet, type EditorView } from '@codemirror/view'
import type { SyntaxNode } from '@lezer/common'
import { isBlankLine } from '@/app/functions/markdown/lines'
import { markdownViewFacet } from './view-facets'
import { isEmptyParagraphLine } from './blank-lines'
import { selectionMarks, visibleLinesIn } from './selection-lines'

class SelectedBreak extends WidgetType {
  constructor(readonly isRow: boolean) {
    super()
  }
  eq(other: SelectedBreak): boolean {
    return other.isRow === this.isRow
  }
  toDOM(): HTMLElement {
    const mark = document.createElement('span')
    mark.className = this.isRow ? 'cm-selected-break cm-selected-break-row' : 'cm-selected-break'
    mark.textContent = ' '
    return mark
  }
}

const lineBreak = Decoration.widget({ widget: new SelectedBreak(false), side: 1 })
const cellBreak = Decoration.widget({ widget: new SelectedBreak(true), side: 1 })

function tableAt(state: EditorState, pos: number): SyntaxNode | null {
  for (let node: SyntaxNode | null = syntaxTree(state).resolve(pos, 1); node; node = node.parent) if (node.name === 'Table') return node
  return null
}

/** The selected-break marks of the view's non-empty selection ranges within its visible ranges. */
export function selectedBreakDecorations(view: EditorView): DecorationSet {
  const { state } = view
  const isMarkdown = state.facet(markdownViewFacet)
  const marks: Range<Decoration>[] = []
  const lastLine = state.doc.lines
  for (const range of state.selection.ranges) {
    if (range.empty) continue
    for (const line of visibleLinesIn(view, range.from, range.to)) {
      const isCovered = line.to >= range.from && line.to < range.to && line.number < lastLine
      if (isMarkdown) {
        if (isCovered) marks.push(lineBreak.range(line.to))
        continue
      }
      const table = tableAt(state, line.from)
      if (table) {
        const cells: SyntaxNode[] = []
        for (let node = table.firstChild; node; node = node.nextSibling) {
          if (node.from > line.to || node.to < line.from) continue
          for (let cell = node.firstChild; cell; cell = cell.nextSibling) if (cell.name === 'TableCell') cells.push(cell)
        }
        // The delimiter row is hidden and has no cells.
        if (cells.length === 0) continue
        for (let i = 0; i + 1 < cells.length; i++) if (range.from <= cells[i].to && range.to >= cells[i + 1].from) marks.push(cellBreak.range(cells[i].to))
        // A line break written as a tag inside a cell shows as selected when the tag lies wholly in the range.
        for (const tag of line.text.matchAll(/<br\s*\/?>/gi)) {
          const from = line.from + tag.index
          const to = from + tag[0].length
          if (from >= range.from && to <= range.to && cells.some((cell) => cell.from <= from && to <= cell.to)) marks.push(lineBreak.range(to))
        }
        if (isCovered) marks.push(cellBreak.range(line.to))
        continue
      }
      if (!isCovered) continue
      if (isBlankLine(line.text) && !isEmptyParagraphLine(state, line.number)) continue
      marks.push(lineBreak.range(line.to))
    }
  }
  return Decoration.set(marks, true)
}

/** The view plugin that draws selected line breaks. */
export function selectedBreaks(): Extension {
  return selectionMarks(selectedBreakDecorations)
}
