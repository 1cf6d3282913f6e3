/**
 * The look of a Word document's main styles and its page, as the imported document's own style
 * settings.
 */
import { newDocumentSettings, type DocumentSettings } from '@/app/functions/markdown/settings'
import type { SettingsRecord } from '@/config/document/schema'
import { imageLook, mapStyleSettings, type StyleSource } from '../style-settings'
import { importedPage } from '../imported-page'
import { unzipWithin } from '../zip'

const W = 'http://schemas.openxmlformats.org/wordprocessingml/2006/main'

function parse(bytes: Uint8Array | undefined): Document | null {
  if (!bytes) return null
  const document = new DOMParser().parseFromString(new TextDecoder().decode(bytes), 'application/xml')
  return document.getElementsByTagName('parsererror').length ? null : document
}

function child(element: Element | null | undefined, name: string): Element | null {
  if (!element) return null
  for (const node of element.children) if (node.namespaceURI === W && node.localName === name) return node
  return null
}

function val(element: Element | null | undefined, name = 'val'): string | null {
  return element?.getAttributeNS(W, name) ?? null
}

const number = (text: string | null | undefined): number | null => {
  const value = Number(text)
  return text !== null && text !== undefined && text !== '' && Number.isFinite(value) ? value : null
}

const roleNames: [string, string][] = [
  ['text', 'normal'], ['quote', 'quote'], ['list.number', 'list number'], ['list.bullet', 'list bullet'],
  ['list.task', 'task list'], ['table', 'table text'], ['code.block', 'source code'], ['code.inline', 'verbatim char'],
  ['image', 'image caption'], ['figure', 'figure'],
  ...[1, 2, 3, 4, 5, 6].map((level): [string, string] => [`heading.${level}`, `heading ${level}`]),
]

/** The Word document's style settings and page, or null when anything fails. */
export function readDocxSettings(bytes: Uint8Array): DocumentSettings | null {
  try {
    const parts = unzipWithin(bytes, (name) => name === 'word/styles.xml' || name === 'word/document.xml')
    const styles = parse(parts['word/styles.xml'])
    const document = parse(parts['word/document.xml'])
    if (!document) return null
    const byId = new Map<string, Element>()
    const byName = new Map<string, Element>()
    for (const style of styles ? [...styles.getElementsByTagNameNS(W, 'style')] : []) {
      byId.set(val(style, 'styleId') ?? '', style)
      const name = val(child(style, 'name'))?.toLowerCase()
      if (name && !byName.has(name)) byName.set(name, style)
    }
    const defaults = styles?.getElementsByTagNameNS(W, 'docDefaults')[0] ?? null
    const defaultRun = child(child(defaults, 'rPrDefault'), 'rPr')
    const defaultParagraph = child(child(defaults, 'pPrDefault'), 'pPr')

    /** The first element of a property found along the style's based-on chain, then in the defaults. */
    const lookup = (style: Element, group: 'rPr' | 'pPr' | 'tblPr', name: string): Element | null => {
      let current: Element | undefined = style
      const seen = new Set<Element>()
      for (let step = 0; current && step < 20 && !seen.has(current); step++) {
        seen.add(current)
        const found = child(child(current, group), name)
        if (found) return found
        current = byId.get(val(child(current, 'basedOn')) ?? '')
      }
      return group === 'tblPr' ? null : child(group === 'rPr' ? defaultRun : defaultParagraph, name)
    }

    const record = (role: string): StyleSource | null => {
      const name = roleNames.find(([r]) => r === role)?.[1]
      const style = name ? byName.get(name) : undefined
      if (!style) return role === 'text' ? {} : null
      const fonts = lookup(style, 'rPr', 'rFonts')
      const size = number(val(lookup(style, 'rPr', 'sz'))) ?? 22
      const bold = lookup(style, 'rPr', 'b')
      const boldValue = bold ? val(bold) : null
      const spacing = lookup(style, 'pPr', 'spacing')
      const line = number(val(spacing, 'line'))
      const rule = val(spacing, 'lineRule') ?? 'auto'
      const indent = lookup(style, 'pPr', 'ind')
      const isListOrQuote = role === 'quote' || role.startsWith('list.')
      let left = number(val(indent, 'left') ?? val(indent, 'start'))
      if (isListOrQuote) left = Math.max(0, (left ?? 720) - 720)
      if (role === 'table') {
        const normal = byId.get('TableNormal') ?? byName.get('normal table')
        left = normal ? number(val(lookup(normal, 'tblPr', 'tblInd'), 'w')) ?? 0 : 0
      }
      const jc = val(lookup(style, 'pPr', 'jc'))
      const align = jc === 'center' ? 'center' : jc === 'right' || jc === 'end' ? 'right' : jc === 'both' || jc === 'distribute' ? 'justify' : 'left'
      const pageBreak = lookup(style, 'pPr', 'pageBreakBefore')
      const source: StyleSource = {
        font: { family: val(fonts, 'ascii') ?? val(fonts, 'hAnsi'), size },
        isBold: bold !== null && !['0', 'false', 'off'].includes(boldValue ?? ''),
        letter: { spacing: number(val(lookup(style, 'rPr', 'spacing'))) ?? 0 },
        line: { height: line === null ? 240 : rule === 'auto' ? line : line / 20 / (size / 2) * 240 },
        margin: role === 'table'
          ? { left }
          : { top: number(val(spacing, 'before')) ?? 0, bottom: number(val(spacing, 'after')) ?? 0, left: left ?? 0, right: number(val(indent, 'right') ?? val(indent, 'end')) ?? 0 },
        align,
        break: { before: pageBreak && !['0', 'false', 'off'].includes(val(pageBreak) ?? '') ? 'page' : 'auto' },
      }
      if (role === 'text' || role.startsWith('heading.')) source.indent = { first: number(val(indent, 'firstLine')) ?? 0 }
      if (role.startsWith('list.')) source.gap = listGap(document, val(style, 'styleId') ?? '')
      return source
    }

    const settings: SettingsRecord = mapStyleSettings((role) => (role === 'image' ? imageLook(record) : record(role)), {
      to: { size: (pt) => Math.round(pt * 2), letterSpacing: (pt) => Math.round(pt * 20), lineHeight: (factor) => Math.round(factor / 1.2 * 240), space: (pt) => Math.round(pt * 20) },
      from: { size: (value) => value / 2, letterSpacing: (value) => value / 20, lineHeight: (value) => value / 240 * 1.2, space: (value) => value / 20 },
      systemFont: 'Calibri',
      skip: (role) => (role === 'table' ? ['margin.top', 'margin.bottom', 'margin.right'] : []),
    })
    const page = docxPage(document)
    if (page) settings.page = page
    return { ...newDocumentSettings(), settings }
  } catch {
    return null
  }
}

/** The space after the first paragraph of a list style that another of the same style follows. */
function listGap(document: Document, styleId: string): number | null {
  const paragraphs = [...document.getElementsByTagNameNS(W, 'p')]
  for (let index = 0; index + 1 < paragraphs.length; index++) {
    const style = (p: Element) => val(child(child(p, 'pPr'), 'pStyle'))
    if (style(paragraphs[index]) !== styleId || style(paragraphs[index + 1]) !== styleId) continue
    return number(val(child(child(paragraphs[index], 'pPr'), 'spacing'), 'after'))
  }
  return null
}

/** The page settings of the last section when its paper or margins differ from the factory page. */
function docxPage(document: Document): SettingsRecord | null {
  const sections = [...document.getElementsByTagNameNS(W, 'sectPr')]
  const section = sections[sections.length - 1]
  if (!section) return null
  const twips = (element: Element | null, name: string) => {
    const value = number(val(element, name))
    return value === null ? null : value / 20
  }
  const size = child(section, 'pgSz')
  const width = twips(size, 'w')
  const height = twips(size, 'h')
  const margin = child(section, 'pgMar')
  return importedPage(width !== null && height !== null ? { width, height } : null, {
    top: twips(margin, 'top'), bottom: twips(margin, 'bottom'), left: twips(margin, 'left'), right: twips(margin, 'right'),
  })
}
