/**
 * Table rows and the selection: selected rows are marked for their look, and a caret set on a
 * row's pipes or outer blanks is brought into the row's cells.
 */
import { EditorSelection, EditorState, StateField, type Extension, type Range } from '@codemirror/state'
import { Decoration, EditorView, type DecorationSet } from '@codemirror/view'
import { cellCaret, tableAt, tablesIn, type TableModel, type TableRow } from './table-model'
import { markdownViewFacet } from './view-facets'
import { tableOutsideAt } from './table-caret'

function rowSpan(row: TableRow): { start: number; end: number } | null {
  if (row.cells.length === 0) return null
  return { start: cellCaret(row.cells[0]).start, end: cellCaret(row.cells[row.cells.length - 1]).end }
}

const selected = Decoration.line({ class: 'cm-table-row-selected' })
const below = Decoration.line({ class: 'cm-table-row-below-selected' })
const reached = Decoration.line({ class: 'cm-table-row-reached' })

function rowMarks(state: EditorState): DecorationSet {
  if (state.facet(markdownViewFacet)) return Decoration.none
  const marks: Range<Decoration>[] = []
  for (const range of state.selection.ranges) {
    if (range.empty) continue
    for (const model of tablesIn(state, range.from, range.to)) {
      let isPreviousSelected = false
      for (const row of model.rows) {
        const span = rowSpan(row)
        const isSelected = !!span && range.from <= span.start && range.to >= span.end && (range.from < row.line.from || range.to > row.line.to)
        const isReached =
          !isSelected && range.from <= row.line.to && range.to >= row.line.from && !row.cells.some((cell) => range.to > cell.from && range.from < cell.to)
        if (isSelected) marks.push(selected.range(row.line.from))
        else if (isPreviousSelected) marks.push(below.range(row.line.from))
        if (isReached) marks.push(reached.range(row.line.from))
        isPreviousSelected = isSelected
      }
    }
  }
  return Decoration.set(marks, true)
}

/** The marks of rows selected as rows, the row below them, and rows the selection only reaches. */
export function tableRowSelection(): Extension {
  return StateField.define<DecorationSet>({
    create: rowMarks,
    update: (value, tr) => (tr.docChanged || tr.selection ? rowMarks(tr.state) : value),
    provide: (field) => EditorView.decorations.from(field),
  })
}

/** A caret set on a row outside its cells goes to the nearest cell edge of the row. */
export function caretIntoCells(): Extension {
  return EditorState.transactionFilter.of((tr) => {
    if (!tr.selection || tr.docChanged || tr.state.facet(markdownViewFacet) || tableOutsideAt(tr.state)) return tr
    const { state } = tr
    let isMoved = false
    const ranges = tr.selection.ranges.map((range) => {
      if (!range.empty) return range
      const model = tableAt(state, range.head)
      const row = model?.rows.find((each) => range.head >= each.line.from && range.head <= each.line.to)
      const span = row && rowSpan(row)
      if (!span) return range
      const head = Math.max(span.start, Math.min(span.end, range.head))
      if (head === range.head) return range
      isMoved = true
      return EditorSelection.cursor(head, head === span.end ? -1 : 1)
    })
    return isMoved ? [tr, { selection: EditorSelection.create(ranges, tr.selection.mainIndex), sequential: true }] : tr
  })
}
