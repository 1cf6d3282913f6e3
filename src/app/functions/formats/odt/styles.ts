/** The styles of an OpenDocument text as its reader looks them up: families, chains, fonts and list styles. */

export const ns = {
  office: 'urn:oasis:names:tc:opendocument:xmlns:office:1.0',
  style: 'urn:oasis:names:tc:opendocument:xmlns:style:1.0',
  text: 'urn:oasis:names:tc:opendocument:xmlns:text:1.0',
  table: 'urn:oasis:names:tc:opendocument:xmlns:table:1.0',
  draw: 'urn:oasis:names:tc:opendocument:xmlns:drawing:1.0',
  fo: 'urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0',
  svg: 'urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0',
  xlink: 'http://www.w3.org/1999/xlink',
}

export interface OdtStyle {
  parent: string | null
  displayName: string
  listStyle: string | null
  properties: Record<string, string>
}

export interface ListLevel {
  isOrdered: boolean
  start: number
}

export type Family = 'paragraph' | 'text' | 'graphic' | 'table' | 'table-cell'

function attribute(element: Element, namespace: string, name: string): string | null {
  return element.getAttributeNS(namespace, name)
}

export class OdtStyles {
  readonly families = new Map<string, Map<string, OdtStyle>>()
  readonly defaults = new Map<string, Record<string, string>>()
  readonly fonts = new Map<string, { family: string; isFixed: boolean }>()
  readonly lists = new Map<string, Map<number, ListLevel>>()

  /** Reads the styles, default styles, font faces and list styles of one XML part. */
  read(document: Document | null): void {
    if (!document) return
    for (const face of document.getElementsByTagNameNS(ns.style, 'font-face')) {
      const family = (attribute(face, ns.svg, 'font-family') ?? '').split(',')[0].trim().replace(/^['"]|['"]$/g, '')
      this.fonts.set(attribute(face, ns.style, 'name') ?? '', { family, isFixed: attribute(face, ns.style, 'font-pitch') === 'fixed' })
    }
    for (const element of document.getElementsByTagNameNS(ns.style, 'style')) {
      const family = attribute(element, ns.style, 'family') ?? ''
      const name = attribute(element, ns.style, 'name') ?? ''
      const styles = this.families.get(family) ?? new Map<string, OdtStyle>()
      this.families.set(family, styles)
      styles.set(name, {
        parent: attribute(element, ns.style, 'parent-style-name'),
        displayName: attribute(element, ns.style, 'display-name') ?? name.replace(/_20_/g, ' '),
        listStyle: attribute(element, ns.style, 'list-style-name'),
        properties: propertiesOf(element),
      })
    }
    for (const element of document.getElementsByTagNameNS(ns.style, 'default-style')) {
      this.defaults.set(attribute(element, ns.style, 'family') ?? '', propertiesOf(element))
    }
    for (const element of document.getElementsByTagNameNS(ns.text, 'list-style')) {
      const levels = new Map<number, ListLevel>()
      for (const level of element.children) {
        const number = Number(attribute(level, ns.text, 'level') ?? 1) - 1
        const isNumber = level.localName === 'list-level-style-number'
        const format = attribute(level, ns.style, 'num-format') ?? ''
        const start = Number(attribute(level, ns.text, 'start-value') ?? 1)
        levels.set(number, { isOrdered: isNumber && format !== '', start: Number.isFinite(start) ? start : 1 })
      }
      this.lists.set(attribute(element, ns.style, 'name') ?? '', levels)
    }
  }

  /** The style and its parents, nearest first, at most 20 steps. */
  chain(family: Family, name: string | null): OdtStyle[] {
    const styles = this.families.get(family)
    const found: OdtStyle[] = []
    const seen = new Set<string>()
    let current = name
    while (current && styles && found.length < 20 && !seen.has(current)) {
      seen.add(current)
      const style = styles.get(current)
      if (!style) break
      found.push(style)
      current = style.parent
    }
    return found
  }

  /** A property along the chain, then in the family's default (text properties also in the paragraph default). */
  property(family: Family, name: string | null, key: string, withDefaults = true): string | null {
    for (const style of this.chain(family, name)) if (key in style.properties) return style.properties[key]
    if (!withDefaults) return null
    const own = this.defaults.get(family)?.[key]
    if (own !== undefined) return own
    return family === 'text' ? this.defaults.get('paragraph')?.[key] ?? null : null
  }

  /** Whether any display name along the chain is one of the names (compared in lower case). */
  is(family: Family, name: string | null, names: readonly string[]): boolean {
    return this.chain(family, name).some((style) => names.includes(style.displayName.trim().toLowerCase()))
  }

  /** The list style named along a paragraph style's chain. */
  listStyleOf(name: string | null): string | null {
    for (const style of this.chain('paragraph', name)) if (style.listStyle) return style.listStyle
    return null
  }
}

function propertiesOf(element: Element): Record<string, string> {
  const properties: Record<string, string> = {}
  for (const child of element.children) {
    if (!child.localName.endsWith('-properties')) continue
    for (const attribute of child.attributes) properties[attribute.localName] = attribute.value
  }
  return properties
}
