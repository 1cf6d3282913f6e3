/**
 * The small key/value grammar shared by the document settings comment, block settings comments
 * and spans: "key:value" pairs and "key:{ … }" groups, read into flat [dotted key, value text]
 * pairs and written back nested. Setting and listing values walk the style schema.
 */
import {
  checkValue,
  getPath,
  groupParams,
  paramSpec,
  setPath,
  valueText,
  type SettingValue,
  type SettingsRecord,
  type StyleGroup,
  type StylePart,
} from '../../../config/document/schema'

/** One token of a settings text; `text` is the token exactly as written. */
export interface SettingsToken {
  kind: 'string' | 'open' | 'close' | 'colon' | 'word' | 'other'
  text: string
  from: number
}

/** A [dotted key, value text] pair; the value is null for an empty group such as "text:{ }". */
export type SettingsPair = [key: string, value: string | null]

const blank = /[ \t\n\r\f\v]/
const wordEnd = /[ \t\n\r\f\v{}:"]/

/**
 * Splits a settings text into tokens: double-quoted strings with backslash escapes, braces,
 * colons, bare words, and any other single character (such as an unterminated quote).
 */
export function tokenizeSettings(text: string): SettingsToken[] {
  const tokens: SettingsToken[] = []
  // Once a string runs to the end of the text unclosed, so does every later one: the scan from
  // a later quote joins the failed scan at the character after it. Knowing that keeps the scan
  // linear on a text of many unmatched quotes.
  let isUnclosed = false
  let at = 0
  while (at < text.length) {
    const char = text[at]
    if (blank.test(char)) {
      at++
    } else if (char === '{' || char === '}' || char === ':') {
      tokens.push({ kind: char === '{' ? 'open' : char === '}' ? 'close' : 'colon', text: char, from: at })
      at++
    } else if (char === '"') {
      let end = at + 1
      if (isUnclosed) end = text.length
      while (end < text.length && text[end] !== '"') end += text[end] === '\\' ? 2 : 1
      if (end < text.length) {
        tokens.push({ kind: 'string', text: text.slice(at, end + 1), from: at })
        at = end + 1
      } else {
        isUnclosed = true
        tokens.push({ kind: 'other', text: char, from: at })
        at++
      }
    } else {
      let end = at + 1
      while (end < text.length && !wordEnd.test(text[end])) end++
      tokens.push({ kind: 'word', text: text.slice(at, end), from: at })
      at = end
    }
  }
  return tokens
}

// Real settings nest four levels at most (table.column.2.font.weight); a deeper text is read
// as ill formed so that writing it back never recurses without bound.
const deepestGroup = 32

/**
 * Reads a settings text into its flat list of pairs in reading order, or null when it is not
 * well formed (a stray "}", a missing ":", unread tokens at the end). An empty text is an
 * empty list.
 */
export function readSettings(text: string): SettingsPair[] | null {
  const tokens = tokenizeSettings(text)
  const pairs: SettingsPair[] = []
  const open: { path: string; entries: number }[] = []
  let at = 0
  while (at < tokens.length) {
    const token = tokens[at]
    if (token.kind === 'close') {
      const group = open.pop()
      if (!group) return null
      if (group.entries === 0) pairs.push([group.path, null])
      at++
      continue
    }
    if (token.kind !== 'word' || token.text.includes('.')) return null
    if (tokens[at + 1]?.kind !== 'colon') return null
    const value = tokens[at + 2]
    const parent = open[open.length - 1]
    const path = parent ? `${parent.path}.${token.text}` : token.text
    if (value?.kind === 'word' || value?.kind === 'string') {
      pairs.push([path, value.text])
    } else if (value?.kind === 'open') {
      if (open.length >= deepestGroup) return null
      open.push({ path, entries: 0 })
    } else return null
    if (parent) parent.entries++
    at += 3
  }
  return open.length === 0 ? pairs : null
}

/**
 * Writes pairs nested by their leading keys, in first-seen order: one entry per top-level key,
 * a leaf as "key:value", a group as "key:{ a:1 b:2 }", an empty group as "key:{ }". The caller
 * joins the entries.
 */
export function nestSettings(pairs: readonly SettingsPair[]): string[] {
  interface Entry { key: string; value?: string; children?: Entry[] }
  const root: Entry[] = []
  for (const [key, value] of pairs) {
    const keys = key.split('.')
    let list = root
    const groupKeys = value === null ? keys : keys.slice(0, -1)
    for (const name of groupKeys) {
      let group = list.find((entry) => entry.children && entry.key === name)
      if (!group) list.push((group = { key: name, children: [] }))
      list = group.children!
    }
    if (value !== null) list.push({ key: keys[keys.length - 1], value })
  }
  const write = (entry: Entry): string =>
    entry.children
      ? entry.children.length ? `${entry.key}:{ ${entry.children.map(write).join(' ')} }` : `${entry.key}:{ }`
      : `${entry.key}:${entry.value}`
  return root.map(write)
}

/** A value as read: a text in double quotes is read as a JSON string (null when unreadable). */
export function readValueText(text: string): string | null {
  if (!text.startsWith('"')) return text
  try {
    const value: unknown = JSON.parse(text)
    return typeof value === 'string' ? value : null
  } catch {
    return null
  }
}

const partNumber = /^[1-9]\d{0,3}$/

/** Where a dotted key within a group lands: the part (if any), its stored path and its definition. */
function placeOf(group: StyleGroup, key: string, isBlock: boolean): { stored: string; taker: StyleGroup | StylePart; param: string } | null {
  const keys = key.split('.')
  const part = Object.hasOwn(group.parts, keys[0]) ? group.parts[keys[0]] : undefined
  if (part?.isNumbered) {
    if (!isBlock || keys.length < 3 || !partNumber.test(keys[1])) return null
    return { stored: key, taker: part, param: keys.slice(2).join('.') }
  }
  if (part) {
    if (keys.length < 2) return null
    return { stored: key, taker: part, param: keys.slice(1).join('.') }
  }
  return { stored: key, taker: group, param: key }
}

/**
 * Sets one value, given as its text or as a value, into a group's settings record: the key may
 * lead through a part (a numbered part only in a block comment, its number 1–9999 without a
 * leading zero); the parameter must be one the group or part takes, not block-only outside
 * block comments, and the value must pass the schema's check. Answers whether it was set; a
 * refusal leaves the record unchanged.
 */
export function setBlockSettingValue(
  record: SettingsRecord,
  group: StyleGroup,
  key: string,
  value: SettingValue | null | undefined,
  isBlock: boolean,
): boolean {
  const place = placeOf(group, key, isBlock)
  if (!place) return false
  const spec = paramSpec(place.taker, place.param)
  if (!spec || (spec.isBlockOnly && !isBlock)) return false
  const stored = checkValue(spec, value)
  if (stored === null) return false
  // A leaf already standing where a group must go (or the reverse) is never overwritten by a
  // path of another shape: such a record did not come from this schema.
  const keys = place.stored.split('.')
  for (let depth = 1; depth < keys.length; depth++) {
    const above = getPath(record, keys.slice(0, depth).join('.'))
    if (above !== undefined && (typeof above !== 'object' || above === null)) return false
  }
  const existing = getPath(record, place.stored)
  if (typeof existing === 'object' && existing !== null) return false
  setPath(record, place.stored, stored)
  return true
}

function isLeaf(value: unknown): value is SettingValue {
  return value !== undefined && value !== null && typeof value !== 'object'
}

/**
 * The values of a record as [dotted key, value text], in schema order: the group's own
 * parameters, then each part in the group's order (numbered parts only in block comments,
 * numbers ascending); block-only values only in block comments.
 */
export function listBlockSettings(record: SettingsRecord, group: StyleGroup, isBlock: boolean): [string, string][] {
  const listed: [string, string][] = []
  const add = (taker: StyleGroup | StylePart, prefix: string) => {
    for (const param of groupParams(taker)) {
      const value = getPath(record, prefix + param)
      const spec = paramSpec(taker, param)
      if (isLeaf(value) && (isBlock || !spec?.isBlockOnly)) listed.push([prefix + param, valueText(spec, value)])
    }
  }
  add(group, '')
  for (const [name, part] of Object.entries(group.parts)) {
    if (!part.isNumbered) {
      add(part, `${name}.`)
      continue
    }
    if (!isBlock) continue
    const numbered = record[name]
    if (typeof numbered !== 'object' || numbered === null) continue
    const numbers = Object.keys(numbered).filter((key) => partNumber.test(key)).sort((a, b) => Number(a) - Number(b))
    for (const number of numbers) add(part, `${name}.${number}.`)
  }
  return listed
}
