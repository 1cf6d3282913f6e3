/**
 * The application settings: a tree by key path where a setting is a node whose member `_` is its
 * descriptor, and the defaults taken from it. A setting without a default takes its value from
 * the preset chosen for its theme.
 */
import { languages } from '../../locales'

/** How a setting is edited and checked. */
export interface SettingDescriptor {
  kind?: 'check' | 'color' | 'text'
  words?: readonly string[]
  min?: number
  max?: number
  step?: number
  typedStep?: number
  shiftStep?: number
  decimals?: number
  unit?: string
  /** Shown in the settings panes only while experimental settings are shown. */
  experimental?: boolean
  /** Shown on macOS only. */
  mac?: boolean
  default?: unknown
}

export interface SchemaNode {
  _?: SettingDescriptor
  [key: string]: SchemaNode | SettingDescriptor | undefined
}

const check = (value?: boolean): SettingDescriptor => (value === undefined ? { kind: 'check' } : { kind: 'check', default: value })
const color = (): SettingDescriptor => ({ kind: 'color' })
const words = (list: readonly string[], value?: string): SettingDescriptor =>
  value === undefined ? { words: list } : { words: list, default: value }
const percent = (): SettingDescriptor => ({ min: 0, max: 100, step: 1, shiftStep: 10, decimals: 0, unit: '%' })
const finePercent = (): SettingDescriptor => ({ ...percent(), step: 5, typedStep: 1 })
const leaf = (descriptor: SettingDescriptor): SchemaNode => ({ _: descriptor })
const perTheme = (make: () => SchemaNode): SchemaNode => ({ light: make(), dark: make() })

const tones = ['original', 'clean', 'neutral', 'graphite', 'slate', 'dusk', 'warm', 'paper', 'midnight', 'pure']
const topBars = ['original', 'smooth', 'bold', 'lively', 'sharp', 'bright', 'straight', 'quiet']
const palettes = ['original', 'vivid', 'calm', 'spectrum', 'duo', 'candy', 'sunset', 'berry', 'forest', 'earth', 'ocean', 'graphite']
const colorRoles = ['sidebarsLeft', 'files', 'headings', 'blocks', 'styles', 'marks', 'views', 'note', 'sidebarsRight']
const formats = ['textpack', 'textbundle', 'pdf', 'docx', 'odt', 'rtf', 'txt', 'html']

export const appSettingsSchema: SchemaNode = {
  appearance: {
    theme: leaf(words(['auto', 'light', 'dark'], 'auto')),
    accent: leaf({ kind: 'color', words: ['system', 'none'], default: 'system' }),
    tones: perTheme(() => leaf(words(tones, 'original'))),
    tone: perTheme(() => ({
      tint: leaf(color()),
      primaryBrightness: leaf(percent()),
      secondaryBrightness: leaf(percent()),
      tertiaryBrightness: leaf(percent()),
      labelContrast: leaf(percent()),
      scrollbarContrast: leaf(finePercent()),
      flatInputs: leaf(check()),
    })),
    topBars: perTheme(() => leaf(words(topBars, 'original'))),
    topBar: perTheme(() => ({
      buttons: leaf(words(['soft', 'contrast', 'color', 'colorful', 'accent', 'accentful', 'minimal'])),
      asSidebars: leaf(words(['never', 'withSidebars', 'always', 'exceptTitleBar'])),
      scrollShadows: leaf(words(['insteadOfBorders', 'always', 'never'])),
      iconsContrast: leaf(percent()),
      gradient: leaf(percent()),
      handleContrast: leaf(percent()),
      borderContrast: leaf(finePercent()),
      sidebarTopsRound: leaf(check()),
      flatHandles: leaf(check()),
    })),
    palette: perTheme(() => leaf(words(palettes, 'original'))),
    colors: perTheme(() => Object.fromEntries(colorRoles.map((role) => [role, leaf(color())]))),
    language: leaf(words(['auto', ...languages], 'auto')),
  },
  functionality: {
    files: {
      autosave: leaf(check(false)),
      copies: leaf(check(false)),
      interval: leaf({ min: 0.01, max: 240, step: 1, typedStep: 0.01, shiftStep: 5, decimals: 2, unit: 'm', default: 5 }),
      copy: {
        date: leaf(check(false)),
        format: leaf({ kind: 'text', default: '* - YYMMDD - HHmmss' }),
      },
    },
    formats: Object.fromEntries(formats.map((format) => [format, leaf(check(format !== 'textbundle'))])),
    views: { markdown: leaf(check(true)), page: leaf(check(true)) },
    editor: {
      newParagraph: leaf(check(true)),
      spelling: { check: leaf(check(true)), correct: leaf({ ...check(true), mac: true }) },
      underline: leaf(check(false)),
      code: leaf(check(true)),
      copy: { markdown: leaf(check(false)) },
      selection: { wide: leaf(check(false)) },
      highlight: { transparent: leaf(check(false)) },
    },
    content: {
      images: {
        separate: leaf(check(false)),
        light: leaf({ kind: 'text', default: '*' }),
        dark: leaf({ kind: 'text', default: '*.dark' }),
      },
    },
    centeredLayout: { auto: leaf(check(true)), follow: leaf(check(true)), theme: leaf(check(false)) },
    sidebars: {
      outline: {
        search: leaf(check(false)),
        displace: leaf({ ...words(['none', 'tooltip', 'space', 'border', 'gap'], 'none'), experimental: true }),
      },
      stacked: leaf(check(false)),
      separate: leaf(check(false)),
    },
    window: {
      view: leaf(words(['text', 'markdown', 'page'], 'text')),
      note: leaf(check(true)),
      noteToolbar: leaf(words(['hidden', 'shown'], 'shown')),
    },
  },
  about: { updates: leaf(check(false)) },
}

/** The descriptor of the setting at a dotted path, or null. */
export function settingDescriptor(path: string): SettingDescriptor | null {
  let node: SchemaNode | undefined = appSettingsSchema
  for (const key of path.split('.')) node = node?.[key] as SchemaNode | undefined
  return node?._ ?? null
}

function defaultsOf(node: SchemaNode): Record<string, unknown> {
  const out: Record<string, unknown> = {}
  for (const [key, child] of Object.entries(node)) {
    if (key === '_' || !child) continue
    const sub = child as SchemaNode
    if (sub._) {
      if (sub._.default !== undefined) out[key] = sub._.default
    } else {
      const inner = defaultsOf(sub)
      if (Object.keys(inner).length) out[key] = inner
    }
  }
  return out
}

/** Every setting that has a default of its own, nested by path. */
export const appSettingsDefaults: Readonly<Record<string, unknown>> = Object.freeze(defaultsOf(appSettingsSchema))
