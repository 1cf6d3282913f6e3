/**
 * Light and dark picture variants for picture blocks. The picture part of the system owns the
 * picture themes; the blocks model needs only this rule, kept here so that the model stays free
 * of the picture store. Replace it by `applyImageThemes` of the picture part once that lands.
 */
import type { Block, ImageBlock, ImageThemes, Settings } from './types'

function isPattern(value: unknown): value is string {
  return typeof value === 'string' && value.split('*').length === 2
}

/** The variant of `path` named by `pattern`: "*" stands for the file's base name. */
export function pictureVariant(path: string, pattern: string): string {
  if (pattern === '*' || /^(?:https?|data|blob):/i.test(path)) return path
  const slash = path.lastIndexOf('/')
  const folder = path.slice(0, slash + 1)
  const name = path.slice(slash + 1)
  const dot = name.indexOf('.', 1)
  const base = dot < 0 ? name : name.slice(0, dot)
  const extension = dot < 0 ? '' : name.slice(dot)
  return folder + pattern.replace('*', base) + extension
}

function themeOf(settings: Settings | undefined): Settings {
  const theme = settings?.theme
  return theme && typeof theme === 'object' ? (theme as Settings) : {}
}

function apply(block: ImageBlock, themes: ImageThemes, withDark: boolean): void {
  const own = themeOf(block.settings)
  if (own.separate === 'none') return
  const isCustom = own.separate === 'custom'
  const light = isCustom && isPattern(own.light) ? own.light : isPattern(themes.light) ? themes.light : '*'
  const dark = isCustom && isPattern(own.dark) ? own.dark : isPattern(themes.dark) ? themes.dark : '*'
  const original = block.path
  block.path = pictureVariant(original, light)
  if (withDark) {
    const darkPath = pictureVariant(original, dark)
    if (darkPath !== block.path) block.darkPath = darkPath
  }
}

/** Sets the light variant (and with `withDark` the dark one) of every picture block, quotes included. */
export function applyImageThemes(blocks: Block[], themes: ImageThemes, { withDark }: { withDark: boolean }): Block[] {
  if (!themes.separate) return blocks
  for (const block of blocks) {
    if (block.type === 'image') apply(block, themes, withDark)
    else if (block.type === 'quote') applyImageThemes(block.blocks, themes, { withDark })
  }
  return blocks
}
