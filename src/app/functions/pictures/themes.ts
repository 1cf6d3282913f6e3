/**
 * Light and dark variants of pictures: a theme pattern such as "*.dark" or "dark/*" names the
 * variant file of a picture, with "*" standing for the picture's stem.
 */
import { parseBlockSettingsComment } from '../markdown/settings'
import { decodeLinkPath } from './links'

/** The application's picture theme settings. */
export interface ImageSettings {
  separate?: boolean
  light?: unknown
  dark?: unknown
}

export interface ThemePatterns {
  light: string
  dark: string
}

type Settings = Record<string, unknown>

/** The value as a theme pattern: characters no file name may hold removed, ends trimmed, exactly one "*"; else null. */
export function themePattern(value: unknown): string | null {
  if (typeof value !== 'string') return null
  const cleaned = value.replace(/[\\:?"<>|]/g, '').trim()
  return cleaned.split('*').length === 2 ? cleaned : null
}

/** Whether the path is a web, data or blob address rather than a file. */
export function isRemotePath(path: string): boolean {
  return /^(?:https?|data|blob):/i.test(path)
}

/**
 * The variant of a path that the pattern names: "*.dark" makes chart.png into chart.dark.png
 * and guide.ja.png into guide.dark.ja.png; "dark/*" makes chart.png into dark/chart.png.
 */
export function variantPath(path: string, pattern: string | null | undefined): string {
  if (!pattern || pattern === '*' || isRemotePath(path)) return path
  const slash = path.lastIndexOf('/')
  const folder = path.slice(0, slash + 1)
  const name = path.slice(slash + 1)
  const dot = name.indexOf('.', 1)
  const stem = dot < 0 ? name : name.slice(0, dot)
  const rest = dot < 0 ? '' : name.slice(dot)
  return folder + pattern.replace('*', () => stem) + rest
}

function themeOf(settings: Settings): Settings {
  const theme = settings.theme
  return theme && typeof theme === 'object' ? (theme as Settings) : {}
}

/**
 * The light and dark patterns of one picture with these block settings, or null when it has no
 * variants. A picture without a settings comment follows the application's patterns, as one
 * whose `theme.separate` is unset does.
 */
export function pictureThemes(blockSettings: Settings | null | undefined, imageSettings: ImageSettings): ThemePatterns | null {
  if (!imageSettings.separate) return null
  const own = themeOf(blockSettings ?? {})
  if (own.separate === 'none') return null
  const isCustom = own.separate === 'custom'
  const pick = (shade: 'light' | 'dark') =>
    (isCustom ? themePattern(own[shade]) : null) ?? themePattern(imageSettings[shade]) ?? '*'
  return { light: pick('light'), dark: pick('dark') }
}

interface ThemedBlock {
  type: string
  path?: string
  darkPath?: string
  settings?: Settings
  blocks?: ThemedBlock[]
  items?: { blocks: ThemedBlock[] }[]
}

/** Points every picture block (nested ones too) at its light variant, and with `withDark` records its dark one. */
export function applyPictureThemes<T extends ThemedBlock>(
  blocks: T[],
  imageSettings: ImageSettings,
  { withDark = false }: { withDark?: boolean } = {},
  depth = 0,
): T[] {
  if (depth > 100) return blocks
  for (const block of blocks) {
    if (block.type === 'image' && typeof block.path === 'string') {
      const themes = pictureThemes(block.settings, imageSettings)
      if (!themes) continue
      const original = block.path
      block.path = variantPath(original, themes.light)
      const dark = variantPath(original, themes.dark)
      if (withDark && dark !== block.path) block.darkPath = dark
    }
    if (block.blocks) applyPictureThemes(block.blocks, imageSettings, { withDark }, depth + 1)
    for (const item of block.items ?? []) applyPictureThemes(item.blocks, imageSettings, { withDark }, depth + 1)
  }
  return blocks
}

const pictureLine = /^[ \t]*(?:>[ \t]?)*[ \t]*!\[[^\]\r\n]*\]\(\s*(?:<([^>\r\n]*)>|([^\s)]+))[^)\r\n]*\)[ \t]*\r?$/

/**
 * For each picture line of the text, its path and the patterns that the settings comment on
 * the line above gives it (every path collects one entry per line). With `isWritten` only
 * pictures whose comment sets `theme.separate` count.
 */
export function imageThemeVariants(
  text: string,
  imageSettings: ImageSettings,
  { isWritten = false }: { isWritten?: boolean } = {},
): Map<string, ThemePatterns[]> {
  const variants = new Map<string, ThemePatterns[]>()
  const lines = text.split('\n')
  lines.forEach((line, index) => {
    if (!line.includes('![')) return
    const match = pictureLine.exec(line)
    if (!match) return
    const above = index > 0 ? lines[index - 1].replace(/\r$/, '') : ''
    const settings = above.includes('<!--') ? parseBlockSettingsComment(above, 'image') : null
    if (isWritten && themeOf(settings ?? {}).separate === undefined) return
    const themes = pictureThemes(settings as Settings | null, { ...imageSettings, separate: true })
    if (!themes) return
    const path = decodeLinkPath(match[1] ?? match[2])
    variants.set(path, [...(variants.get(path) ?? []), themes])
  })
  return variants
}

/** Every variant path of the text's pictures for the asked shades that differs from the picture's own path. */
export function themeVariantPaths(
  text: string,
  imageSettings: ImageSettings,
  { shades = ['light', 'dark'] }: { shades?: readonly ('light' | 'dark')[] } = {},
): string[] {
  const paths = new Set<string>()
  for (const [path, list] of imageThemeVariants(text, imageSettings)) {
    for (const themes of list) {
      for (const shade of shades) {
        const variant = variantPath(path, themes[shade])
        if (variant !== path) paths.add(variant)
      }
    }
  }
  return [...paths]
}
