/**
 * The look of an OpenDocument text's main styles and its page, as the imported document's own
 * style settings.
 */
import { newDocumentSettings, type DocumentSettings } from '@/app/functions/markdown/settings'
import type { SettingsRecord } from '@/config/document/schema'
import { odfLength } from '../paper'
import { imageLook, mapStyleSettings, type StyleSource } from '../style-settings'
import { importedPage } from '../imported-page'
import { unzipWithin } from '../zip'
import { OdtStyles, ns } from './styles'

function parse(bytes: Uint8Array | undefined): Document | null {
  if (!bytes) return null
  const document = new DOMParser().parseFromString(new TextDecoder().decode(bytes), 'application/xml')
  return document.getElementsByTagName('parsererror').length ? null : document
}

const round = (value: number) => Math.round(value * 100) / 100
const length = (value: string | null | undefined) => {
  const points = odfLength(value)
  return points === null ? null : round(points)
}

const roleNames: Record<string, string[]> = {
  text: ['text body', 'standard'], quote: ['quotations', 'quote'], 'list.number': ['numbered list'], 'list.bullet': ['bulleted list'],
  'list.task': ['task list'], table: ['table contents'], 'code.block': ['preformatted text'], 'code.inline': ['source text'],
  image: ['figure'], figure: ['image'],
}
for (let level = 1; level <= 6; level++) roleNames[`heading.${level}`] = [`heading ${level}`]

const alignOf: Record<string, string> = { start: 'left', left: 'left', center: 'center', end: 'right', right: 'right', justify: 'justify' }

/** The text's style settings and page; the empty record for a text without styles.xml; null when anything fails. */
export function readOdtSettings(bytes: Uint8Array): DocumentSettings | null {
  try {
    const parts = unzipWithin(bytes, (name) => name === 'styles.xml' || name === 'content.xml')
    const stylesXml = parse(parts['styles.xml'])
    if (!parts['styles.xml']) return newDocumentSettings()
    if (!stylesXml) return null
    const content = parse(parts['content.xml'])
    const styles = new OdtStyles()
    styles.read(stylesXml)
    const paragraphStyles = styles.families.get('paragraph') ?? new Map()
    const nameOf = (name: string, style: { displayName: string }) => (style.displayName || name.replace(/_20_/g, ' ')).toLowerCase()

    const record = (role: string): StyleSource | null => {
      const wanted = roleNames[role] ?? []
      const entry = [...paragraphStyles].find(([name, style]) => wanted.includes(nameOf(name, style)))
        ?? (role === 'code.inline' ? [...(styles.families.get('text') ?? new Map())].find(([name, style]) => wanted.includes(nameOf(name, style))) : undefined)
      if (!entry) return role === 'text' ? {} : null
      const family = role === 'code.inline' && !paragraphStyles.has(entry[0]) ? 'text' : 'paragraph'
      const chain = [...styles.chain(family, entry[0]).map((style) => style.properties), styles.defaults.get('paragraph') ?? {}]
      const first = (key: string) => chain.find((properties) => key in properties)?.[key] ?? null
      let size: number | null = null
      for (const properties of [...chain].reverse()) {
        const value = properties['font-size']
        if (value === undefined) continue
        const percent = /^([\d.]+)%$/.exec(value)
        size = percent ? (size === null ? null : size * Number(percent[1]) / 100) : odfLength(value)
      }
      const fontName = first('font-name')
      const face = fontName ? styles.fonts.get(fontName) : undefined
      const familyName = face?.family || first('font-family')?.split(',')[0].trim().replace(/^['"]|['"]$/g, '') || null
      const weight = first('font-weight')
      const spacing = first('letter-spacing')
      const lineValue = first('line-height')
      const percent = lineValue ? /^([\d.]+)%$/.exec(lineValue) : null
      const lineLength = lineValue && !percent ? odfLength(lineValue) : null
      const lineHeight = percent ? Number(percent[1]) : lineLength !== null && size ? lineLength / size / 1.2 * 100 : null
      const left = length(first('margin-left'))
      const source: StyleSource = {
        font: { family: familyName, size: size === null ? null : round(size) },
        isBold: weight === null ? null : weight === 'bold' || Number(weight) >= 600,
        letter: { spacing: spacing === null ? null : spacing === 'normal' ? 0 : length(spacing) },
        line: { height: lineHeight === null ? null : round(lineHeight) },
        margin: {
          top: length(first('margin-top')),
          bottom: length(first('margin-bottom')),
          left: role === 'quote' && left !== null ? Math.max(0, round(left - 28.8)) : left,
          right: length(first('margin-right')),
        },
        align: alignOf[first('text-align') ?? ''] ?? null,
        break: { before: first('break-before') === 'page' ? 'page' : 'auto' },
      }
      if (role === 'table') {
        const look = content ? tableLook(content) : {}
        source.margin = { left: length(look['margin-left']) ?? 0, right: length(look['margin-right']) ?? 0 }
        source.break = { before: look['break-before'] === 'page' ? 'page' : 'auto' }
      }
      if (role === 'text' || role.startsWith('heading.')) source.indent = { first: length(first('text-indent')) ?? 0 }
      if (role.startsWith('list.')) source.gap = source.margin?.bottom ?? null
      return source
    }

    const settings: SettingsRecord = mapStyleSettings((role) => (role === 'image' ? imageLook(record) : record(role)), {
      to: { size: round, letterSpacing: round, lineHeight: (factor) => Math.round(factor / 1.2 * 100), space: round },
      from: { size: (value) => value, letterSpacing: (value) => value, lineHeight: (value) => value / 100 * 1.2, space: (value) => value },
      systemFont: 'Liberation Sans',
      skip: (role) => role.startsWith('list.') ? ['margin.top', 'margin.bottom', 'margin.left']
        : role === 'table' ? ['margin.top', 'margin.bottom']
          : role === 'code.inline' ? ['font.weight', 'font.size', 'letter.spacing'] : [],
    })
    const page = odtPage(stylesXml)
    if (page) settings.page = page
    return { ...newDocumentSettings(), settings }
  } catch {
    return null
  }
}

/** The table properties of the style "Table_20_Look" in content.xml. */
function tableLook(content: Document): Record<string, string> {
  for (const style of content.getElementsByTagNameNS(ns.style, 'style')) {
    if (style.getAttributeNS(ns.style, 'name') !== 'Table_20_Look') continue
    const properties = [...style.children].find((c) => c.localName === 'table-properties')
    return Object.fromEntries([...(properties?.attributes ?? [])].map((a) => [a.localName, a.value]))
  }
  return {}
}

function odtPage(stylesXml: Document): SettingsRecord | null {
  const masters = [...stylesXml.getElementsByTagNameNS(ns.style, 'master-page')]
  const master = masters.find((m) => m.getAttributeNS(ns.style, 'name') === 'Standard') ?? masters[0]
  const layoutName = master?.getAttributeNS(ns.style, 'page-layout-name')
  const layout = [...stylesXml.getElementsByTagNameNS(ns.style, 'page-layout')].find((l) => l.getAttributeNS(ns.style, 'name') === layoutName)
  const properties = layout && [...layout.children].find((c) => c.localName === 'page-layout-properties')
  if (!properties) return null
  const get = (name: string) => odfLength(properties.getAttributeNS(ns.fo, name))
  const width = get('page-width')
  const height = get('page-height')
  return importedPage(width !== null && height !== null ? { width, height } : null, {
    top: get('margin-top'), bottom: get('margin-bottom'), left: get('margin-left'), right: get('margin-right'),
  })
}
