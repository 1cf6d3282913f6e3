/**
 * Reading and writing the document settings comment, as the settings store needs it. This is
 * the one place to switch over to the dialect's own reader and writer once they are in: until
 * then pairs are taken as written, without the style schema's checks or ordering.
 */
import { getPath, setPath, type SettingsRecord } from '@/config/document/schema'
import { nestSettings, readSettings, type SettingsPair } from '@/app/functions/markdown/settings-text'

/** A parsed document settings comment; `rest` keeps what did not read as settings. */
export interface DocumentSettings {
  version: number
  settings: SettingsRecord
  rest: [string | null, string][]
}

const commentPattern = /^<!--[ \t]*scrivelle(?=[ \t\n]|-->|$)([\s\S]*?)[ \t]*-->[ \t]*$/i

/** The comment's text read into settings, or null when it is no settings comment. */
export function parseSettingsComment(text: string): DocumentSettings | null {
  const match = commentPattern.exec(text)
  if (!match) return null
  let body = match[1].trim()
  let version = 1
  const versioned = /^v(\d+)(?:\s+|$)/.exec(body)
  if (versioned) {
    version = Number(versioned[1])
    body = body.slice(versioned[0].length)
  }
  const result: DocumentSettings = { version, settings: {}, rest: [] }
  const take = (pairs: SettingsPair[]) => {
    for (const [key, value] of pairs) {
      if (value === null) {
        if (getPath(result.settings, key) === undefined) setPath(result.settings, key, {})
      } else {
        const read = readValue(value)
        if (read === null) result.rest.push([key, value])
        else setPath(result.settings, key, read)
      }
    }
  }
  const whole = readSettings(body)
  if (whole) take(whole)
  else {
    for (const line of body.split('\n')) {
      const pairs = readSettings(line)
      if (pairs) take(pairs)
      else result.rest.push([null, line.trim()])
    }
  }
  return result
}

function readValue(value: string): string | number | null {
  if (value.startsWith('"')) {
    try {
      const text: unknown = JSON.parse(value)
      return typeof text === 'string' ? text : null
    } catch {
      return null
    }
  }
  return /^-?\d+(\.\d+)?$/.test(value) ? Number(value) : value
}

/** Every [dotted key, value] of a record; an empty group gives its key with null. */
function pairsOf(record: Record<string, unknown>, prefix = ''): [string, unknown][] {
  const out: [string, unknown][] = []
  for (const [key, value] of Object.entries(record)) {
    if (typeof value === 'object' && value !== null && !Array.isArray(value)) {
      const inner = pairsOf(value as Record<string, unknown>, `${prefix}${key}.`)
      out.push(...(inner.length ? inner : [[prefix + key, null] as [string, unknown]]))
    } else out.push([prefix + key, value])
  }
  return out
}

function valueText(value: unknown): string {
  if (typeof value === 'string' && !/^[A-Za-z0-9_#.-]+$/.test(value)) return JSON.stringify(value).replaceAll('>', '\\u003e')
  return String(value)
}

/** The comment text of parsed settings, always as version 1. */
export function writeSettingsComment({ settings, rest }: DocumentSettings): string {
  const pairs: SettingsPair[] = pairsOf(settings as Record<string, unknown>)
    .map(([path, value]) => [path, value === null ? null : valueText(value)])
  const written = new Set(pairs.map(([key]) => key))
  for (const [key, text] of rest) if (key !== null && !written.has(key)) pairs.push([key, text])
  const lines = [...nestSettings(pairs), ...rest.filter(([key]) => key === null).map(([, text]) => text)]
  return lines.length ? `<!-- scrivelle v1\n${lines.join('\n')}\n-->` : '<!-- scrivelle v1 -->'
}
