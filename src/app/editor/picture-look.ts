/**
 * A block picture's look as its settings comment gives it (alignment, width, shadow, wrapping),
 * the path it is drawn from in the theme shown, and writing its settings.
 */
import type { EditorState } from '@codemirror/state'
import type { EditorView } from '@codemirror/view'
import { pictureThemes, variantPath } from '@/app/functions/pictures/themes'
import type { SettingsRecord } from '@/config/document/schema'
import { blockAt, blockSettingsChange } from './block-settings'
import { imageLookFacet, pictureThemeFacet } from './picture-facets'

/** The look of a block picture from its settings comment. */
export interface PictureLook {
  align: 'left' | 'center' | 'right'
  /** Width in pt, or null for the natural width. */
  width: number | null
  shadow: 'narrow' | 'wide' | null
  isWrapped: boolean
}

/**
 * The path a block picture is drawn from: with separate light and dark pictures, the variant of
 * the theme drawn (its own patterns from its settings comment, else the application's).
 */
export function themedImagePath(state: EditorState, lineFrom: number, path: string): string {
  const { theme, images } = state.facet(pictureThemeFacet)
  if (!images?.separate) return path
  const block = blockAt(state, lineFrom)
  const patterns = pictureThemes(block?.key === 'image' ? (block.settings as never) : null, images as never)
  if (!patterns) return path
  return variantPath(path, theme === 'dark' ? patterns.dark : patterns.light)
}

/** The look of the block picture whose block starts at `pos`. */
export function pictureLook(state: EditorState, pos: number): PictureLook {
  const block = blockAt(state, pos)
  const settings = (block?.key === 'image' ? block.settings : {}) as SettingsRecord & Record<string, unknown>
  const defaults = state.facet(imageLookFacet)
  const ownAlign = settings.align ?? defaults.align
  const align = ownAlign === 'left' || ownAlign === 'right' ? ownAlign : 'center'
  const width = typeof settings.width === 'number' && Number.isFinite(settings.width) && settings.width > 0 ? settings.width : null
  const ownShadow = settings.shadow ?? defaults.shadow
  const shadow = ownShadow === 'narrow' || ownShadow === 'wide' ? ownShadow : null
  return { align, width, shadow, isWrapped: settings.wrap === 'text' }
}

/**
 * Edits the settings comment of the picture block at `pos` (null removes a key); only for a
 * block whose settings key is "image".
 */
export function setImageSettings(view: EditorView, pos: number, values: Record<string, unknown>): void {
  const block = blockAt(view.state, pos)
  if (!block || block.key !== 'image') return
  const settings: Record<string, unknown> = { ...(block.settings as Record<string, unknown>) }
  for (const [key, value] of Object.entries(values)) {
    if (value === null) delete settings[key]
    else settings[key] = value
  }
  const change = blockSettingsChange(view.state, block, settings as SettingsRecord)
  if (!change) return
  const changes = view.state.changes(change)
  view.dispatch({ changes, selection: view.state.selection.map(changes, 1), userEvent: 'format.image' })
}
