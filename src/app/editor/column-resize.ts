/**
 * Resizing a table's columns by dragging a border: the widths are drawn live as row variables and
 * written as the delimiter row's dashes on release.
 */
import type { EditorView } from '@codemirror/view'
import { innerBorderDashes, outerBorderDashes, startingDashes } from './column-widths'
import { resizeEffect } from './drag-looks'
import { runTableCommand } from './table-commands'
import { tableCellAt, type TableModel } from './table-model'

/** A column border under the pointer. */
export interface Border {
  model: TableModel
  edge: number
  edges: number[]
  rowElement: HTMLElement
}

/** Resizes columns by a border: the widths are drawn live and written as dashes on release. */
export function startColumnResize(view: EditorView, event: PointerEvent, border: Border): void {
  const { model, edge, edges, rowElement } = border
  const style = getComputedStyle(rowElement)
  const inner = rowElement.clientWidth - (parseFloat(style.paddingLeft) || 0) - (parseFloat(style.paddingRight) || 0)
  const dash = inner / 60
  if (!(dash > 0)) return
  const columns = edges.length - 1
  const drawn = Array.from({ length: columns }, (_, i) => edges[i + 1] - edges[i])
  const isInner = edge > 0 && edge < columns
  const allFit = model.dashes.every((count) => count === 1)
  const touchedList = isInner ? [edge - 1, edge] : drawn.map((_, i) => i).filter((i) => allFit || model.dashes[i] !== 1)
  const touched = new Set(touchedList)
  const start = startingDashes(drawn, model.dashes, dash, touched)
  let widths = start
  const caret = tableCellAt(model, view.state.selection.main.head) ?? { row: 0, column: 0 }
  const rows = model.rows.map((row) => row.line.number)
  const page = view.dom.ownerDocument
  const window_ = page.defaultView ?? globalThis
  page.documentElement.classList.add('is-resizing')
  const isCentered = /\bcm-table-center\b/.test(rowElement.className)
  const draw = () => {
    const total = widths.reduce((a, b) => a + b, 0)
    const parts = [`--resize-table-width: ${(Math.min(total, 60) * dash).toFixed(3)}px`]
    widths.forEach((count, i) => parts.push(`--resize-w-${i}: ${(count * dash).toFixed(3)}px`))
    view.dispatch({ effects: resizeEffect.of({ rows, style: parts.join('; ') }) })
  }
  const move = (next: PointerEvent) => {
    const x = next.clientX
    if (isInner) widths = innerBorderDashes(start, edge - 1, x - edges[edge - 1], dash)
    else {
      const width = isCentered ? 2 * Math.abs(x - (edges[0] + edges[columns]) / 2) : edge === 0 ? edges[columns] - x : x - edges[0]
      widths = outerBorderDashes(start, touchedList, width / dash)
    }
    draw()
  }
  const finish = (isDone: boolean) => {
    window_.removeEventListener('pointermove', move, true)
    window_.removeEventListener('pointerup', up, true)
    window_.removeEventListener('keydown', key, true)
    window_.removeEventListener('pointercancel', cancel, true)
    window_.removeEventListener('blur', cancel, true)
    page.documentElement.classList.remove('is-resizing')
    view.dispatch({ effects: resizeEffect.of(null) })
    if (isDone && widths.some((count, i) => count !== model.dashes[i])) {
      runTableCommand(view, 'setWidths', { pos: model.from, row: caret.row, column: caret.column, dashes: widths })
    }
    view.focus()
  }
  const up = () => finish(true)
  const key = (next: KeyboardEvent) => {
    if (next.key !== 'Escape') return
    next.preventDefault()
    finish(false)
  }
  const cancel = () => finish(false)
  window_.addEventListener('pointermove', move, true)
  window_.addEventListener('pointerup', up, true)
  window_.addEventListener('keydown', key, true)
  window_.addEventListener('pointercancel', cancel, true)
  window_.addEventListener('blur', cancel, true)
  draw()
}
