/**
 * Dragging a picture in the text view: past 4 pixels a faded copy follows the pointer and the
 * drop caret shows where it lands; releasing moves the picture there (with Alt, copies it), a
 * block picture with its settings comment line. Escape cancels; a release without a drag
 * places the caret.
 */
import { EditorSelection, type Extension } from '@codemirror/state'
import { EditorView } from '@codemirror/view'
import { dropPlaceAtPoint, insertAtPlace, showDropCaret, type DropPlace } from './drop-caret'
import { imageAt, imageAtLine, imageRange, type PictureInfo } from './picture-commands'
import { markdownViewFacet } from './view-facets'

/** How far the pointer moves before a press becomes a drag (px). */
const dragStart = 4

/** The text a dragged picture takes along and the range it leaves. */
export function draggedPicture(view: Pick<EditorView, 'state'>, picture: PictureInfo): { from: number; to: number; inline: string; block: string } {
  const state = view.state
  const doc = state.doc
  if (picture.isInline) {
    const range = imageRange(picture)
    const text = state.sliceDoc(range.from, range.to)
    return { ...range, inline: text, block: text }
  }
  const line = doc.lineAt(picture.from)
  let from = line.from
  const link = state.sliceDoc(picture.from, picture.to)
  let block = link
  if (line.number > 1) {
    const above = doc.line(line.number - 1)
    if (/^[ \t>]*<!--.*-->[ \t]*$/.test(above.text)) {
      from = above.from
      block = `${above.text.replace(/^[ \t>]*/, '')}\n${link}`
    }
  }
  // The empty line after the picture goes with it, so no gap is left behind.
  let to = line.to
  const next = line.number < doc.lines ? doc.line(line.number + 1) : null
  if (next && next.text.trim() === '') to = next.number < doc.lines ? next.to + 1 : next.to
  else if (next) to = line.to + 1
  return { from, to, inline: link, block }
}

/** Moves (or with `isCopy` copies) a picture to a drop place; nothing when it is dropped inside itself. */
export function movePicture(view: EditorView, picture: PictureInfo, place: DropPlace, isCopy: boolean): boolean {
  const dragged = draggedPicture(view, picture)
  if (!isCopy && place.pos >= dragged.from && place.pos <= dragged.to) return false
  const insert = insertAtPlace(view.state, place, dragged.inline, dragged.block)
  const changes = isCopy ? [insert] : [{ from: dragged.from, to: dragged.to }, insert]
  const set = view.state.changes(changes)
  // The caret goes after what was put in, wherever the removal moved it.
  const end = set.mapPos(insert.from, -1) + (insert.end - insert.from)
  view.dispatch({
    changes: set,
    selection: EditorSelection.cursor(Math.min(end, set.newLength)),
    userEvent: isCopy ? 'input.image' : 'move.image',
    scrollIntoView: true,
  })
  return true
}

function startDrag(view: EditorView, event: PointerEvent, image: HTMLImageElement): void {
  const widget = image.closest<HTMLElement>('.cm-image, .cm-inline-image')
  if (!widget) return
  const pos = view.posAtDOM(widget)
  const picture = imageAtLine(view.state, pos) ?? imageAt(view.state, pos) ?? imageAt(view.state, pos + 1)
  if (!picture) return
  const x = event.clientX
  const y = event.clientY
  let copy: HTMLElement | null = null
  let place: DropPlace | null = null
  let isAlt = event.altKey
  const doc = view.dom.ownerDocument
  const move = (next: PointerEvent) => {
    isAlt = next.altKey
    if (!copy && Math.hypot(next.clientX - x, next.clientY - y) < dragStart) return
    if (!copy) {
      copy = image.cloneNode(true) as HTMLElement
      copy.className = 'cm-picture-drag-copy'
      Object.assign(copy.style, { position: 'fixed', pointerEvents: 'none', opacity: '0.7', maxWidth: '160px', zIndex: '100' })
      doc.body.append(copy)
      widget.classList.add('cm-picture-dragged')
      view.dom.classList.add('cm-picture-dragging')
    }
    copy.style.left = `${next.clientX + 12}px`
    copy.style.top = `${next.clientY + 12}px`
    const scroller = view.scrollDOM.getBoundingClientRect()
    if (next.clientY < scroller.top + 32) view.scrollDOM.scrollTop -= 16
    else if (next.clientY > scroller.bottom - 32) view.scrollDOM.scrollTop += 16
    const at = dropPlaceAtPoint(view, next.clientX, next.clientY)
    const dragged = draggedPicture(view, picture)
    place = at && (isAlt || at.pos < dragged.from || at.pos > dragged.to) ? at : null
    showDropCaret(view, place)
  }
  const finish = (isDropped: boolean) => {
    doc.removeEventListener('pointermove', move, true)
    doc.removeEventListener('pointerup', up, true)
    doc.removeEventListener('pointercancel', cancel, true)
    doc.removeEventListener('keydown', key, true)
    const wasDragged = copy !== null
    copy?.remove()
    widget.classList.remove('cm-picture-dragged')
    view.dom.classList.remove('cm-picture-dragging')
    showDropCaret(view, null)
    if (!isDropped) return
    if (wasDragged && place) movePicture(view, picture, place, isAlt)
    else if (!wasDragged) {
      const box = widget.getBoundingClientRect()
      const isEnd = x > box.left + box.width / 2
      view.dispatch({ selection: { anchor: isEnd ? picture.to : picture.from } })
      view.focus()
    }
  }
  const up = () => finish(true)
  const cancel = () => finish(false)
  const key = (next: KeyboardEvent) => {
    next.preventDefault()
    next.stopPropagation()
    if (next.key === 'Escape') finish(false)
  }
  doc.addEventListener('pointermove', move, true)
  doc.addEventListener('pointerup', up, true)
  doc.addEventListener('pointercancel', cancel, true)
  doc.addEventListener('keydown', key, true)
}

/** Pressing a drawn picture with the main button (no Shift, Meta or Control) to drag it. */
export function pictureDragging(): Extension {
  return EditorView.domEventHandlers({
    pointerdown(event, view) {
      const target = event.target as HTMLElement | null
      if (event.button !== 0 || event.detail > 1 || event.shiftKey || event.metaKey || event.ctrlKey) return false
      if (view.state.facet(markdownViewFacet) || !(target instanceof HTMLImageElement)) return false
      if (!target.closest('.cm-image-picture, .cm-inline-image')) return false
      event.preventDefault()
      startDrag(view, event, target)
      return true
    },
  })
}
