/**
 * Settings comments: the document settings comment at the top of a document, which holds its
 * style and page settings, and the block settings comments on the line above single blocks.
 * Everything here works on plain text; the editor's operations on them are in
 * `src/app/editor` (`settings-comment.ts`, `block-settings.ts`, `header-guard.ts`).
 */
import {
  checkValue,
  getPath,
  groupOf,
  pageParams,
  pageParamSpec,
  setPath,
  settingsLine,
  styleGroups,
  valueText,
  type SettingsRecord,
  type StyleGroup,
} from '../../../config/document/schema'
import { frontMatterClosingLine } from './front-matter-lines'
import {
  listBlockSettings,
  nestSettings,
  readSettings,
  readValueText,
  setBlockSettingValue,
  type SettingsPair,
} from './settings-text'

export { listBlockSettings, nestSettings, readSettings, readValueText, setBlockSettingValue, tokenizeSettings } from './settings-text'
export type { SettingsPair, SettingsToken } from './settings-text'

/**
 * An entry the document settings comment could not use, kept to be written back unchanged:
 * [key, value text as written] for a refused pair ([key, null] for a refused empty group), or
 * [null, the trimmed line] for a line that is not settings text at all.
 */
export type RestEntry = [key: string | null, text: string | null]

/** A parsed document settings comment. */
export interface DocumentSettings {
  version: number
  settings: SettingsRecord
  rest: RestEntry[]
}

/** An empty document settings record of version 1. */
export function newDocumentSettings(): DocumentSettings {
  return { version: 1, settings: {}, rest: [] }
}

/** The lines of a text, read by 0-based index. */
export interface TextLines {
  readonly count: number
  line(index: number): string
}

/** The lines of a plain text ("\n" separated), split once. */
export function linesOfText(text: string): TextLines {
  const lines = text.split('\n')
  return { count: lines.length, line: (index) => lines[index] }
}

/** Where a document settings comment stands: 0-based first and last line, and its text. */
export interface SettingsCommentPlace {
  first: number
  last: number
  text: string
}

const escapedMark = settingsLine.mark.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')
const startLine = new RegExp(`^<!--[ \\t]*${escapedMark}(?:[ \\t]|-->|$)`, 'i')
const commentHead = new RegExp(`^<!--[ \\t]*${escapedMark}(?=\\s|$)([\\s\\S]*)$`, 'i')
const versionPrefix = new RegExp(`^${settingsLine.version}(\\d+)(?=\\s|$)`, 'i')

/** How many lines after its first one a document settings comment may end. */
export const settingsCommentReach = 100

/**
 * The 0-based line on which the document settings comment must start: the first line, or the
 * line after the closing line of front matter at the top of the text. Unclosed front matter
 * leaves the start at the first line.
 */
export function settingsCommentStart(lines: TextLines): number {
  const closing = frontMatterClosingLine(lines.count, (index) => lines.line(index))
  return closing !== null && closing >= 0 ? closing + 1 : 0
}

/**
 * The body of a whole document settings comment (the text after the mark, trimmed), or null
 * when the text is not one: "<!--", the mark, the body, and "-->" with only blanks after it.
 */
export function settingsCommentBody(text: string): string | null {
  const close = text.indexOf('-->')
  if (close < 0 || !/^[ \t]*$/.test(text.slice(close + 3))) return null
  const head = commentHead.exec(text.slice(0, close))
  return head ? head[1].trim() : null
}

/**
 * Finds the document settings comment: it starts where `settingsCommentStart` says, ends on
 * the first line holding "-->" within the next 100 lines, and must read as a whole comment.
 * With `searchLines`, the comment must end within that many lines of the text.
 */
export function findSettingsComment(lines: TextLines, searchLines = Infinity): SettingsCommentPlace | null {
  const count = Math.min(lines.count, searchLines)
  const first = settingsCommentStart(lines)
  if (first >= count || !startLine.test(lines.line(first))) return null
  const reach = Math.min(count - 1, first + settingsCommentReach)
  for (let last = first; last <= reach; last++) {
    if (!lines.line(last).includes('-->')) continue
    const parts: string[] = []
    for (let index = first; index <= last; index++) parts.push(lines.line(index))
    const text = parts.join('\n')
    return settingsCommentBody(text) === null ? null : { first, last, text }
  }
  return null
}

/**
 * Finds and reads the document settings comment of a whole text, or null when there is none.
 * `maxChars` and `maxLines` bound the search for callers that must be quick.
 */
export function readDocumentSettings(text: string, { maxChars = Infinity, maxLines = Infinity } = {}): DocumentSettings | null {
  const searched = maxChars < text.length ? text.slice(0, maxChars) : text
  const place = findSettingsComment(linesOfText(searched), maxLines)
  return place ? parseSettingsComment(place.text) : null
}

const groupsByLength = [...styleGroups].sort((a, b) => b.path.length - a.path.length)

function groupObject(settings: SettingsRecord, path: string): SettingsRecord | null | undefined {
  const found = getPath(settings, path)
  if (found === undefined) return undefined
  return typeof found === 'object' && found !== null ? (found as SettingsRecord) : null
}

/** True when every object on the way to `path` is an object or missing, so that it can be set. */
function canSet(settings: SettingsRecord, path: string): boolean {
  const keys = path.split('.')
  for (let depth = 1; depth < keys.length; depth++) {
    const above = getPath(settings, keys.slice(0, depth).join('.'))
    if (above !== undefined && (typeof above !== 'object' || above === null)) return false
  }
  return true
}

/**
 * Applies one pair of the document settings comment (its value as written, null for an empty
 * group): a page parameter checked against its definition, an empty group, or a value set into
 * its style group as in a non-block comment. Answers whether the pair was accepted.
 */
export function setDocumentSetting(settings: SettingsRecord, key: string, written: string | null): boolean {
  if (key.startsWith('page.')) {
    const spec = pageParamSpec(key)
    if (!spec || written === null || !canSet(settings, key)) return false
    const stored = checkValue(spec, readValueText(written))
    if (stored === null || typeof getPath(settings, key) === 'object') return false
    setPath(settings, key, stored)
    return true
  }
  const group = groupsByLength.find((candidate) => key === candidate.path || key.startsWith(candidate.path + '.'))
  if (!group || !canSet(settings, group.path)) return false
  const existing = groupObject(settings, group.path)
  if (existing === null) return false
  if (key === group.path) {
    if (written !== null) return false
    if (!existing) setPath(settings, group.path, {})
    return true
  }
  if (written === null) return false
  const target = existing ?? {}
  if (!setBlockSettingValue(target, group, key.slice(group.path.length + 1), readValueText(written), false)) return false
  if (!existing) setPath(settings, group.path, target)
  return true
}

/**
 * Reads the text of a document settings comment: its version (1 when none is written), its
 * settings, and in `rest` every refused pair and every line that is not settings text. Null
 * when the text is not a document settings comment.
 */
export function parseSettingsComment(text: string): DocumentSettings | null {
  let body = settingsCommentBody(text)
  if (body === null) return null
  const parsed = newDocumentSettings()
  const version = versionPrefix.exec(body)
  if (version) {
    parsed.version = Number(version[1])
    body = body.slice(version[0].length)
  }
  // Entries in reading order: pairs to apply, and (null, line) for lines that are not settings text.
  type Entry = [key: string | null, text: string | null]
  const entries: Entry[] = readSettings(body) ?? body.split('\n').flatMap((line): Entry[] => {
    const trimmed = line.trim()
    return readSettings(trimmed) ?? [[null, trimmed]]
  })
  for (const [key, written] of entries)
    if (key === null) parsed.rest.push([null, written])
    else if (!setDocumentSetting(parsed.settings, key, written)) parsed.rest.push([key, written])
  return parsed
}

/** A value's text when it reads back through its definition; null for a value the schema refuses. */
function readableText(spec: Parameters<typeof checkValue>[0], value: unknown): string | null {
  if (value === null || value === undefined || typeof value === 'object') return null
  const text = valueText(spec, value as string | number)
  return checkValue(spec, readValueText(text)) === null ? null : text
}

/**
 * The text of a document settings comment, always of version 1: one line per top-level key —
 * the style groups in schema order, then the page settings, then the refused pairs not
 * written already, then the unreadable lines unchanged.
 */
export function writeSettingsComment(document: DocumentSettings): string {
  const pairs: SettingsPair[] = []
  const written = new Set<string>()
  for (const group of styleGroups) {
    const object = groupObject(document.settings, group.path)
    if (!object) continue
    // Values that would not read back (they can only have come from outside the schema) are
    // left out, so nothing unchecked can ever end the comment early.
    const listed = listBlockSettings(object, group, false).filter(([key, text]) =>
      setBlockSettingValue({}, group, key, readValueText(text), false),
    )
    if (listed.length === 0) pairs.push([group.path, null])
    for (const [key, text] of listed) pairs.push([`${group.path}.${key}`, text])
  }
  for (const key of pageParams) {
    const text = readableText(pageParamSpec(key), getPath(document.settings, key))
    if (text !== null) pairs.push([key, text])
  }
  for (const [key] of pairs) written.add(key)
  for (const [key, text] of document.rest) if (key !== null && !written.has(key)) pairs.push([key, text])
  const lines = nestSettings(pairs)
  for (const [key, text] of document.rest) if (key === null && text !== null) lines.push(text)
  const head = `<!-- ${settingsLine.mark} ${settingsLine.version}1`
  return lines.length ? `${head}\n${lines.join('\n')}\n-->` : `${head} -->`
}

/**
 * The comment text to write when the document's settings are set: version 1 with the new
 * settings and the old `rest`; null (remove the comment) when the settings are empty, nothing
 * is kept in `rest` and the user has no default style. With a default style an empty comment
 * is written, so that the document keeps its own (empty) style.
 */
export function documentCommentText(settings: SettingsRecord, rest: readonly RestEntry[], hasUserDefaults: boolean): string | null {
  if (Object.keys(settings).length === 0 && rest.length === 0 && !hasUserDefaults) return null
  return writeSettingsComment({ version: 1, settings, rest: [...rest] })
}

// ---- Block settings comments ----

// The prefix is any run of blanks, tabs and quote marks, written as one class: nested
// repetitions of blanks and marks backtrack exponentially on a line that does not match.
const blockCommentLine = /^([ \t>]*)<!--([\s\S]*?)-->[ \t]*$/

/** The text before "<!--" on a block settings comment line (blanks and quote marks), or null. */
export function blockCommentPrefix(line: string): string | null {
  const match = blockCommentLine.exec(line)
  return match && !match[2].includes('-->') ? match[1] : null
}

/**
 * Reads a line as the block settings comment of a block of the given key: the whole line is
 * one HTML comment (after blanks and quote marks) whose text is well-formed, non-empty
 * settings text of which every pair is accepted for a block comment. Null otherwise — then the
 * line is an ordinary HTML comment.
 */
export function parseBlockSettingsComment(line: string, key: string): SettingsRecord | null {
  const group = groupOf(key)
  if (!group || group.isInline) return null
  const match = blockCommentLine.exec(line)
  if (!match || match[2].includes('-->')) return null
  const pairs = readSettings(match[2].trim())
  if (!pairs || pairs.length === 0) return null
  const settings: SettingsRecord = {}
  for (const [pairKey, written] of pairs) {
    if (written === null) return null
    if (!setBlockSettingValue(settings, group, pairKey, readValueText(written), true)) return null
  }
  return settings
}

function readsBack(group: StyleGroup, key: string, text: string): boolean {
  return setBlockSettingValue({}, group, key, readValueText(text), true)
}

/**
 * The block settings comment line for a block of the given key and prefix, such as
 * "<!-- align:center margin:{ top:1 } -->"; null when nothing is to be written. Values that
 * would not read back are left out.
 */
export function writeBlockSettingsComment(settings: SettingsRecord, key: string, prefix = ''): string | null {
  const group = groupOf(key)
  if (!group || group.isInline) return null
  const listed = listBlockSettings(settings, group, true).filter(([pairKey, text]) => readsBack(group, pairKey, text))
  return listed.length ? `${prefix}<!-- ${nestSettings(listed).join(' ')} -->` : null
}
