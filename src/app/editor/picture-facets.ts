/**
 * What the editor's pictures are given from outside: displayable addresses for picture paths,
 * the handler of pasted and dropped picture files, and the versions of pictures whose files
 * changed, so that their widgets are drawn anew.
 */
import type { DropPlace } from './drop-caret'
import { Facet, StateEffect, StateField } from '@codemirror/state'
import type { EditorView } from '@codemirror/view'

/** A displayable address for a picture path: an address, a promise of one, or none. */
export type PictureAddress = (path: string) => string | Promise<string> | null

/** The picture-address lookup; the last provider wins. */
export const imageUrlFacet = Facet.define<PictureAddress, PictureAddress>({
  combine: (values) => values.at(-1) ?? (() => null),
})

/** Where pictures go: a drop place (inline in text, its own line, or before or after a block). */
export type PicturePlace = DropPlace

/** Takes pasted or dropped picture files for a place (none: the selection); answers whether it took them. */
export type AddFiles = (files: File[], place: PicturePlace | null) => boolean

export const addFilesFacet = Facet.define<AddFiles, AddFiles>({
  combine: (values) => values.at(-1) ?? (() => false),
})

/** Raises the version of the pictures of these paths. */
export const picturesChangedEffect = StateEffect.define<readonly string[]>()

/** Path → a counter raised whenever the picture changed. */
export const pictureVersions = StateField.define<ReadonlyMap<string, number>>({
  create: () => new Map(),
  update(versions, transaction) {
    let next: Map<string, number> | null = null
    for (const effect of transaction.effects) {
      if (!effect.is(picturesChangedEffect)) continue
      next ??= new Map(versions)
      for (const path of effect.value) next.set(path, (next.get(path) ?? 0) + 1)
    }
    return next ?? versions
  },
})

/** Redraws the pictures whose files changed. */
export function markPicturesChanged(view: EditorView, paths: readonly string[]): void {
  if (paths.length) view.dispatch({ effects: picturesChangedEffect.of(paths) })
}

/** The theme pictures are drawn for and the application's picture theme settings. */
export interface PictureTheme {
  theme: string
  images: { separate?: boolean; light?: unknown; dark?: unknown } | null | undefined
}

/** The picture theme; the last provider wins. */
export const pictureThemeFacet = Facet.define<PictureTheme, PictureTheme>({
  combine: (values) => values.at(-1) ?? { theme: 'light', images: null },
})

/** The document's own picture look, which a picture without its own settings follows. */
export interface PictureDefaults {
  align: string
  shadow: string
}

/** The picture defaults; the last provider wins. */
export const imageLookFacet = Facet.define<PictureDefaults, PictureDefaults>({
  combine: (values) => values.at(-1) ?? { align: 'center', shadow: 'none' },
})
