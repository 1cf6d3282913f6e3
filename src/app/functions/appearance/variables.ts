/**
 * The style inputs and data attributes that the appearance settings write on the document root,
 * computed as plain tables so that the stylesheet can derive every colour from them.
 */
import { documentColors } from '@/config/document/colors'
import { contrastPercent, resolvedPreset, themePair, themes, toneLightness, type Plain, type Theme } from './presets'

/** Variables and attributes to set on the root; null removes one. */
export interface RootStyle {
  variables: Record<string, string | null>
  attributes: Record<string, string | null>
}

const suffix = (theme: Theme) => (theme === 'light' ? '' : '--dark')
const number = (value: unknown, fallback = 0) => (typeof value === 'number' && Number.isFinite(value) ? value : fallback)

/** The accent colour in use: the system's when "system", none for "none" or no value. */
export function accentColour(accent: unknown, systemAccent: string | null): string | null {
  if (accent === 'system') return systemAccent
  return typeof accent === 'string' && accent !== 'none' && accent !== '' ? accent : null
}

/** The toolbar gradient's lightness per theme. */
export function toolbarGradient(appearance: Plain): Record<Theme, number> {
  const g = (theme: Theme) =>
    number(resolvedPreset(appearance, 'tones', theme).secondaryBrightness) *
    (1 + number(resolvedPreset(appearance, 'topBars', theme).gradient) / 100)
  return { light: Math.min(toneLightness('light', g('light')), 1), dark: toneLightness('dark', g('dark')) }
}

/** Everything the appearance settings and the system accent set on the root. */
export function rootStyle(appearance: Plain, systemAccent: string | null): RootStyle {
  const variables: RootStyle['variables'] = {}
  const attributes: RootStyle['attributes'] = {}
  const theme = appearance.theme
  attributes['data-theme'] = theme === 'light' || theme === 'dark' ? theme : null

  const topBar = { light: resolvedPreset(appearance, 'topBars', 'light'), dark: resolvedPreset(appearance, 'topBars', 'dark') }
  const tone = { light: resolvedPreset(appearance, 'tones', 'light'), dark: resolvedPreset(appearance, 'tones', 'dark') }
  const groups = { light: resolvedPreset(appearance, 'palette', 'light'), dark: resolvedPreset(appearance, 'palette', 'dark') }

  for (const t of themes) {
    for (const [group, colour] of Object.entries(groups[t])) {
      const pair = typeof colour === 'string' ? themePair(colour, 'calc(l + 0.16) calc(c * 0.8) h', documentColors) : null
      variables[`--group--${group}${suffix(t)}`] = pair ? pair[t === 'light' ? 0 : 1] : null
    }
  }

  const accent = accentColour(appearance.accent, systemAccent)
  const accentPair = accent ? themePair(accent, 'calc(l + 0.12) calc(c * 0.9) h', documentColors) : null
  variables['--accent'] = accentPair?.[0] ?? null
  variables['--accent--dark'] = accentPair?.[1] ?? null

  const gradient = toolbarGradient(appearance)
  const handleFloor = { light: 10, dark: 5 }
  const handleHover = { light: 20, dark: 10 }
  for (const t of themes) {
    const s = suffix(t)
    variables[`--lightness--toolbar-gradient${s}`] = String(gradient[t])
    variables[`--contrast--icons${s}`] = String(number(topBar[t].iconsContrast) / 100)
    const contrast = number(topBar[t].handleContrast)
    variables[`--handles--contrast${s}`] = contrastPercent(contrast, handleFloor[t])
    variables[`--handles--contrast--hover${s}`] = contrastPercent(Math.min(contrast + handleHover[t], 100), handleFloor[t])
    variables[`--handles--flat${s}`] = topBar[t].flatHandles === true ? '1' : '0'
    variables[`--lightness--sidebar${s}`] = String(toneLightness(t, number(tone[t].secondaryBrightness)))
    variables[`--lightness--page${s}`] = String(toneLightness(t, number(tone[t].primaryBrightness)))
    variables[`--lightness--input${s}`] = String(toneLightness(t, number(tone[t].tertiaryBrightness), t === 'dark' ? 0.4 : 0.33))
    variables[`--labels--contrast${s}`] = contrastPercent(number(tone[t].labelContrast), 10)
    variables[`--scrollbar--contrast${s}`] = `${number(tone[t].scrollbarContrast)}%`
    const tint = tone[t].tint
    variables[`--tint${s}`] = typeof tint === 'string' && tint !== '' ? themePair(tint, '', documentColors)[0] : null

    const borders = number(topBar[t].borderContrast)
    const shadows = topBar[t].scrollShadows
    variables[`--borders--shown${s}`] = borders > 0 ? '1' : '0'
    variables[`--shadows--shown${s}`] = shadows === 'always' ? '1' : shadows === 'never' ? '0' : borders > 0 ? '0' : '1'
  }
  const L = toneLightness('light', number(tone.light.secondaryBrightness))
  const D = toneLightness('dark', number(tone.dark.secondaryBrightness))
  variables['--borders--offset'] = String(-(number(topBar.light.borderContrast) / 50) * 0.45 * (0.472 * L - 0.321))
  variables['--borders--offset--dark'] = String(Math.sqrt(number(topBar.dark.borderContrast) / 50) * Math.max(0.25 - 0.9 * D, 0.06))

  const flat = themes.filter((t) => tone[t].flatInputs === true)
  attributes['data-flat-inputs'] = flat.length > 0 ? flat.join(' ') : null
  return { variables, attributes }
}

/** Writes a root style on an element, removing what is null. */
export function writeRootStyle(element: HTMLElement, style: RootStyle): void {
  for (const [name, value] of Object.entries(style.variables)) {
    if (value === null) element.style.removeProperty(name)
    else element.style.setProperty(name, value)
  }
  for (const [name, value] of Object.entries(style.attributes)) {
    if (value === null) element.removeAttribute(name)
    else element.setAttribute(name, value)
  }
}
