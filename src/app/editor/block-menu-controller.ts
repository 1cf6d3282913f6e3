/**
 * The block menu controller: opens the block menu for the `tablemenu` and `imagemenu` events of
 * the editor, closes it on any scroll, and carries out the chosen action.
 */
import { EditorSelection } from '@codemirror/state'
import type { EditorView } from '@codemirror/view'
import type { BlockMenuRecord } from './block-menu'
import { isBlockSettingsLine } from './block-settings'
import { imageAt } from './picture-commands'
import { setImageSettings } from './picture-widgets'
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
  }

  /** Opens the table menu of a row or column handle (or a secondary click on a row). */
  openTable(detail: unknown): void {
    if (!detail || typeof detail !== 'object') return
    const record = detail as BlockMenuRecord
    if (record.kind !== 'row' && record.kind !== 'column') return
    this.parts.setMenu({ ...record, x: number(record.x), y: number(record.y) })
  }

  /** Opens the picture menu of a secondary click on a picture. */
  openImage(detail: unknown): void {
    if (!detail || typeof detail !== 'object') return
    const record = detail as Record<string, unknown>
    const path = typeof record.path === 'string' ? record.path : ''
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
    if (menu.kind === 'image') this.parts.imageAction?.(view, action, menu)
    else if (typeof menu.pos === 'number') runTableCommand(view, action, { pos: menu.pos, row: menu.row ?? 0, column: menu.column ?? 0 })
    view.focus()
  }

  destroy(): void {
    this.stops.splice(0).forEach((stop) => stop())
  }
}

/** What a picture action needs besides the view. */
export interface PictureActionParts {
  /** The document's own picture alignment. */
  documentAlign: string
  /** The text column's width in points. */
  columnPoints: number
  /** The picture store's own actions (shrink, replace). */
  act?(action: string, path: string, pos: number): void
}

/** Runs an action of the picture menu on the picture at the menu's position. */
export function pictureMenuAction(view: EditorView, action: string, menu: BlockMenuRecord, parts: PictureActionParts): void {
  const pos = menu.pos
  if (typeof pos !== 'number' || pos < 0 || pos > view.state.doc.length) return
  const aligned = /^align(Left|Center|Right)$/.exec(action)
  if (aligned) {
    const align = aligned[1].toLowerCase()
    setImageSettings(view, pos, { align: align === parts.documentAlign ? null : align })
  } else if (action === 'fitWidth') setImageSettings(view, pos, { width: Math.round(parts.columnPoints) })
  else if (action === 'originalSize') setImageSettings(view, pos, { width: null })
  else if (action === 'wrapText') setImageSettings(view, pos, { wrap: menu.isWrapped ? null : 'text' })
  else if (action === 'delete') deletePicture(view, pos)
  else parts.act?.(action, menu.path ?? '', pos)
}

/**
 * Deletes the picture at `pos`: an inline picture's own range, or a block picture's lines with
 * its settings line and one empty line beside it; the caret goes to where it stood.
 */
export function deletePicture(view: EditorView, pos: number): void {
  const state = view.state
  const picture = imageAt(state, pos) ?? imageAt(state, Math.min(state.doc.length, pos + 1))
  if (!picture) return
  let from = picture.from
  let to = picture.to
  if (!picture.isInline) {
    const doc = state.doc
    let first = doc.lineAt(picture.from)
    const last = doc.lineAt(picture.to)
    if (first.number > 1 && isBlockSettingsLine(state, first.number - 1)) first = doc.line(first.number - 1)
    from = first.from
    to = last.to
    const below = last.number < doc.lines ? doc.line(last.number + 1) : null
    if (below && below.text.trim() === '') to = below.to + (below.number < doc.lines ? 1 : 0)
    else if (first.number > 1 && doc.line(first.number - 1).text.trim() === '') from = doc.line(first.number - 1).from
    if (to === doc.length && from > 0 && to === last.to) from--
  }
  view.dispatch({ changes: { from, to }, selection: EditorSelection.cursor(from), userEvent: 'delete.image', scrollIntoView: true })
}
