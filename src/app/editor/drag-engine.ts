/**
 * The pointer-drag engine shared by the editor's block drags and the outline's section drags:
 * it moves a preview with the pointer, asks a mode which slot the dragged item is over,
 * scrolls near the scroller's edges, and ends in a drop or a cancel (Escape, the window losing
 * the focus or being resized, a cancelled pointer).
 */

/** Finds the slot of the dragged item from its edges along the drag's axis. */
export interface DragMode {
  slotAt(top: number, bottom: number): number
  isSame?(a: number, b: number): boolean
  initial?: number
}

export interface DragOptions {
  /** The press that starts the drag. */
  event: { clientX: number; clientY: number }
  /** The pointer id, to capture the pointer (optional). */
  pointer?: number | null
  scroller: HTMLElement
  axis: 'x' | 'y'
  /** The dragged item's edges in the scroller's content coordinates. */
  item: { top: number; bottom: number }
  /** Follows the pointer: translated along the axis unless `place` places it. */
  preview?: HTMLElement | null
  place?(top: number): void
  mode: DragMode
  onSlot?(slot: number): void
  onDrop(slot: number): void
  onCancel?(): void
}

export interface Drag {
  cancel(): void
  remeasure(item: { top: number; bottom: number }, mode: DragMode): void
}

/** The band at the scroller's edges that scrolls, and the most it scrolls per frame. */
const scrollBand = 48
const scrollStep = 18

/**
 * The slots of a drag from its cut edges, nearest first: −i once the item's top passed above the
 * middle of the first i up slots, +i once its bottom passed below the middle of the first i down
 * slots, else 0. Each slot's box runs between consecutive cut edges, starting at the item's edge.
 */
export function dragSlots({ up, down, top, bottom }: { up: readonly number[]; down: readonly number[]; top: number; bottom: number }): DragMode {
  return {
    initial: 0,
    slotAt(itemTop: number, itemBottom: number): number {
      let slot = 0
      let edge = top
      for (let i = 0; i < up.length; i++) {
        if (itemTop < (edge + up[i]) / 2) slot = -(i + 1)
        else break
        edge = up[i]
      }
      if (slot !== 0) return slot
      edge = bottom
      for (let i = 0; i < down.length; i++) {
        if (itemBottom > (edge + down[i]) / 2) slot = i + 1
        else break
        edge = down[i]
      }
      return slot
    },
  }
}

/** Starts a drag at a press; the document gets the class "is-dragging" until it ends. */
export function startDrag(options: DragOptions): Drag {
  const { scroller, axis, preview } = options
  const page = scroller.ownerDocument
  const window_ = page.defaultView ?? globalThis
  let item = options.item
  let mode = options.mode
  let slot = mode.initial ?? 0
  let pointer = { x: options.event.clientX, y: options.event.clientY }
  let frame: number | null = null
  let isEnded = false
  const along = (point: { x: number; y: number }) => (axis === 'y' ? point.y : point.x)
  const scrollOf = () => (axis === 'y' ? scroller.scrollTop : scroller.scrollLeft)
  const edgeOf = () => {
    const box = scroller.getBoundingClientRect()
    return axis === 'y' ? box.top : box.left
  }
  // Where the pointer grabbed the item, in the scroller's content coordinates.
  const grab = along(pointer) - edgeOf() + scrollOf() - item.top
  const isSame = (a: number, b: number) => (mode.isSame ? mode.isSame(a, b) : a === b)
  page.documentElement.classList.add('is-dragging')

  function update(): void {
    const top = along(pointer) - edgeOf() + scrollOf() - grab
    const height = item.bottom - item.top
    if (options.place) options.place(top)
    else if (preview) preview.style.transform = axis === 'y' ? `translateY(${top - item.top}px)` : `translateX(${top - item.top}px)`
    const next = mode.slotAt(top, top + height)
    if (!isSame(next, slot)) {
      slot = next
      options.onSlot?.(slot)
    }
  }

  function autoScroll(): void {
    frame = null
    if (isEnded || axis !== 'y') return
    const box = scroller.getBoundingClientRect()
    const depth = pointer.y < box.top + scrollBand ? pointer.y - (box.top + scrollBand) : pointer.y > box.bottom - scrollBand ? pointer.y - (box.bottom - scrollBand) : 0
    if (depth === 0) return
    const step = Math.max(-scrollStep, Math.min(scrollStep, (depth / scrollBand) * scrollStep))
    const before = scroller.scrollTop
    scroller.scrollTop = before + step
    if (scroller.scrollTop !== before) update()
    frame = window_.requestAnimationFrame(autoScroll)
  }

  const move = (event: PointerEvent | MouseEvent) => {
    pointer = { x: event.clientX, y: event.clientY }
    update()
    if (frame === null) frame = window_.requestAnimationFrame(autoScroll)
  }
  const release = (event: PointerEvent | MouseEvent) => {
    if (event.button !== 0) return
    end()
    options.onDrop(slot)
  }
  const cancel = () => {
    if (isEnded) return
    end()
    options.onCancel?.()
  }
  const key = (event: KeyboardEvent) => {
    // Every key is swallowed while dragging; Escape ends the drag.
    event.preventDefault()
    event.stopPropagation()
    if (event.key === 'Escape') cancel()
  }
  const listeners: [EventTarget, string, EventListener][] = [
    [window_, 'pointermove', move as EventListener],
    [window_, 'pointerup', release as EventListener],
    [window_, 'pointercancel', cancel],
    [window_, 'blur', cancel],
    [window_, 'resize', cancel],
    [window_, 'keydown', key as EventListener],
    [window_, 'keyup', key as EventListener],
  ]
  for (const [target, name, listener] of listeners) target.addEventListener(name, listener, { capture: true })

  function end(): void {
    if (isEnded) return
    isEnded = true
    if (frame !== null) window_.cancelAnimationFrame(frame)
    for (const [target, name, listener] of listeners) target.removeEventListener(name, listener, { capture: true })
    page.documentElement.classList.remove('is-dragging')
  }

  return {
    cancel,
    remeasure(next, nextMode) {
      item = next
      mode = nextMode
      update()
    },
  }
}
