/** The font and colour tables of an RTF document, filled while its paragraphs are written. */
import { blockRoles, inlines } from '@/config/document/schema/looks'
import { roleFont, rgbOf, type WriterSetup } from '../paged'
import { escapeRtf } from './escape'

const fixedColors: [number, number, number][] = [
  [0, 0, 0],
  [5, 99, 193],
  [110, 110, 110],
]

/** Colours in order of first use after the three fixed ones, found again by their exact values. */
export class ColorTable {
  private readonly colors: [number, number, number][] = [...fixedColors]

  /** The \cf number of a colour given as six hex digits. */
  index(hex: string): number {
    const rgb = rgbOf(hex)
    const found = this.colors.findIndex((color) => color[0] === rgb[0] && color[1] === rgb[1] && color[2] === rgb[2])
    if (found >= 0) return found + 1
    this.colors.push(rgb)
    return this.colors.length
  }

  toRtf(): string {
    return `{\\colortbl;${this.colors.map(([red, green, blue]) => `\\red${red}\\green${green}\\blue${blue};`).join('')}}`
  }
}

/** The roles that may have a font entry of their own, in numbering order (each number is its index + 2). */
const fontRoles = [...blockRoles.filter((role) => role !== 'text' && role !== 'code.block'), ...inlines]

function fontName(name: string): string {
  return escapeRtf(name.replace(/;/g, ''))
}

/**
 * Font numbers: \f0 the text, \f1 the code, then the roles whose font differs from the text's
 * (inline code: from the code's) by their place in the role list, then own fonts after that.
 */
export class FontTable {
  private readonly own = new Map<string, { number: number; name: string; isCode: boolean }>()

  constructor(private readonly setup: WriterSetup) {}

  /** The \f number of a role, or null when it sets in its parent's font. */
  role(role: string): number | null {
    if (role === 'text') return 0
    if (role === 'code.block') return 1
    const index = fontRoles.indexOf(role)
    const name = roleFont(this.setup, role)
    if (index < 0 || !name) return null
    const other = role === 'code.inline' ? roleFont(this.setup, 'code.block') ?? 'Courier New' : roleFont(this.setup, 'text')
    return name !== other ? index + 2 : null
  }

  /**
   * The \f number of an own font by its key. A key of a code role's own font gets Courier New
   * as its alternative; the keys name the role ("own code.block …"), so they are matched by it.
   */
  ownFont(key: string, name: string): number {
    const found = this.own.get(key)
    if (found) return found.number
    const number = fontRoles.length + 2 + this.own.size
    this.own.set(key, { number, name, isCode: key.startsWith('own code.block ') || key.startsWith('own code.inline ') })
    return number
  }

  toRtf(): string {
    const entries: string[] = []
    const text = roleFont(this.setup, 'text')
    entries.push(text ? `{\\f0\\fnil\\fcharset0 ${fontName(text)}{\\*\\falt Helvetica};}` : '{\\f0\\fswiss\\fcharset0 Helvetica{\\*\\falt Arial};}')
    const code = roleFont(this.setup, 'code.block')
    entries.push(code ? `{\\f1\\fnil\\fcharset0 ${fontName(code)}{\\*\\falt Courier New};}` : '{\\f1\\fmodern\\fcharset0 Courier New;}')
    for (const role of fontRoles) {
      const number = this.role(role)
      if (number !== null) entries.push(`{\\f${number}\\fnil\\fcharset0 ${fontName(roleFont(this.setup, role) as string)}{\\*\\falt ${role === 'code.inline' ? 'Courier New' : 'Helvetica'}};}`)
    }
    for (const entry of this.own.values()) entries.push(`{\\f${entry.number}\\fnil\\fcharset0 ${fontName(entry.name)}{\\*\\falt ${entry.isCode ? 'Courier New' : 'Helvetica'}};}`)
    return `{\\fonttbl${entries.join('')}}`
  }
}
