/**
 * The web view's own context menu never opens over the editor. Over a table row the editor
 * element hears `tablemenu` with the row's menu record instead, so the block menu opens there.
 */
import type { Extension } from '@codemirror/state'
import { EditorView } from '@codemirror/view'
import { hasDefaultWidths } from '@/app/functions/markdown/table-grid'
import type { BlockMenuRecord } from './block-menu'
import { tableAt, tableCellAt } from './table-model'

/** The row menu record for the table cell at a position, or null outside tables. */
export function rowMenuRecord(view: EditorView, pos: number, x: number, y: number): BlockMenuRecord | null {
  const model = tableAt(view.state, pos)
  const at = model && pos >= model.from && pos <= model.to ? tableCellAt(model, pos) : null
  if (!model || !at) return null
  const columns = model.dashes.map((dashes, index) => ({ dashes, align: model.aligns[index] }))
  return {
    kind: 'row',
    pos: model.from,
    row: at.row,
    column: at.column,
    columns: model.columns,
    headers: model.headers,
    align: model.aligns[at.column] ?? '',
    isFit: model.isFit,
    isColumnFit: model.dashes[at.column] === 1,
    canFill: !hasDefaultWidths(columns),
    hasFit: model.dashes.some((dashes) => dashes === 1),
    x,
    y,
  }
}

export function contextMenuStandIn(): Extension {
  return EditorView.domEventHandlers({
    contextmenu(event, view) {
      event.preventDefault()
      const pos = view.posAtCoords({ x: event.clientX, y: event.clientY })
      const record = pos === null ? null : rowMenuRecord(view, pos, event.clientX, event.clientY)
      if (record) view.dom.dispatchEvent(new CustomEvent('tablemenu', { detail: record, bubbles: true }))
      return true
    },
  })
}
