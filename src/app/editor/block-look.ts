/** The look of a block with its own settings, handed to the renderers through a facet. */
import { Compartment, EditorState, Facet } from '@codemirror/state'
import { groupOf, type SettingsRecord } from '@/config/document/schema'

/** A block's look for its lines. */
export interface BlockLook {
  class: string
  style: string
}

/** Maps a block key and its own settings to the look of its lines. */
export type BlockLookFunction = (key: string, settings: SettingsRecord) => BlockLook | null

/** The block look function of the editor state (the last one given wins). */
export const blockLookFacet = Facet.define<BlockLookFunction, BlockLookFunction>({
  combine: (values) => values[values.length - 1] ?? (() => null),
})

/** The compartment through which the editor replaces the block look function. */
export const blockLookCompartment = new Compartment()

/** The look of a block with own settings; null when only numbered parts (column and row looks) are set. */
export function blockLook(state: EditorState, key: string, settings: SettingsRecord): BlockLook | null {
  const group = groupOf(key)
  const numbered = new Set(Object.entries(group?.parts ?? {}).filter(([, part]) => part.isNumbered).map(([name]) => name))
  if (!Object.keys(settings).some((name) => !numbered.has(name))) return null
  return state.facet(blockLookFacet)(key, settings)
}
