/** Light and dark picture variants for picture blocks: the picture store's rule, on the model's blocks. */
import { applyPictureThemes } from '../pictures/themes'
import type { Block, ImageThemes } from './types'

/** Sets the light variant (and with `withDark` the dark one) of every picture block, nested ones included. */
export function applyImageThemes(blocks: Block[], themes: ImageThemes, { withDark }: { withDark: boolean }): Block[] {
  return applyPictureThemes(blocks, themes, { withDark })
}
