/**
 * The block menu controller: opens the block menu for the `tablemenu` and `imagemenu` events of
 * the editor, closes it on any scroll or key in the editor, and carries out the chosen action on
 * the text it was opened over.
 */
import type { Text } from '@codemirror/state'
import type { EditorView } from '@codemirror/view'
import type { BlockMenuRecord } from './block-menu'
import { runTableCommand } from './table-commands'

/** What the controller reaches outside the editor view. */
export interface BlockMenuParts {
  view(): EditorView | null
  /** The element whose scrolling (besides the editor's own scroller) closes the menu. */
  outerScroller(): HTMLElement | null
  setMenu(menu: BlockMenuRecord | null): void
  getMenu(): BlockMenuRecord | null
  /** Whether the picture store keeps the picture (it can then be shrunk). */
  holds?(path: string): boolean
  /** The document's own picture alignment. */
  imageAlign?(): string
  /** Carries out a picture action of the menu. */
  imageAction?(view: EditorView, action: string, menu: BlockMenuRecord): void
  /** Carries out an action of a running header or footer menu (which closes it itself). */
  runningAction?(action: string, menu: BlockMenuRecord): void
}

const number = (value: unknown, fallback = 0) => (typeof value === 'number' && Number.isFinite(value) ? value : fallback)

export class BlockMenuController {
  private readonly stops: (() => void)[] = []
  /** The text the open menu's positions belong to. */
  private openedOver: Text | null = null

  constructor(private readonly parts: BlockMenuParts) {
    const view = parts.view()
    if (!view) return
    const listen = (target: EventTarget | null, name: string, handler: (event: Event) => void) => {
      if (!target) return
      target.addEventListener(name, handler, { passive: true })
      this.stops.push(() => target.removeEventListener(name, handler))
    }
    listen(view.dom, 'tablemenu', (event) => this.openTable((event as CustomEvent).detail))
    listen(view.dom, 'imagemenu', (event) => this.openImage((event as CustomEvent).detail))
    const close = () => {
      if (this.parts.getMenu()) this.close()
    }
    listen(view.scrollDOM, 'scroll', close)
    listen(parts.outerScroller(), 'scroll', close)
    // The menu keeps no focus of its own: a key goes to the editor, and may change the text under it.
    listen(view.dom, 'keydown', close)
  }

  /** Opens the table menu of a row or column handle (or a secondary click on a row). */
  openTable(detail: unknown): void {
    if (!detail || typeof detail !== 'object') return
    const record = detail as BlockMenuRecord
    if (record.kind !== 'row' && record.kind !== 'column') return
    this.openedOver = this.parts.view()?.state.doc ?? null
    this.parts.setMenu({ ...record, x: number(record.x), y: number(record.y) })
  }

  /** Opens the picture menu of a secondary click on a picture. */
  openImage(detail: unknown): void {
    if (!detail || typeof detail !== 'object') return
    const record = detail as Record<string, unknown>
    const path = typeof record.path === 'string' ? record.path : ''
    this.openedOver = this.parts.view()?.state.doc ?? null
    this.parts.setMenu({
      ...(record as Partial<BlockMenuRecord>),
      kind: 'image',
      x: number(record.x),
      y: number(record.y),
      align: typeof record.align === 'string' ? record.align : (this.parts.imageAlign?.() ?? 'center'),
      path,
      isStored: this.parts.holds?.(path) ?? false,
    })
  }

  close(): void {
    this.parts.setMenu(null)
  }

  /** Runs a menu action and gives the editor the focus back. */
  edit(action: string): void {
    const menu = this.parts.getMenu()
    const view = this.parts.view()
    if (!menu || !view) return
    if (menu.kind === 'running') return void this.parts.runningAction?.(action, menu)
    this.close()
    // Its positions belong to the text it was opened over; another text (a load, a reload) has other blocks there.
    if (view.state.doc !== this.openedOver) return void view.focus()
    if (menu.kind === 'image') this.parts.imageAction?.(view, action, menu)
    else if (typeof menu.pos === 'number') runTableCommand(view, action, { pos: menu.pos, row: menu.row ?? 0, column: menu.column ?? 0 })
    view.focus()
  }

  destroy(): void {
    this.stops.splice(0).forEach((stop) => stop())
  }
}
