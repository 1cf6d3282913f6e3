/**
 * The appearance presets (top bars, tones, palette), the user's own values laid over them, and
 * the colour arithmetic that turns them into the root's style inputs.
 */
export type Theme = 'light' | 'dark'
export type Plain = Record<string, unknown>
type PerTheme<T> = { light: T; dark: T }

export const themes: Theme[] = ['light', 'dark']

function topBar(buttons: string, asSidebars: string, gradient: number, extra: Plain = {}): PerTheme<Plain> {
  const shared = (theme: Theme): Plain => ({
    buttons,
    iconsContrast: theme === 'light' ? 15 : 30,
    asSidebars,
    gradient,
    scrollShadows: 'insteadOfBorders',
    borderContrast: 0,
    sidebarTopsRound: true,
    handleContrast: theme === 'light' ? 20 : 5,
    flatHandles: false,
    ...extra,
  })
  return { light: shared('light'), dark: shared('dark') }
}

export const topBarPresets: Record<string, PerTheme<Plain>> = {
  original: topBar('soft', 'never', 0),
  smooth: topBar('soft', 'always', 50),
  bold: topBar('contrast', 'always', 30),
  lively: topBar('colorful', 'never', 0),
  sharp: topBar('color', 'always', 0, { iconsContrast: 60, borderContrast: 100, sidebarTopsRound: false, flatHandles: true }),
  bright: topBar('accentful', 'never', 0),
  straight: (() => {
    const preset = topBar('accent', 'withSidebars', 0, { borderContrast: 50, sidebarTopsRound: false, flatHandles: true })
    preset.light.iconsContrast = 30
    preset.dark.iconsContrast = 40
    return preset
  })(),
  quiet: topBar('minimal', 'never', 0),
}

type ToneRow = [string | null, number, number, number, string | null, number, number, number]
const toneRows: Record<string, ToneRow> = {
  original: [null, 100, 70, 100, null, 19, 26, 23],
  clean: ['#808692', 100, 81, 100, null, 47, 30, 43],
  neutral: [null, 100, 74, 100, null, 36, 52, 41],
  graphite: [null, 100, 38, 100, null, 36, 73, 66],
  slate: ['#7c8894', 100, 84, 100, '#5c88c5', 15, 30, 30],
  dusk: ['#76889f', 84, 69, 100, '#5788c8', 55, 90, 73],
  warm: ['#87877b', 100, 83, 100, null, 27, 40, 36],
  paper: ['#d6a613', 86, 60, 92, '#a2804a', 33, 46, 39],
  midnight: ['#808697', 92, 79, 100, '#7885ac', 14, 24, 23],
  pure: [null, 100, 100, 100, null, 5, 5, 4],
}

export const tonePresets: Record<string, PerTheme<Plain>> = Object.fromEntries(
  Object.entries(toneRows).map(([name, [lt, lp, ls, ltt, dt, dp, ds, dtt]]) => [
    name,
    {
      light: { tint: lt, primaryBrightness: lp, secondaryBrightness: ls, tertiaryBrightness: ltt, flatInputs: false, labelContrast: name === 'original' ? 25 : 23, scrollbarContrast: 10 },
      dark: { tint: dt, primaryBrightness: dp, secondaryBrightness: ds, tertiaryBrightness: dtt, flatInputs: false, labelContrast: 26, scrollbarContrast: 5 },
    },
  ]),
)

const paletteGroups = ['sidebarsLeft', 'files', 'headings', 'blocks', 'styles', 'marks', 'views', 'note'] as const
const paletteRows: Record<string, string[]> = {
  original: ['grey', 'grey', 'blue', 'green', 'orange', 'red', 'grey', 'grey'],
  vivid: ['#e72833', '#139948', '#1e7ee9', '#0095bb', '#c26300', '#db2592', '#994df5', '#ad8604'],
  calm: ['#596475', '#577594', '#337bd0', '#6769bf', '#ce871b', '#cc6349', '#7e66a6', '#568e76'],
  spectrum: ['#ea2921', '#d7721c', '#b28b06', '#489b21', '#12968c', '#1d79e4', '#a338de', '#d72496'],
  duo: ['grey', 'grey', 'blue', 'blue', 'orange', 'orange', 'grey', 'grey'],
  candy: ['#f63399', '#2ba880', '#2796e0', '#9968f6', '#b58a00', '#ed5b21', '#e930a6', '#18a3a6'],
  sunset: ['#d8281a', '#d35400', '#d87021', '#d32365', '#b8820a', '#d02373', '#c14e19', '#cb2290'],
  berry: ['#cc2388', '#a933d6', '#d42480', '#8e43ee', '#e5288c', '#be22b8', '#ac35d7', '#e6287a'],
  forest: ['#56881b', '#1f8d53', '#229351', '#7a8f20', '#a3791e', '#a8651b', '#208b6c', '#6b8e20'],
  earth: ['#b5573a', '#8a6d2f', '#a0522d', '#6b7a3a', '#b07e36', '#9c4a3a', '#7f6a4a', '#8a7a3a'],
  ocean: ['#507486', '#1f82a9', '#1d7dc0', '#0099a6', '#29a094', '#19966e', '#3769f4', '#1f82ba'],
  graphite: ['#656970', '#6d7279', '#5f636a', '#767b82', '#82868e', '#70757c', '#7c8088', '#898c91'],
}

export const palettePresets: Record<string, Plain> = Object.fromEntries(
  Object.entries(paletteRows).map(([name, row]) => {
    const colours: Plain = Object.fromEntries(paletteGroups.map((group, i) => [group, row[i]]))
    colours.sidebarsRight = colours.sidebarsLeft
    return [name, colours]
  }),
)

export type PresetKind = 'topBars' | 'palette' | 'tones'
export const presetKinds: Record<PresetKind, { presets: Record<string, unknown>; ownKey: string; isThemed: boolean }> = {
  topBars: { presets: topBarPresets, ownKey: 'topBar', isThemed: true },
  palette: { presets: palettePresets, ownKey: 'colors', isThemed: false },
  tones: { presets: tonePresets, ownKey: 'tone', isThemed: true },
}

const objectAt = (value: unknown): Plain => (value && typeof value === 'object' ? (value as Plain) : {})

/** The values of the preset chosen for a kind and theme; a name not in the table gives the first. */
export function presetValues(appearance: Plain, kind: PresetKind, theme: Theme): Plain {
  const { presets, isThemed } = presetKinds[kind]
  const name = objectAt(appearance[kind])[theme]
  const preset = (typeof name === 'string' && Object.hasOwn(presets, name) ? presets[name] : Object.values(presets)[0]) as Plain
  return isThemed ? (preset[theme] as Plain) : preset
}

/** The chosen preset with the user's own values laid over it; an own "none" reads as no value. */
export function resolvedPreset(appearance: Plain, kind: PresetKind, theme: Theme): Plain {
  const own = objectAt(objectAt(appearance[presetKinds[kind].ownKey])[theme])
  const values = { ...presetValues(appearance, kind, theme) }
  for (const [key, value] of Object.entries(own)) if (value !== undefined) values[key] = value === 'none' ? null : value
  return values
}

/** What to store as the own value for a key: null when it equals the preset's, "none" to clear one. */
export function presetOverride(appearance: Plain, kind: PresetKind, theme: Theme, key: string, value: unknown): unknown {
  const preset = presetValues(appearance, kind, theme)[key] ?? null
  const override = value === null && preset !== null ? 'none' : value
  return override === preset ? null : override
}

/** The oklch lightness of a surface from a brightness percentage. */
export function toneLightness(theme: Theme, brightness: number, factor = 0.33): number {
  return theme === 'light' ? 0.86 + (0.14 * brightness) / 100 : factor * Math.cbrt(brightness / 100)
}

/** A contrast percentage lifted above a floor, as CSS text. */
export function contrastPercent(contrast: number, floor: number): string {
  return `${Math.round((floor + ((100 - floor) * contrast) / 100) * 10) / 10}%`
}

/** Light and dark values of a colour: a named colour's own pair, else the colour and a transform of it. */
export function themePair(colour: string, transform: string, named: Record<string, { dark: string; highlightLight: string }>): [string, string] {
  const entry = Object.hasOwn(named, colour) ? named[colour] : undefined
  if (entry) return [`oklch(from ${entry.highlightLight} min(l, 0.72) c h)`, entry.dark]
  return [colour, `oklch(from ${colour} ${transform})`]
}


