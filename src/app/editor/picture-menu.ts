/**
 * The actions of the picture menu: alignment, wrapping and width in the picture's settings
 * comment, deleting it, and shrinking or replacing it through the document's pictures.
 */
import type { EditorView } from '@codemirror/view'
import type { BlockMenuRecord } from './block-menu'
import { deleteImage } from './picture-commands'
import { pictureLook, setImageSettings } from './picture-look'

export interface PictureMenuParts {
  /** The document's own picture alignment (its picture style). */
  documentAlign(): string
  /** The text column's width in pt. */
  textWidth(): number
  /** Shrinks or replaces the picture (the document's pictures). */
  act(action: string, path: string, at: number): void
}

const alignments: Record<string, string> = { alignLeft: 'left', alignCenter: 'center', alignRight: 'right' }

/** Carries out a picture menu action on the picture at the menu's position. */
export function pictureMenuAction(view: EditorView, action: string, menu: BlockMenuRecord, parts: PictureMenuParts): void {
  const pos = menu.pos
  if (typeof pos !== 'number' || pos < 0 || pos > view.state.doc.length) return
  const align = alignments[action]
  if (align) return setImageSettings(view, pos, { align: align === parts.documentAlign() ? null : align })
  switch (action) {
    case 'wrapText':
      return setImageSettings(view, pos, { wrap: pictureLook(view.state, view.state.doc.lineAt(pos).from).isWrapped ? null : 'text' })
    case 'fitWidth':
      return setImageSettings(view, pos, { width: Math.round(parts.textWidth()) })
    case 'originalSize':
      return setImageSettings(view, pos, { width: null })
    case 'delete':
      return deleteImage(view, pos)
  }
  const path = (menu as { path?: unknown }).path
  if (typeof path === 'string') parts.act(action, path, pos)
}
