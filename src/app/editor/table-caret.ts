/**
 * The caret before a table that opens the document and after one that ends it: ArrowLeft at the
 * first cell's start or ArrowRight at the last cell's end steps out there, where typing, Enter
 * and pasting make a paragraph outside the table and Backspace or Delete step back in.
 */
import { Annotation, EditorSelection, Prec, StateField, type EditorState, type Extension } from '@codemirror/state'
import { Decoration, EditorView, keymap, type Command, type DecorationSet } from '@codemirror/view'
import { isBlankLine } from '@/app/functions/markdown/lines'
import { drawnCaretFacet, drawnCaretWidget } from './drawn-caret'
import { outsideCaretRules, type OutsideSide } from './outside-caret'
import { cellCaret, tableAt, type TableModel } from './table-model'
import { markdownViewFacet } from './view-facets'

/** Marks the transaction that puts the caret on a table's outside side. */
export const outsideTableAnnotation = Annotation.define<OutsideSide>()

/** Whether the caret stands at an outside-table caret, and on which side. */
export const outsideTableField = StateField.define<OutsideSide | null>({
  create: () => null,
  update(value, tr) {
    const side = tr.annotation(outsideTableAnnotation)
    if (side) return side
    if (tr.docChanged) return null
    if (tr.selection && value) return outsidePlace(tr.state, value) === tr.selection.main.head && tr.selection.main.empty ? value : null
    return value
  },
})

/** The table at the document's start or end, if there is one on that side. */
export function edgeTable(state: EditorState, side: OutsideSide): TableModel | null {
  const { doc } = state
  if (side === 'before') {
    for (const number of [1, 2]) {
      if (number > doc.lines) return null
      const line = doc.line(number)
      const model = tableAt(state, line.from)
      if (model && model.from === line.from && (number === 1 || model.settings?.number === 1) && model.rows[0]?.cells.length) return model
      if (number === 1 && !/^\s*<!--/.test(line.text)) return null
    }
    return null
  }
  let last = doc.lines
  while (last > 1 && isBlankLine(doc.line(last).text)) last--
  // Two or more trailing blank lines hold an empty paragraph: the caret has a line of its own there.
  if (doc.lines - last >= 3) return null
  const line = doc.line(last)
  const model = tableAt(state, line.from)
  return model && model.to === line.to && model.rows.length > 0 ? model : null
}

/** Where the outside caret of a side stands: the first row's line start, or the last row's line end. */
function outsidePlace(state: EditorState, side: OutsideSide): number | null {
  const model = edgeTable(state, side)
  if (!model) return null
  return side === 'before' ? model.rows[0].line.from : model.rows[model.rows.length - 1].line.to
}

/** The side of the outside-table caret the state has, or null. */
export function tableOutsideAt(state: EditorState): OutsideSide | null {
  const side = state.field(outsideTableField, false)
  if (!side || state.facet(markdownViewFacet) || state.selection.ranges.length !== 1 || !state.selection.main.empty) return null
  return outsidePlace(state, side) === state.selection.main.head ? side : null
}

const tableOutside = outsideCaretRules({
  outsideAt: tableOutsideAt,
  endOf: (state) => edgeTable(state, 'after')?.to ?? state.doc.length,
  insideOf: (state, side) => {
    const model = edgeTable(state, side)!
    const row = side === 'before' ? model.rows[0] : model.rows[model.rows.length - 1]
    const cells = row.cells.map(cellCaret)
    return side === 'before' ? cells[0].start : cells[cells.length - 1].end
  },
})

/** ArrowLeft at the first cell's start (ArrowRight at the last cell's end) steps outside an edge table. */
function stepOut(side: OutsideSide): Command {
  return (view) => {
    const { state } = view
    if (state.facet(markdownViewFacet) || state.selection.ranges.length !== 1 || !state.selection.main.empty) return false
    const at = tableOutsideAt(state)
    if (at === side) return true
    if (at) return false
    const model = edgeTable(state, side)
    if (!model) return false
    const row = side === 'before' ? model.rows[0] : model.rows[model.rows.length - 1]
    const cells = row.cells.map(cellCaret)
    if (cells.length === 0) return false
    const edge = side === 'before' ? cells[0].start : cells[cells.length - 1].end
    if (state.selection.main.head !== edge) return false
    view.dispatch({
      selection: EditorSelection.cursor(side === 'before' ? row.line.from : row.line.to),
      annotations: outsideTableAnnotation.of(side),
      scrollIntoView: true,
      userEvent: 'select',
    })
    return true
  }
}

/** At the outside caret the arrow away from the table stays put; toward it goes back into the table. */
function stepIn(side: OutsideSide): Command {
  return (view) => {
    const at = tableOutsideAt(view.state)
    if (at !== side) return false
    const model = edgeTable(view.state, side)!
    const row = side === 'before' ? model.rows[0] : model.rows[model.rows.length - 1]
    const cells = row.cells.map(cellCaret)
    view.dispatch({ selection: EditorSelection.cursor(side === 'before' ? cells[0].start : cells[cells.length - 1].end), scrollIntoView: true, userEvent: 'select' })
    return true
  }
}

function outsideDecorations(state: EditorState): DecorationSet {
  const side = tableOutsideAt(state)
  if (!side) return Decoration.none
  const at = state.selection.main.head
  const widget = drawnCaretWidget(`cm-outside-table cm-outside-table--${side}`)
  return Decoration.set([Decoration.widget({ widget, side: side === 'before' ? -1 : 1 }).range(at)])
}

const outsideMarks = StateField.define<DecorationSet>({
  create: outsideDecorations,
  update: (value, tr) => (tr.docChanged || tr.selection || tr.annotation(outsideTableAnnotation) ? outsideDecorations(tr.state) : value),
  provide: (field) => EditorView.decorations.from(field),
})

const outsideTheme = EditorView.baseTheme({
  '.cm-outside-table': { display: 'inline-block', width: '0', position: 'relative' },
  '.cm-outside-table--before .cm-drawn-caret': { position: 'relative', left: '-0.5em' },
})

/** The outside-table caret: its state, keys, typing rule, drawn caret and look. */
export function tableCaret(): Extension {
  return [
    outsideTableField,
    outsideMarks,
    outsideTheme,
    drawnCaretFacet.of((state) => tableOutsideAt(state) !== null),
    tableOutside.typed,
    Prec.highest(
      keymap.of([
        { key: 'Backspace', run: tableOutside.deleteOutside(false) },
        { key: 'Delete', run: tableOutside.deleteOutside(true) },
        { key: 'Enter', run: tableOutside.enter },
      ]),
    ),
    Prec.high(
      keymap.of([
        { key: 'ArrowLeft', run: (view) => stepOut('before')(view) || stepIn('after')(view) },
        { key: 'ArrowRight', run: (view) => stepOut('after')(view) || stepIn('before')(view) },
      ]),
    ),
  ]
}
