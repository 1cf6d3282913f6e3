/**
 * The look of an RTF file's main paragraph styles and its page, as the imported document's own
 * style settings.
 */
import { newDocumentSettings, type DocumentSettings } from '@/app/functions/markdown/settings'
import type { SettingsRecord } from '@/config/document/schema'
import { mapStyleSettings, imageLook, type StyleSource } from '../style-settings'
import { importedPage } from '../imported-page'
import { latin1 } from '../bytes'
import { rtfNumber } from '../paper'

/** The groups directly inside the group that opens at `open`, as [start, end] of their text. */
function childGroups(text: string, open: number): [number, number][] {
  const groups: [number, number][] = []
  let depth = 0
  let start = -1
  for (let at = open; at < text.length; at++) {
    const char = text[at]
    if (char === '\\') {
      at++
      continue
    }
    if (char === '{') {
      depth++
      if (depth === 2) start = at
    } else if (char === '}') {
      if (depth === 2) groups.push([start, at + 1])
      depth--
      if (depth === 0) break
    }
  }
  return groups
}

/** The text of a group without its nested groups. */
function ownText(group: string): string {
  let depth = 0
  let result = ''
  for (let at = 0; at < group.length; at++) {
    const char = group[at]
    if (char === '\\' && at + 1 < group.length) {
      if (depth === 1) result += char + group[at + 1]
      at++
      continue
    }
    if (char === '{') depth++
    else if (char === '}') depth--
    else if (depth === 1) result += char
  }
  return result
}

type Words = Map<string, number | null>

function wordsOf(text: string): Words {
  const words: Words = new Map()
  for (const match of text.matchAll(/\\([a-z]+)(-?\d+)? ?/g)) {
    if (!words.has(match[1])) words.set(match[1], match[2] === undefined ? null : Number(match[2]))
  }
  return words
}

const plainName = (text: string) => text.replace(/\\[a-z]+-?\d* ?/g, '').replace(/\\'[0-9a-f]{2}/gi, '').replace(/[{};]/g, '').trim()

interface StyleEntry {
  number: number
  name: string
  words: Words
}

/** The RTF file's style settings and page, or null when it is no RTF or anything fails. */
export function readRtfSettings(bytes: Uint8Array): DocumentSettings | null {
  try {
    const text = latin1(bytes)
    if (!text.startsWith('{\\rtf')) return null
    const fonts = new Map<number, string>()
    const fontTable = text.indexOf('{\\fonttbl')
    if (fontTable >= 0) {
      const groups = childGroups(text, fontTable)
      const entries = groups.length ? groups.map(([from, to]) => text.slice(from, to)) : ownText(text.slice(fontTable)).split(';')
      for (const entry of entries) {
        if (entry.startsWith('{\\*')) continue
        const number = /\\f(\d+)/.exec(entry)
        if (number) fonts.set(Number(number[1]), plainName(ownText(entry.startsWith('{') ? entry : `{${entry}}`)))
      }
    }
    const styles: StyleEntry[] = []
    const sheet = text.indexOf('{\\stylesheet')
    if (sheet >= 0) {
      for (const [from, to] of childGroups(text, sheet)) {
        const group = text.slice(from, to)
        if (group.startsWith('{\\*')) continue
        const own = ownText(group)
        const words = wordsOf(own)
        if (words.has('cs') || words.has('ds') || words.has('ts')) continue
        styles.push({ number: words.get('s') ?? 0, name: plainName(own).toLowerCase(), words })
      }
    }
    const byNumber = new Map(styles.map((style) => [style.number, style]))
    const byName = new Map(styles.map((style) => [style.name, style]))
    const word = (style: StyleEntry, name: string): number | null | undefined => {
      let current: StyleEntry | undefined = style
      for (let step = 0; current && step < 20; step++) {
        if (current.words.has(name)) return current.words.get(name)
        const base = current.words.get('sbasedon')
        if (base === undefined || base === null || base === current.number) return undefined
        current = byNumber.get(base)
      }
      return undefined
    }
    const names: Record<string, string> = { text: 'normal', quote: 'quote', 'code.block': 'source code', image: 'image caption', figure: 'figure' }
    for (let level = 1; level <= 6; level++) names[`heading.${level}`] = `heading ${level}`

    const record = (role: string): StyleSource | null => {
      const style = byName.get(names[role] ?? '')
      if (!style) return null
      const has = (name: string) => word(style, name) !== undefined
      const value = (name: string, fallback: number) => word(style, name) ?? fallback
      const size = has('fs') ? value('fs', 24) : null
      const bold = word(style, 'b')
      const isBold = bold === undefined ? (role.startsWith('heading.') ? false : null) : bold !== 0
      let lineHeight: number | null = null
      const sl = word(style, 'sl')
      if (sl !== undefined && sl !== null) {
        if (word(style, 'slmult') === 1) lineHeight = sl
        else if (size !== null) lineHeight = Math.round(Math.abs(sl) / 20 / (size / 2) / 1.2 * 240)
      }
      const left = value('li', 0)
      const align = has('qc') ? 'center' : has('qr') ? 'right' : has('qj') ? 'justify' : 'left'
      const pageBreak = word(style, 'pagebb')
      const isFirst = role === 'text' || role.startsWith('heading.')
      return {
        font: { family: fonts.get(value('f', 0)) ?? null, size },
        isBold,
        letter: { spacing: value('expndtw', 0) },
        line: { height: lineHeight },
        margin: {
          top: word(style, 'sb') ?? null,
          bottom: word(style, 'sa') ?? null,
          left: has('li') ? (role === 'quote' ? Math.max(0, left - 720) : left) : null,
          right: value('ri', 0),
        },
        align,
        break: { before: pageBreak !== undefined && (pageBreak === null || pageBreak >= 1) ? 'page' : 'auto' },
        ...(isFirst ? { indent: { first: Math.max(0, value('fi', 0)) } } : {}),
      }
    }
    const settings: SettingsRecord = mapStyleSettings((role) => (role === 'image' ? imageLook(record) : record(role)), {
      to: { size: (pt) => Math.round(pt * 2), letterSpacing: (pt) => Math.round(pt * 20), lineHeight: (factor) => Math.round(factor / 1.2 * 240), space: (pt) => Math.round(pt * 20) },
      from: { size: (value) => value / 2, letterSpacing: (value) => value / 20, lineHeight: (value) => value / 240 * 1.2, space: (value) => value / 20 },
      systemFont: 'Helvetica',
    })
    const page = rtfPage(text)
    if (page) settings.page = page
    return Object.keys(settings).length ? { ...newDocumentSettings(), settings } : null
  } catch {
    return null
  }
}

/** The page settings of an RTF file when its paper or margins differ from the factory page. */
function rtfPage(text: string): SettingsRecord | null {
  const first = (name: string) => {
    const value = rtfNumber(text, name)
    return value === null ? null : value / 20
  }
  const width = first('paperw')
  const height = first('paperh')
  return importedPage(width !== null && height !== null ? { width, height } : null, {
    top: first('margt'), bottom: first('margb'), left: first('margl'), right: first('margr'),
  })
}
