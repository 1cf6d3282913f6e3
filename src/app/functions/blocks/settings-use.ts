/**
 * The settings texts the blocks model reads: span settings, block settings comments and the
 * page settings of the document settings comment. Kept in this one file so that the model
 * reads them the same way everywhere.
 *
 * Workaround: the block and document settings comments with their schema checks were not yet
 * available when the model was built, so this file reads their grammar itself, without the
 * schema's checks of block settings, and takes only the running rows of the page settings.
 * Replace the bodies with `parseBlockSettingsComment` and `readDocumentSettings` once those
 * land; the signatures here stay.
 */
import { parseSpanSettings } from '../markdown/dialect'
import { findFrontMatter } from '../markdown/front-matter'
import { isRunningRow } from '../markdown/running'
import type { Settings } from './types'

type Token = { kind: 'word' | 'string' | '{' | '}' | ':' | 'other'; text: string }

function tokens(text: string): Token[] {
  const found: Token[] = []
  let index = 0
  while (index < text.length) {
    const char = text[index]
    if (/\s/.test(char)) {
      index++
    } else if (char === '{' || char === '}' || char === ':') {
      found.push({ kind: char, text: char })
      index++
    } else if (char === '"') {
      let end = index + 1
      while (end < text.length && text[end] !== '"') end += text[end] === '\\' ? 2 : 1
      if (end >= text.length) {
        found.push({ kind: 'other', text: char })
        index++
      } else {
        found.push({ kind: 'string', text: text.slice(index, end + 1) })
        index = end + 1
      }
    } else {
      const match = /^[^\s{}:"]+/.exec(text.slice(index))
      found.push({ kind: 'word', text: match![0] })
      index += match![0].length
    }
  }
  return found
}

/** The flat [dotted key, value text] pairs of a settings text, or null when it is ill formed. */
export function settingsPairs(text: string): [string, string | null][] | null {
  const list = tokens(text)
  const pairs: [string, string | null][] = []
  let at = 0
  const readList = (prefix: string): boolean => {
    while (at < list.length && list[at].kind !== '}') {
      const key = list[at]
      if (key.kind !== 'word' || key.text.includes('.') || list[at + 1]?.kind !== ':') return false
      at += 2
      const path = prefix + key.text
      const value = list[at]
      if (!value) return false
      if (value.kind === '{') {
        at++
        const before = pairs.length
        if (!readList(path + '.')) return false
        if (list[at]?.kind !== '}') return false
        at++
        if (pairs.length === before) pairs.push([path, null])
      } else if (value.kind === 'word' || value.kind === 'string') {
        pairs.push([path, value.text])
        at++
      } else {
        return false
      }
    }
    return true
  }
  if (!readList('') || at !== list.length) return null
  return pairs
}

function valueOf(text: string | null): unknown {
  if (text === null) return {}
  if (text.startsWith('"')) {
    try {
      return JSON.parse(text)
    } catch {
      return null
    }
  }
  return /^-?\d+(?:\.\d+)?$/.test(text) ? Number(text) : text
}

function setPath(record: Settings, path: string, value: unknown): void {
  const keys = path.split('.')
  let node = record
  for (const key of keys.slice(0, -1)) {
    if (typeof node[key] !== 'object' || node[key] === null) node[key] = {}
    node = node[key] as Settings
  }
  node[keys[keys.length - 1]] = value
}

/** The colours of a span's settings text (between its braces), or null when it is no span. */
export function spanSettingsOf(text: string): { color?: string; background?: { color?: string } } | null {
  return parseSpanSettings(text) as { color?: string; background?: { color?: string } } | null
}

const blockCommentPattern = /^[ \t]*(?:>[ \t]?[ \t]*)*<!--[ \t]*(.*?)[ \t]*-->[ \t]*$/

/** The settings of a block settings comment line, or null when the line is no such comment. */
export function blockSettingsOf(line: string): Settings | null {
  const match = blockCommentPattern.exec(line)
  if (!match || match[1].includes('-->')) return null
  const pairs = settingsPairs(match[1])
  if (!pairs || pairs.length === 0) return null
  const settings: Settings = {}
  for (const [key, source] of pairs) {
    const value = valueOf(source)
    if (value === null || /scrivelle/i.test(key)) return null
    setPath(settings, key, value)
  }
  return settings
}

/**
 * The page settings of the document settings comment, found on the first line or right after
 * closed front matter within the first 64,000 characters and 302 lines; {} when there is none.
 */
export function pageSettingsOf(text: string): Settings {
  const head = text.slice(0, 64000).split('\n').slice(0, 302)
  const front = findFrontMatter(text)
  let start = 0
  if (front) start = text.slice(0, front.to).split('\n').length
  const first = head[start]
  if (first === undefined || !/^<!--[ \t]*scrivelle(?:[ \t]|-->|$)/i.test(first)) return {}
  let end = -1
  for (let index = start; index < Math.min(head.length, start + 101); index++) {
    if (head[index].includes('-->')) {
      end = index
      break
    }
  }
  if (end < 0) return {}
  const whole = head.slice(start, end + 1).join('\n').replace(/\r$/, '')
  const match = /^<!--[ \t]*scrivelle(?:[ \t]+([\s\S]*?))?[ \t]*-->[ \t]*$/i.exec(whole)
  if (!match) return {}
  const body = (match[1] ?? '').replace(/^v\d+(?=\s|$)/, '')
  const pairs = settingsPairs(body) ?? body.split('\n').flatMap((line) => settingsPairs(line) ?? [])
  const page: Settings = {}
  for (const [key, source] of pairs) {
    if (!/^page\.(?:header|footer)\.(?:content|first)$/.test(key)) continue
    const value = valueOf(source)
    if (typeof value === 'string' && isRunningRow(value)) setPath(page, key.slice(5), value)
  }
  return page
}
