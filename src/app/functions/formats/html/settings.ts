/**
 * The look of an HTML file's style sheet, read through the selectors the program's own HTML
 * export writes, as the imported document's own style settings.
 */
import { newDocumentSettings, type DocumentSettings } from '@/app/functions/markdown/settings'
import { inlineSelectors } from '@/app/functions/export/html-style'
import { mapStyleSettings, type StyleSource } from '../style-settings'

type Declarations = Map<string, string>

/** Every rule of the style sheets: selector (white space collapsed) → declarations, later ones winning. */
export function styleRules(css: string): Map<string, Declarations> {
  const rules = new Map<string, Declarations>()
  const text = css.replace(/\/\*[\s\S]*?\*\//g, '')
  for (const match of text.matchAll(/([^{}]+)\{([^{}]*)\}/g)) {
    const selector = match[1].replace(/\s+/g, ' ').trim()
    const declarations = rules.get(selector) ?? new Map<string, string>()
    for (const declaration of match[2].split(';')) {
      const colon = declaration.indexOf(':')
      if (colon < 0) continue
      declarations.set(declaration.slice(0, colon).trim().toLowerCase(), declaration.slice(colon + 1).trim())
    }
    rules.set(selector, declarations)
  }
  return rules
}

function points(value: string | undefined): number | null {
  const match = /^(-?[\d.]+)(pt|px)$/.exec(value?.trim() ?? '')
  if (value?.trim() === '0') return 0
  if (!match) return null
  const number = Number(match[1])
  return Number.isFinite(number) ? (match[2] === 'px' ? number * 0.75 : number) : null
}

function ems(value: string | undefined): number | null {
  const match = /^(-?[\d.]+)em$/.exec(value?.trim() ?? '')
  return match ? Number(match[1]) : null
}

const selectors: Record<string, string[]> = {
  text: ['body', 'body > p'],
  'list.number': ['body > .number'],
  'list.bullet': ['body > .bullet'],
  'list.task': ['body > .task'],
  quote: ['body > blockquote'],
  table: ['body > table'],
  image: ['body > figure'],
  'code.block': ['code, pre', 'pre'],
  'code.inline': [`:root body ${inlineSelectors['code.inline']}`],
}
for (let level = 1; level <= 6; level++) selectors[`heading.${level}`] = [`h${level}`]

/** The HTML file's style settings, or null when it has none or anything fails. */
export function readHtmlSettings(bytes: Uint8Array): DocumentSettings | null {
  try {
    const document = new DOMParser().parseFromString(new TextDecoder().decode(bytes), 'text/html')
    const rules = styleRules([...document.querySelectorAll('style')].map((style) => style.textContent ?? '').join('\n'))
    const declarations = (role: string): Declarations | null => {
      const found = (selectors[role] ?? []).map((selector) => rules.get(selector)).filter((d): d is Declarations => !!d)
      if (found.length === 0) return role === 'text' ? new Map() : null
      return new Map(found.flatMap((d) => [...d]))
    }
    const textSize = points(declarations('text')?.get('font-size')) ?? 11
    const record = (role: string): StyleSource | null => {
      const rule = declarations(role)
      if (!rule) return null
      const size = role === 'code.inline' ? (ems(rule.get('font-size')) ?? NaN) * textSize : points(rule.get('font-size'))
      const family = rule.get('font-family')?.split(',')[0].trim().replace(/^['"]|['"]$/g, '')
      const weight = Number(rule.get('font-weight'))
      const spacing = ems(rule.get('letter-spacing'))
      const line = Number(rule.get('line-height'))
      const margin = (rule.get('margin') ?? '').trim().split(/\s+/).map((part) => points(part))
      const source: StyleSource = {
        font: {
          family: family && family !== 'ui-monospace' ? family : null,
          size: Number.isFinite(size) ? size : null,
          weight: weight > 0 ? weight : null,
        },
        letter: { spacing: spacing !== null ? spacing * (Number.isFinite(size) && size ? size : textSize) : null },
        line: { height: Number.isFinite(line) && line > 0 ? line : null },
        margin: rule.has('margin') ? { top: margin[0] ?? null, bottom: margin[2] ?? null, right: margin[1] ?? null, left: margin[3] ?? margin[1] ?? null } : {},
        align: rule.get('text-align') ?? null,
        break: { before: rule.get('break-before') === 'page' ? 'page' : null },
      }
      if (role === 'text' || role.startsWith('heading.')) source.indent = { first: points(rule.get('text-indent')) ?? 0 }
      if (role.startsWith('list.')) source.gap = points(rule.get('--between'))
      return source
    }
    const round = (value: number) => Math.round(value * 100) / 100
    const settings = mapStyleSettings(record, {
      to: { size: round, letterSpacing: round, lineHeight: (factor) => factor, space: round },
      from: { size: (value) => value, letterSpacing: (value) => value, lineHeight: (value) => value, space: (value) => value },
      systemFont: '-apple-system',
    })
    return Object.keys(settings).length ? { ...newDocumentSettings(), settings } : null
  } catch {
    return null
  }
}
