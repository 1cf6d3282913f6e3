/**
 * Dragging blocks, table rows and columns with the mouse, and resizing table columns by their
 * borders. A grip shows in the margin left of a block; pressing and moving it lifts a copy of
 * the block while the lines between slide apart; releasing drops it where the same number of
 * keyboard moves would. A plain click on a table's grip opens the table menu instead.
 */
import type { Annotation, Extension } from '@codemirror/state'
import { EditorView, ViewPlugin, type ViewUpdate } from '@codemirror/view'
import { rowMenuRecord } from './context-menu'
import { startColumnResize, type Border } from './column-resize'
import { dragSlots, startDrag, type Drag } from './drag-engine'
import { columnEdges, dragField, dragLinesEffect, dragTheme, lineElementAt, resizeEffect, slideDropped } from './drag-looks'
import { dragSourceAt, dropLineAnnotation, dropTargets, dropTransaction, type DragSource, type DropTarget } from './drag-moves'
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
      startColumnResize(this.view, event, this.border)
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
    const { layer, content, lift } = this.previewFrame('cm-dnd-preview', item.top, item.bottom - item.top)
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
    return lift()
  }

  /**
   * An empty frame of the editor for a lifted copy: the layer (outside the flow, at `top` in the
   * scroller), the content element its lines go into, and `lift`, which puts it over the text.
   */
  private previewFrame(className: string, top: number, height: number): { layer: HTMLElement; content: HTMLElement; lift: () => HTMLElement } {
    const view = this.view
    const page = view.dom.ownerDocument
    // Inside the layer the editor's classes give the copy its looks (an element with the
    // editor's own class is always placed relatively).
    const layer = page.createElement('div')
    layer.className = className
    layer.style.top = `${top}px`
    layer.style.height = `${height}px`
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
    const lift = () => {
      scroller.appendChild(content)
      editor.appendChild(scroller)
      layer.appendChild(editor)
      view.scrollDOM.appendChild(layer)
      // The card's background and shadow switch on after the first layout, so they fade in.
      requestAnimationFrame(() => layer.classList.add('is-lifted'))
      return layer
    }
    return { layer, content, lift }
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
    const top = first.getBoundingClientRect().top
    const bottom = last.getBoundingClientRect().bottom
    const at = this.toScroller(0, top)
    const { layer, content, lift } = this.previewFrame('cm-dnd-preview cm-dnd-preview--cells cm-dnd-preview--square cm-dnd-preview--frame', at.y, bottom - top)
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
    return lift()
  }
}

/** The drag plugin: its handles, drags and resizing. */
export const dragDropPlugin = ViewPlugin.fromClass(DragDropView)

/** Sets the gap between the drag handles and the text, in pixels. */
export function setDragHandleGap(view: EditorView, gap: number): void {
  const plugin = view.plugin(dragDropPlugin)
  if (plugin && Number.isFinite(gap)) plugin.gap = Math.max(0, gap)
}

/** Dragging and dropping blocks, rows and columns, and resizing columns, in both views. */
export function dragAndDrop(): Extension {
  return [
    dragField,
    dragDropPlugin,
    dragTheme,
    EditorView.editorAttributes.of({ style: `--dnd-handle-width: ${handleWidth}px; --dnd-handle-height: ${handleHeight}px; --dnd-preview-opacity: 1` }),
  ]
}
