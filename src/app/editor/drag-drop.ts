/**
 * Dragging blocks, table rows and columns with the mouse, and resizing table columns by their
 * borders. A grip shows in the margin left of a block; pressing and moving it lifts a copy of
 * the block while the lines between slide apart; releasing drops it where the same number of
 * keyboard moves would. A plain click on a table's grip opens the table menu instead.
 */
import { StateEffect, StateField, type Annotation, type Extension, type Range } from '@codemirror/state'
import { Decoration, EditorView, ViewPlugin, type DecorationSet, type ViewUpdate } from '@codemirror/view'
import { rowMenuRecord } from './context-menu'
import { innerBorderDashes, outerBorderDashes, startingDashes } from './column-widths'
import { dragSlots, startDrag, type Drag } from './drag-engine'
import { dragSourceAt, dropLineAnnotation, dropTargets, dropTransaction, type DragSource, type DropTarget } from './drag-moves'
import { slideEffect } from './block-moves'
import { isBlockSettingsLine } from './block-settings'
import { runTableCommand } from './table-commands'
import { tableAt, tableCellAt, type TableModel } from './table-model'
import { scrollSnapshot } from './scrolling'

const handleWidth = 12
const handleHeight = 18
/** How far the pointer must move before a press becomes a drag. */
const dragThreshold = 4
/** How near a column border the pointer must be to resize. */
const borderZone = 4
/** How far above a table its column handle still shows. */
const tableNear = 16

/** The drag decorations: the source's lines leave a gap, the lines in between move aside. */
const dragLinesEffect = StateEffect.define<{
  gap: { from: number; to: number }
  lines: { from: number; to: number }
  shift: { from: number; to: number; offset: number } | null
  /** Row drags: the row that is drawn as the table's last one, and the last one that no longer is. */
  rowLast?: number | null
  rowNotLast?: number | null
  isSliding?: boolean
} | null>()
/** Classes and style variables on a table's row lines: the widths while resizing, column slides and bumps. */
const resizeEffect = StateEffect.define<{ rows: number[]; style: string; className?: string } | null>()

const dragField = StateField.define<DecorationSet>({
  create: () => Decoration.none,
  update(value, tr) {
    let next = tr.docChanged ? Decoration.none : value
    for (const effect of tr.effects) {
      if (effect.is(dragLinesEffect)) {
        const spec = effect.value
        if (!spec) {
          next = Decoration.none
          continue
        }
        const marks: Range<Decoration>[] = []
        const doc = tr.state.doc
        for (let n = Math.max(1, spec.lines.from); n <= Math.min(doc.lines, spec.lines.to); n++) {
          const isGap = n >= spec.gap.from && n <= spec.gap.to
          const isShifted = spec.shift && n >= spec.shift.from && n <= spec.shift.to
          const rowClass = n === spec.rowLast ? ' cm-dnd-row-last' : n === spec.rowNotLast ? ' cm-dnd-row-not-last' : ''
          const sliding = spec.isSliding ? ' cm-dnd-rows-sliding' : ''
          marks.push(
            Decoration.line({
              class: (isGap ? 'cm-dnd-gap' : 'cm-dnd-line') + rowClass + sliding,
              attributes: isShifted ? { style: `transform: translateY(${spec.shift!.offset}px)` } : {},
            }).range(doc.line(n).from),
          )
        }
        next = Decoration.set(marks, true)
      } else if (effect.is(resizeEffect)) {
        const spec = effect.value
        next = spec
          ? Decoration.set(spec.rows.filter((n) => n <= tr.state.doc.lines).map((n) => Decoration.line({ class: spec.className ?? 'cm-table-resizing', attributes: { style: spec.style } }).range(tr.state.doc.line(n).from)), true)
          : Decoration.none
      }
    }
    return next
  },
  provide: (field) => EditorView.decorations.from(field),
})

/** A column border under the pointer. */
interface Border {
  model: TableModel
  edge: number
  edges: number[]
  rowElement: HTMLElement
}

/** The cells of a drawn table row, and the column edges they give. */
function columnEdges(row: HTMLElement): number[] {
  const cells = [...row.querySelectorAll<HTMLElement>('.cm-table-cell')]
  const seen = new Set<number>()
  const edges: number[] = []
  cells.forEach((cell) => {
    const column = Number(/cm-col-(\d+)/.exec(cell.className)?.[1] ?? -1)
    if (column < 0 || seen.has(column)) return
    seen.add(column)
    const box = cell.getBoundingClientRect()
    if (edges.length === 0) edges.push(box.left)
    edges.push(box.right)
  })
  return edges
}

/** The line element at a document position, or null outside the drawn part. */
function lineElementAt(view: EditorView, pos: number): HTMLElement | null {
  if (pos < view.viewport.from || pos > view.viewport.to) return null
  const { node } = view.domAtPos(pos)
  const element = node instanceof HTMLElement ? node : node.parentElement
  return element?.closest('.cm-line') ?? null
}

class DragDropView {
  readonly handle: HTMLElement
  readonly columnHandle: HTMLElement
  gap = 16
  private shown: { source: DragSource; pos: number; isTable: boolean } | null = null
  private columnShown: { model: TableModel; column: number } | null = null
  private border: Border | null = null
  private drag: Drag | null = null
  private readonly stops: (() => void)[] = []

  constructor(readonly view: EditorView) {
    const make = (className: string) => {
      const element = view.dom.ownerDocument.createElement('div')
      element.className = className
      element.setAttribute('aria-hidden', 'true')
      view.scrollDOM.appendChild(element)
      return element
    }
    this.handle = make('cm-dnd-handle')
    this.columnHandle = make('cm-dnd-handle cm-dnd-column-handle')
    const listen = <K extends keyof HTMLElementEventMap>(name: K, handler: (event: HTMLElementEventMap[K]) => void, capture = false) => {
      view.scrollDOM.addEventListener(name, handler, { capture })
      this.stops.push(() => view.scrollDOM.removeEventListener(name, handler, { capture }))
    }
    listen('mousemove', (event) => this.hover(event))
    listen('mouseleave', () => this.hide())
    listen('pointerdown', (event) => this.press(event), true)
    const hear = (name: string, handler: (detail: Record<string, unknown>) => void) => {
      const listener = (event: Event) => {
        const detail = (event as CustomEvent).detail
        if (detail && typeof detail === 'object') handler(detail as Record<string, unknown>)
      }
      view.dom.addEventListener(name, listener)
      this.stops.push(() => view.dom.removeEventListener(name, listener))
    }
    hear('tablecolumns', (detail) => this.settleColumns(detail))
    hear('tablecolumnbump', (detail) => this.bumpColumn(detail))
  }

  update(update: ViewUpdate): void {
    if (update.docChanged) {
      this.hide()
      // A column animation starts from the text it was made for; it is cleared by the change.
      if (!update.transactions.some((tr) => tr.isUserEvent('format.table'))) this.clearTimer()
    }
  }

  private timer: ReturnType<typeof setTimeout> | null = null
  private bumpPhase: 'a' | 'b' = 'b'
  private isSettling = false

  private clearTimer(): void {
    if (this.timer !== null) clearTimeout(this.timer)
    this.timer = null
    this.isSettling = false
  }

  /** The table's row line numbers and the drawn column edges of its first row. */
  private tableRows(pos: unknown): { model: TableModel; rows: number[]; edges: number[] } | null {
    if (typeof pos !== 'number' || pos < 0 || pos > this.view.state.doc.length) return null
    const model = tableAt(this.view.state, pos)
    const first = model ? lineElementAt(this.view, model.rows[0]?.line.from ?? model.from) : null
    if (!model || !first) return null
    return { model, rows: model.rows.map((row) => row.line.number), edges: columnEdges(first) }
  }

  /** Columns moved by a command slide from where they stood to their new place. */
  private settleColumns(detail: Record<string, unknown>): void {
    if (this.drag) return
    const view = this.view
    const table = this.tableRows(detail.pos)
    const before = Array.isArray(detail.before) ? detail.before.map(Number) : []
    const moves = Array.isArray(detail.moves) ? (detail.moves as { from?: unknown; to?: unknown }[]) : []
    if (!table || before.length === 0) return
    const scale = view.scaleX || 1
    const shifts: string[] = []
    for (const move of moves) {
      const from = Number(move.from)
      const to = Number(move.to)
      if (!Number.isInteger(from) || !Number.isInteger(to) || before[from] === undefined || table.edges[to] === undefined) continue
      const offset = Math.round((before[from] - table.edges[to]) * (globalThis.devicePixelRatio || 1)) / (globalThis.devicePixelRatio || 1) / scale
      if (Math.abs(offset) >= 0.5) shifts.push(`--dnd-shift-${to}: ${offset.toFixed(3)}px`)
    }
    if (shifts.length === 0) return
    this.clearTimer()
    this.isSettling = true
    view.dispatch({ effects: resizeEffect.of({ rows: table.rows, style: shifts.join('; '), className: 'cm-dnd-columns cm-dnd-instant' }) })
    // After a forced layout the offsets go back to zero, which slides the columns home.
    void view.contentDOM.offsetWidth
    view.dispatch({ effects: resizeEffect.of({ rows: table.rows, style: '', className: 'cm-dnd-columns cm-dnd-sliding' }) })
    this.timer = setTimeout(() => {
      this.timer = null
      this.isSettling = false
      view.dispatch({ effects: resizeEffect.of(null) })
    }, 200)
  }

  /** A column that cannot move further bumps against the table's edge. */
  private bumpColumn(detail: Record<string, unknown>): void {
    if (this.drag || this.isSettling) return
    const table = this.tableRows(detail.pos)
    const column = Number(detail.column)
    const direction = detail.direction === 'left' ? 'left' : 'right'
    if (!table || !Number.isInteger(column) || table.edges[column + 1] === undefined) return
    const isLast = column === table.edges.length - 2
    const width = table.edges[column + 1] - table.edges[column] + (isLast ? 0 : 1)
    const round = (value: number) => Math.round(value * 1e5) / 1e5
    this.bumpPhase = this.bumpPhase === 'a' ? 'b' : 'a'
    const style = [`--bump: 3px`, `--bump-duration: ${Math.round(260 * Math.sqrt(3 / 5))}ms`, `--bump-scale: ${round((width + 3) / width)}`, `--bump-scale-back: ${round((width - 1.125) / width)}`].join('; ')
    if (this.timer !== null) clearTimeout(this.timer)
    this.view.dispatch({ effects: resizeEffect.of({ rows: table.rows, style, className: `cm-dnd-columns cm-col-bump-${column} cm-bump-${direction}-${this.bumpPhase}` }) })
    this.timer = setTimeout(() => {
      this.timer = null
      this.view.dispatch({ effects: resizeEffect.of(null) })
    }, 251)
  }

  destroy(): void {
    this.clearTimer()
    this.drag?.cancel()
    this.stops.splice(0).forEach((stop) => stop())
    this.handle.remove()
    this.columnHandle.remove()
  }

  /** Scroller content coordinates of a client point. */
  private toScroller(x: number, y: number): { x: number; y: number } {
    const box = this.view.scrollDOM.getBoundingClientRect()
    return { x: x - box.left + this.view.scrollDOM.scrollLeft, y: y - box.top + this.view.scrollDOM.scrollTop }
  }

  private hide(): void {
    this.shown = null
    this.columnShown = null
    this.border = null
    this.handle.classList.remove('is-visible')
    this.columnHandle.classList.remove('is-visible')
    this.view.scrollDOM.classList.remove('cm-dnd-hover', 'cm-table-resize')
  }

  private hover(event: MouseEvent): void {
    if (this.drag || event.buttons !== 0) return
    const view = this.view
    const content = view.contentDOM.getBoundingClientRect()
    const y = Math.min(Math.max(event.clientY, content.top + 1), content.bottom - 1)
    const block = view.lineBlockAtHeight(y - view.documentTop)
    const line = view.state.doc.lineAt(block.from)
    this.hoverTable(event, line.from)
    this.hoverBlock(event, line.from)
  }

  /** The column handle over a table's top edge and the resize borders between its columns. */
  private hoverTable(event: MouseEvent, pos: number): void {
    const view = this.view
    let model = tableAt(view.state, pos)
    if (model && (pos < model.from || pos > model.to)) model = null
    if (!model) {
      // Just above a table, its column handle shows too.
      const below = view.lineBlockAtHeight(event.clientY + tableNear - view.documentTop)
      const next = tableAt(view.state, below.from)
      if (next && below.from >= next.from && below.from <= next.to) model = next
    }
    const first = model ? lineElementAt(view, model.rows[0]?.line.from ?? model.from) : null
    this.border = null
    this.columnShown = null
    this.columnHandle.classList.remove('is-visible')
    view.scrollDOM.classList.remove('cm-table-resize')
    // Tables are drawn as grids in the text view only.
    if (!model || !first || !view.dom.classList.contains('cm-text')) return
    const edges = columnEdges(first)
    if (edges.length < 2) return
    const last = lineElementAt(view, model.rows[model.rows.length - 1].line.from)
    const top = first.getBoundingClientRect().top
    const bottom = (last ?? first).getBoundingClientRect().bottom
    const x = event.clientX
    if (event.clientY >= top && event.clientY <= bottom) {
      // The outer borders resize only on the sides where the table does not stand against the column's edge.
      const isLeft = !/\bcm-table-(center|right)\b/.test(first.className)
      const isRight = /\bcm-table-right\b/.test(first.className)
      const edge = edges.findIndex((at, i) => Math.abs(at - x) <= borderZone && !(i === 0 && isLeft) && !(i === edges.length - 1 && isRight))
      if (edge >= 0) {
        this.border = { model, edge, edges, rowElement: first }
        view.scrollDOM.classList.add('cm-table-resize')
        return
      }
    }
    if (x < edges[0] || x > edges[edges.length - 1] || event.clientY < top - tableNear || event.clientY > bottom) return
    const column = Math.max(0, edges.findIndex((at, i) => i > 0 && x <= at) - 1)
    const at = this.toScroller((edges[column] + edges[column + 1]) / 2, top)
    this.columnHandle.style.left = `${at.x - handleHeight / 2}px`
    this.columnHandle.style.top = `${at.y - handleWidth / 2}px`
    this.columnHandle.classList.add('is-visible')
    this.columnShown = { model, column }
  }

  /** The grip left of the block, row or list item at the pointer's height. */
  private hoverBlock(event: MouseEvent, pos: number): void {
    const view = this.view
    const state = view.state
    const line = state.doc.lineAt(pos)
    const hideHandle = () => {
      this.handle.classList.remove('is-visible')
      view.scrollDOM.classList.remove('cm-dnd-hover')
      this.shown = null
    }
    // Over the text itself no grip shows (a table's grip stands left of its grid): nothing to look up.
    const near = tableAt(state, pos)
    const textLeft = view.contentDOM.getBoundingClientRect().left + (parseFloat(getComputedStyle(view.contentDOM).paddingLeft) || 0)
    if (!(near && pos >= near.from && pos <= near.to) && event.clientX >= textLeft + 2 * handleHeight) return hideHandle()
    const source = line.text.trim() === '' ? null : dragSourceAt(state, pos)
    if (!source || this.border) return hideHandle()
    let reference = state.doc.line(source.from)
    if (isBlockSettingsLine(state, reference) && reference.number < state.doc.lines) reference = state.doc.line(reference.number + 1)
    const model = tableAt(state, reference.from)
    const isTable = !!model && reference.from >= model.from && reference.from <= model.to
    const element = lineElementAt(view, reference.from)
    const start = view.coordsAtPos(reference.from, 1)
    if (!element || !start) return
    const content = view.contentDOM.getBoundingClientRect()
    const padding = parseFloat(getComputedStyle(view.contentDOM).paddingLeft) || 0
    const rem = parseFloat(getComputedStyle(view.dom.ownerDocument.documentElement).fontSize) || 16
    const edges = isTable ? columnEdges(element) : []
    const isPlacedLeft = !/\bcm-table-(center|right)\b/.test(element.className)
    const referenceX = isTable && edges.length && !isPlacedLeft ? edges[0] : content.left + padding + rem
    const scroller = view.scrollDOM.getBoundingClientRect()
    const left = Math.max(scroller.left + 2, referenceX - handleWidth - this.gap)
    const middle = (start.top + start.bottom) / 2
    const top = middle - handleHeight / 2
    const x = event.clientX
    const y = event.clientY
    const isInZone =
      x < referenceX - (isTable ? 4 : 0) &&
      x >= left - 30 &&
      x <= (left + handleWidth + referenceX) / 2 &&
      y >= top - 10 &&
      y <= top + handleHeight + 10
    if (!isInZone) return hideHandle()
    const at = this.toScroller(left, top)
    this.handle.style.left = `${at.x}px`
    this.handle.style.top = `${at.y}px`
    this.handle.classList.add('is-visible')
    view.scrollDOM.classList.add('cm-dnd-hover')
    this.shown = { source, pos: reference.from, isTable }
  }

  private press(event: PointerEvent): void {
    if (event.button !== 0 || this.drag) return
    const target = event.target as Node
    if (this.border && target !== this.handle && target !== this.columnHandle) {
      event.preventDefault()
      event.stopPropagation()
      this.startResize(event, this.border)
      return
    }
    const isColumn = target === this.columnHandle && this.columnShown !== null
    const isBlock = target === this.handle && this.shown !== null
    if (!isColumn && !isBlock) return
    event.preventDefault()
    event.stopPropagation()
    const shown = this.shown
    const column = this.columnShown
    const start = { x: event.clientX, y: event.clientY }
    const window_ = this.view.dom.ownerDocument.defaultView ?? globalThis
    const move = (next: PointerEvent) => {
      if (Math.hypot(next.clientX - start.x, next.clientY - start.y) < dragThreshold) return
      stop()
      if (isColumn && column) this.startColumnDrag(event, column)
      else if (shown) this.startBlockDrag(event, shown.source)
    }
    const up = () => {
      stop()
      // A click opens the table menu; the grip of any other block opens nothing.
      if (isColumn && column) this.openMenu('column', column.model, column.model.rows[0].line.from, column.column, this.columnHandle)
      else if (shown?.isTable) this.openMenu('row', null, shown.pos, null, this.handle)
    }
    const stop = () => {
      window_.removeEventListener('pointermove', move, true)
      window_.removeEventListener('pointerup', up, true)
      window_.removeEventListener('pointercancel', stop, true)
      window_.removeEventListener('blur', stop, true)
    }
    window_.addEventListener('pointermove', move, true)
    window_.addEventListener('pointerup', up, true)
    window_.addEventListener('pointercancel', stop, true)
    window_.addEventListener('blur', stop, true)
  }

  /** Asks the table menu to open at the handle's bottom-left corner, for a row or a column. */
  private openMenu(kind: 'row' | 'column', model: TableModel | null, pos: number, column: number | null, handle: HTMLElement): void {
    const view = this.view
    const box = handle.getBoundingClientRect()
    const table = model ?? tableAt(view.state, pos)
    if (!table) return
    const caret = view.state.selection.main.head
    const inTable = caret >= table.from && caret <= table.to
    const record = rowMenuRecord(view, inTable ? caret : pos, box.left, box.bottom)
    if (!record) return
    const pressed = tableCellAt(table, pos)
    record.kind = kind
    if (kind === 'row' && pressed) record.row = pressed.row
    if (kind === 'column' && column !== null) record.column = column
    view.dom.dispatchEvent(new CustomEvent('tablemenu', { detail: record, bubbles: true }))
  }

  /** The top and bottom of a line in the scroller's content coordinates. */
  private lineBox(number: number): { top: number; bottom: number } {
    const view = this.view
    const line = view.state.doc.line(Math.min(Math.max(1, number), view.state.doc.lines))
    const block = view.lineBlockAt(line.from)
    const offset = view.documentTop - view.scrollDOM.getBoundingClientRect().top + view.scrollDOM.scrollTop
    return { top: block.top + offset, bottom: block.bottom + offset }
  }

  private startBlockDrag(event: PointerEvent, source: DragSource): void {
    const view = this.view
    this.hide()
    view.dispatch({ selection: source.selection })
    const state = view.state
    const targets = dropTargets(state, source)
    const item = { top: this.lineBox(source.from).top, bottom: this.lineBox(source.to).bottom }
    const height = item.bottom - item.top
    const edgeOf = (target: DropTarget) => (target.cut.edge === 'top' ? this.lineBox(target.cut.line).top : this.lineBox(target.cut.line).bottom)
    const mode = dragSlots({ up: targets.up.map(edgeOf), down: targets.down.map(edgeOf), top: item.top, bottom: item.bottom })
    const preview = this.preview(source, item)
    const lines = {
      from: Math.min(source.from, ...targets.up.map((t) => t.shift.from)),
      to: Math.max(source.to, ...targets.down.map((t) => t.shift.to)),
    }
    // A row drag: the rows in their new order, to redraw the last row's border where it changes.
    const table = source.isRow ? tableAt(state, state.doc.line(source.from).from) : null
    const rows = table ? table.rows.map((row) => row.line.number) : []
    let slideTimer: ReturnType<typeof setTimeout> | null = null
    const draw = (slot: number, isSliding = false) => {
      const target = slot < 0 ? targets.up[-slot - 1] : slot > 0 ? targets.down[slot - 1] : null
      const shift = target ? { ...target.shift, offset: slot < 0 ? height : -height } : null
      let rowLast: number | null = null
      let rowNotLast: number | null = null
      if (rows.length > 1) {
        const order = rows.filter((n) => n !== source.from)
        const at = Math.max(0, Math.min(order.length, rows.indexOf(source.from) + slot))
        order.splice(at, 0, source.from)
        const last = order[order.length - 1]
        const wasLast = rows[rows.length - 1]
        if (last !== wasLast) {
          rowLast = last === source.from ? null : last
          rowNotLast = wasLast === source.from ? null : wasLast
        }
      }
      view.dispatch({ effects: dragLinesEffect.of({ gap: { from: source.from, to: source.to }, lines, shift, rowLast, rowNotLast, isSliding }) })
    }
    const onSlot = (slot: number) => {
      if (rows.length === 0) return draw(slot)
      // The rows' borders change with the slot; for a moment they glide along with the rows.
      draw(slot, true)
      if (slideTimer !== null) clearTimeout(slideTimer)
      slideTimer = setTimeout(() => {
        slideTimer = null
        if (this.drag) draw(slot)
      }, 150)
    }
    draw(0)
    const end = () => {
      this.drag = null
      if (slideTimer !== null) clearTimeout(slideTimer)
      preview.remove()
      view.dispatch({ effects: dragLinesEffect.of(null) })
    }
    this.drag = startDrag({
      event,
      pointer: event.pointerId,
      scroller: view.scrollDOM,
      axis: 'y',
      item,
      preview,
      mode,
      onSlot,
      onDrop: (slot) => {
        const previewTop = preview.getBoundingClientRect().top
        end()
        const spec = slot === 0 ? null : dropTransaction(view.state, source, slot)
        if (spec) {
          view.dispatch({ ...spec, effects: scrollSnapshot(view) })
          const line = (spec.annotations as readonly Annotation<unknown>[]).map((a) => (a.type === dropLineAnnotation ? (a.value as number) : null)).find((n) => n !== null)
          if (typeof line === 'number') slideDropped(view, line, line + (source.to - source.from), previewTop)
        }
        view.focus()
      },
      onCancel: () => {
        end()
        view.focus()
      },
    })
  }

  /** A copy of the source's lines, laid over them, that follows the pointer. */
  private preview(source: DragSource, item: { top: number; bottom: number }): HTMLElement {
    const view = this.view
    const page = view.dom.ownerDocument
    // The layer stands outside the flow; inside it the editor's classes give the copy its looks
    // (an element with the editor's own class is always placed relatively).
    const layer = page.createElement('div')
    layer.className = 'cm-dnd-preview'
    layer.style.top = `${item.top}px`
    layer.style.height = `${item.bottom - item.top}px`
    const editor = page.createElement('div')
    editor.className = view.dom.className.replace(/\bcm-focused\b/, '')
    // Not sized, placed or zoomed again as the page view's editor is: it already stands inside it.
    editor.style.cssText = 'height: auto; width: auto; margin: 0; zoom: 1; box-shadow: none'
    const scroller = page.createElement('div')
    scroller.className = view.scrollDOM.className
    const content = page.createElement('div')
    content.className = view.contentDOM.className
    content.style.paddingTop = '0'
    content.style.paddingBottom = '0'
    content.style.minHeight = '0'
    content.style.marginLeft = `${view.contentDOM.offsetLeft}px`
    content.style.width = `${view.contentDOM.offsetWidth}px`
    const elements: HTMLElement[] = []
    for (let n = source.from; n <= source.to; n++) {
      const element = lineElementAt(view, view.state.doc.line(n).from)
      if (element && !elements.includes(element)) elements.push(element)
    }
    const clones = elements.map((element) => element.cloneNode(true) as HTMLElement)
    clones.forEach((clone) => content.appendChild(clone))
    // The card drawn behind the copy: square around table cells, the code block's own box, else round.
    const shape = this.cardShape(source)
    const card = this.cardBox(elements, shape, item)
    if (shape === 'square' && source.isRow) clones[0]?.classList.add('cm-table-last')
    layer.classList.add(`cm-dnd-preview--${shape}`)
    if (shape === 'square') layer.classList.add('cm-dnd-preview--cells')
    if (card) {
      const content0 = view.contentDOM.getBoundingClientRect()
      content.style.setProperty('--card-left', `${card.left - content0.left}px`)
      content.style.setProperty('--card-top', `${card.top}px`)
      content.style.setProperty('--card-width', `${card.width}px`)
      content.style.setProperty('--card-height', `${card.height}px`)
    }
    scroller.appendChild(content)
    editor.appendChild(scroller)
    layer.appendChild(editor)
    view.scrollDOM.appendChild(layer)
    // The card's background and shadow switch on after the first layout, so they fade in.
    requestAnimationFrame(() => layer.classList.add('is-lifted'))
    return layer
  }

  private cardShape(source: DragSource): 'square' | 'code' | 'round' {
    if (source.isRow) return 'square'
    const state = this.view.state
    const line = state.doc.line(source.from)
    const table = tableAt(state, line.to)
    if (table && state.doc.lineAt(table.to).number === source.to && state.doc.lineAt(table.from).number >= source.from) return 'square'
    if (/^\s{0,3}(```|~~~)/.test(line.text) && /^\s{0,3}(```|~~~)/.test(state.doc.line(source.to).text)) return 'code'
    return 'round'
  }

  /** The card's box: client x and width, top and height within the lifted copy. */
  private cardBox(elements: HTMLElement[], shape: 'square' | 'code' | 'round', item: { top: number; bottom: number }): { left: number; width: number; top: number; height: number } | null {
    if (elements.length === 0) return null
    const first = elements[0].getBoundingClientRect()
    const last = elements[elements.length - 1].getBoundingClientRect()
    const height = item.bottom - item.top
    if (shape === 'square') {
      const edges = columnEdges(elements[0])
      if (edges.length >= 2) return { left: edges[0], width: edges[edges.length - 1] - edges[0], top: 0, height }
    }
    if (shape === 'code') return { left: first.left, width: first.width, top: 0, height: last.bottom - first.top }
    const rem = parseFloat(getComputedStyle(this.view.dom.ownerDocument.documentElement).fontSize) || 16
    const padding = parseFloat(getComputedStyle(elements[0]).paddingLeft) || 0
    const left = first.left + padding - rem / 2
    const right = first.right - (parseFloat(getComputedStyle(elements[0]).paddingRight) || 0) + rem / 2
    return { left, width: right - left, top: -5, height: height + 10 }
  }

  private startColumnDrag(event: PointerEvent, shown: { model: TableModel; column: number }): void {
    const view = this.view
    const model = shown.model
    const first = lineElementAt(view, model.rows[0].line.from)
    const last = lineElementAt(view, model.rows[model.rows.length - 1].line.from)
    if (!first || !last) return
    this.hide()
    const screen = columnEdges(first)
    const edges = screen.map((x) => this.toScroller(x, 0).x)
    const column = shown.column
    if (edges[column + 1] === undefined) return
    const width = edges[column + 1] - edges[column]
    const item = { top: edges[column], bottom: edges[column + 1] }
    const up = edges.slice(0, column).reverse()
    const down = edges.slice(column + 2)
    const mode = dragSlots({ up, down, top: item.top, bottom: item.bottom })
    const rows = model.rows.map((row) => row.line.number)
    const preview = this.columnPreview(model, first, last, screen[column], screen[column + 1])
    const { row } = tableCellAt(model, view.state.selection.main.head) ?? { row: 0 }
    const scale = view.scaleX || 1
    const draw = (slot: number) => {
      // The dragged column's cells leave a gap; the columns it passes move over by its width.
      const shifts: string[] = []
      const target = Math.max(0, Math.min(model.columns - 1, column + slot))
      let travel = 0
      for (let c = Math.min(column, target); c <= Math.max(column, target); c++) {
        if (c === column) continue
        const passed = edges[c + 1] - edges[c]
        travel += passed
        shifts.push(`--dnd-shift-${c}: ${((slot > 0 ? -width : width) / scale).toFixed(3)}px`)
      }
      shifts.push(`--dnd-shift-${column}: ${((slot > 0 ? travel : -travel) / scale).toFixed(3)}px`)
      view.dispatch({ effects: resizeEffect.of({ rows, style: shifts.join('; '), className: `cm-dnd-columns cm-dnd-gap-col-${column}` }) })
    }
    draw(0)
    const end = () => {
      this.drag = null
      preview.remove()
      view.dispatch({ effects: resizeEffect.of(null) })
    }
    this.drag = startDrag({
      event,
      scroller: view.scrollDOM,
      axis: 'x',
      item,
      preview,
      mode,
      onSlot: draw,
      onDrop: (slot) => {
        end()
        const to = column + slot
        if (slot !== 0 && to >= 0 && to < model.columns) runTableCommand(view, 'moveColumn', { pos: model.from, row, column, to })
        view.focus()
      },
      onCancel: () => {
        end()
        view.focus()
      },
    })
  }

  /** A copy of the table's rows cut to one column, on a square card, that follows the pointer sideways. */
  private columnPreview(model: TableModel, first: HTMLElement, last: HTMLElement, left: number, right: number): HTMLElement {
    const view = this.view
    const page = view.dom.ownerDocument
    const top = first.getBoundingClientRect().top
    const bottom = last.getBoundingClientRect().bottom
    const at = this.toScroller(0, top)
    const layer = page.createElement('div')
    layer.className = 'cm-dnd-preview cm-dnd-preview--cells cm-dnd-preview--square cm-dnd-preview--frame'
    layer.style.top = `${at.y}px`
    layer.style.height = `${bottom - top}px`
    const editor = page.createElement('div')
    editor.className = view.dom.className.replace(/\bcm-focused\b/, '')
    editor.style.cssText = 'height: auto; width: auto; margin: 0; zoom: 1; box-shadow: none'
    const scroller = page.createElement('div')
    scroller.className = view.scrollDOM.className
    const content = page.createElement('div')
    content.className = view.contentDOM.className
    content.style.paddingTop = '0'
    content.style.paddingBottom = '0'
    content.style.minHeight = '0'
    content.style.marginLeft = `${view.contentDOM.offsetLeft}px`
    content.style.width = `${view.contentDOM.offsetWidth}px`
    for (const row of model.rows) {
      const element = lineElementAt(view, row.line.from)
      if (element) content.appendChild(element.cloneNode(true))
    }
    const box = view.scrollDOM.getBoundingClientRect()
    const clipLeft = left - box.left
    const clipRight = box.right - right
    layer.style.clipPath = `inset(-6px ${Math.max(0, clipRight)}px -6px ${Math.max(0, clipLeft)}px)`
    content.style.setProperty('--card-left', `${left - view.contentDOM.getBoundingClientRect().left}px`)
    content.style.setProperty('--card-top', '0px')
    content.style.setProperty('--card-width', `${right - left}px`)
    content.style.setProperty('--card-height', `${bottom - top}px`)
    scroller.appendChild(content)
    editor.appendChild(scroller)
    layer.appendChild(editor)
    view.scrollDOM.appendChild(layer)
    requestAnimationFrame(() => layer.classList.add('is-lifted'))
    return layer
  }

  /** Resizes columns by a border: the widths are drawn live and written as dashes on release. */
  private startResize(event: PointerEvent, border: Border): void {
    const view = this.view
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
}

/** The dropped lines glide from where the lifted copy was let go to their new place. */
function slideDropped(view: EditorView, from: number, to: number, previewTop: number): void {
  if (from < 1 || from > view.state.doc.lines) return
  const pos = view.state.doc.line(from).from
  if (pos < view.viewport.from || pos > view.viewport.to) return
  const block = view.lineBlockAt(pos)
  const lineTopOnScreen = view.documentTop + block.top
  const offset = (previewTop - lineTopOnScreen) / (view.scaleY || 1)
  if (Math.abs(offset) < 0.5) return
  const lines = [{ from, to: Math.min(to, view.state.doc.lines), offset }]
  view.dispatch({ effects: slideEffect.of({ lines, phase: 'from' }) })
  // Any edit meanwhile ends the slide: its lines would no longer be the dropped ones.
  const doc = view.state.doc
  requestAnimationFrame(() => requestAnimationFrame(() => {
    if (view.state.doc !== doc) return
    view.dispatch({ effects: slideEffect.of({ lines, phase: 'to' }) })
    setTimeout(() => {
      if (view.state.doc === doc) view.dispatch({ effects: slideEffect.of({ lines, phase: 'done' }) })
    }, 200)
  }))
}

/** The drag plugin: its handles, drags and resizing. */
export const dragDropPlugin = ViewPlugin.fromClass(DragDropView)

/** Sets the gap between the drag handles and the text, in pixels. */
export function setDragHandleGap(view: EditorView, gap: number): void {
  const plugin = view.plugin(dragDropPlugin)
  if (plugin && Number.isFinite(gap)) plugin.gap = Math.max(0, gap)
}

// Rules per column index: the widths while resizing, the offsets of sliding columns and the bumped column.
const resizeColumns = Object.fromEntries(
  Array.from({ length: 64 }, (_, i) => [
    [`.cm-table-resizing .cm-col-${i}`, { width: `var(--resize-w-${i}) !important` }],
    [`.cm-dnd-columns .cm-col-${i}`, { transform: `translateX(var(--dnd-shift-${i}, 0px))` }],
    [`.cm-dnd-gap-col-${i} .cm-col-${i}`, { visibility: 'hidden' }],
    [`.cm-col-bump-${i}.cm-bump-left-a .cm-col-${i}`, { animation: 'cm-col-bump-left-a var(--bump-duration) ease-out' }],
    [`.cm-col-bump-${i}.cm-bump-left-b .cm-col-${i}`, { animation: 'cm-col-bump-left-b var(--bump-duration) ease-out' }],
    [`.cm-col-bump-${i}.cm-bump-right-a .cm-col-${i}`, { animation: 'cm-col-bump-right-a var(--bump-duration) ease-out' }],
    [`.cm-col-bump-${i}.cm-bump-right-b .cm-col-${i}`, { animation: 'cm-col-bump-right-b var(--bump-duration) ease-out' }],
  ]).flat(),
)

/** The keyframes of a column bump: out by the distance, back a little past rest, then still. */
const columnBumpFrames = (sign: number) => ({
  '0%, 100%': { transform: 'translateX(0)' },
  '30%': { transform: `translateX(calc(${sign} * var(--bump)))` },
  '65%': { transform: `translateX(calc(${-sign * 0.375} * var(--bump)))` },
})

const dragTheme = EditorView.baseTheme({
  '.cm-dnd-handle': {
    position: 'absolute',
    width: 'var(--dnd-handle-width)',
    height: 'var(--dnd-handle-height)',
    borderRadius: '3px',
    cursor: 'grab',
    opacity: '0',
    pointerEvents: 'none',
    zIndex: '5',
    backgroundImage: 'radial-gradient(circle, currentColor 1.2px, transparent 1.5px)',
    backgroundSize: '6px 6px',
    color: 'var(--color--text--secondary, #888)',
    transition: 'opacity 120ms',
  },
  '.cm-dnd-handle.is-visible': { opacity: '1', pointerEvents: 'auto' },
  '.cm-dnd-column-handle': { width: 'var(--dnd-handle-height)', height: 'var(--dnd-handle-width)' },
  '.cm-dnd-handle:hover': { background: 'rgb(127 127 127 / 18%)', backgroundImage: 'radial-gradient(circle, currentColor 1.2px, transparent 1.5px)', backgroundSize: '6px 6px' },
  '.cm-scroller.cm-table-resize': { cursor: 'col-resize' },
  '.cm-dnd-preview': {
    position: 'absolute',
    left: '0',
    right: '0',
    height: 'auto',
    pointerEvents: 'none',
    zIndex: '6',
    opacity: 'var(--dnd-preview-opacity)',
    background: 'transparent',
  },
  '.cm-dnd-preview .cm-scroller': { overflow: 'visible', height: 'auto', background: 'transparent' },
  '.cm-dnd-preview .cm-editor': { background: 'transparent' },
  '.cm-dnd-preview .cm-content': { position: 'relative' },
  '.cm-dnd-preview .cm-content::before': {
    content: '""',
    position: 'absolute',
    left: 'var(--card-left, 0)',
    top: 'var(--card-top, 0)',
    width: 'var(--card-width, 100%)',
    height: 'var(--card-height, 100%)',
    zIndex: '-1',
    borderRadius: '8px',
    opacity: '0',
    background: 'var(--color--background--primary, #fff)',
    boxShadow: '0 4px 16px rgb(0 0 0 / 18%)',
    transition: 'opacity 150ms',
  },
  '.cm-dnd-preview--square .cm-content::before': { borderRadius: '0' },
  '.cm-dnd-preview--code .cm-content::before': { borderRadius: '4px' },
  '.cm-dnd-preview.is-lifted .cm-content::before': { opacity: '1' },
  '.cm-dnd-gap': { visibility: 'hidden' },
  '.cm-dnd-row-last .cm-table-cell': { borderBottomWidth: '1px !important' },
  '.cm-dnd-row-not-last .cm-table-cell': { borderBottomWidth: '0 !important' },
  '.cm-dnd-sliding .cm-table-cell, [class*="cm-dnd-gap-col-"] .cm-table-cell': { transition: 'transform var(--move-duration, 150ms) ease' },
  '.cm-dnd-instant .cm-table-cell': { transition: 'none' },
  '@keyframes cm-col-bump-left-a': columnBumpFrames(-1),
  '@keyframes cm-col-bump-left-b': columnBumpFrames(-1),
  '@keyframes cm-col-bump-right-a': columnBumpFrames(1),
  '@keyframes cm-col-bump-right-b': columnBumpFrames(1),
  '.cm-dnd-line': { transition: 'transform var(--move-duration, 150ms) ease' },
  ...resizeColumns,
})

/** Dragging and dropping blocks, rows and columns, and resizing columns, in both views. */
export function dragAndDrop(): Extension {
  return [
    dragField,
    dragDropPlugin,
    dragTheme,
    EditorView.editorAttributes.of({ style: `--dnd-handle-width: ${handleWidth}px; --dnd-handle-height: ${handleHeight}px; --dnd-preview-opacity: 1` }),
  ]
}
