/**
 * Localisation: the word tables of every language, the current interface language, and the
 * lookup `say` with its placeholders and its fallback to English.
 */
import JSON5 from 'json5'
import { ref } from 'vue'
import { languageOfPath, languages, localeTexts } from '../../../config/locales'

/** A node of a word table: words and further nodes by key; a node's own name is under ''. */
export interface WordNode {
  [key: string]: WordValue
}
export type WordValue = string | WordNode

/** Named values for a text's `{name}` placeholders. */
export type WordParams = Readonly<Record<string, unknown>>

/** The product name, put in for `{app}`. */
export const appName = 'Scrivelle'

/** Reads the word tables: language code (the file name without `.json5`) → table. */
export function readTables(texts: Readonly<Record<string, string>>): Record<string, WordNode> {
  const tables: Record<string, WordNode> = {}
  for (const [path, text] of Object.entries(texts)) {
    const code = languageOfPath(path)
    if (!code) continue
    const table: unknown = JSON5.parse(text)
    if (!isNode(table)) throw new Error(`${code}.json5: a word table must be an object`)
    tables[code] = table
  }
  return tables
}

/** The word table of each language, by code. */
export const localeTables: Readonly<Record<string, WordNode>> = Object.freeze(readTables(localeTexts))

export { languages }

const current = ref('en')
let systemLanguages: readonly string[] = []

/** The current interface language; reading it makes a component render again when it changes. */
export function currentLanguage(): string {
  return current.value
}

/** Sets the current language; a code without a table sets "en". */
export function setWordsLanguage(code: string): void {
  current.value = Object.hasOwn(localeTables, code) ? code : 'en'
}

/** Keeps the user's preferred interface languages as the host reported them (none: empty). */
export function setSystemLanguages(tags?: readonly string[] | null): void {
  systemLanguages = Object.freeze([...(tags ?? [])])
}

/**
 * The first of the tags, in order of preference, that names a known language — whole, or by its
 * primary subtag (the text before the first "-" or "_") — compared without case; else "en".
 */
export function matchLanguage(tags: readonly string[], codes: readonly string[] = languages): string {
  for (const tag of tags) {
    const lower = String(tag).toLowerCase()
    const whole = codes.find((code) => code.toLowerCase() === lower)
    if (whole) return whole
    const primary = lower.split(/[-_]/, 1)[0]
    const byPrimary = codes.find((code) => code.toLowerCase() === primary)
    if (byPrimary) return byPrimary
  }
  return 'en'
}

/** The language code for the setting `appearance.language`: "auto" follows the system. */
export function resolveLanguage(setting: string): string {
  return matchLanguage(setting === 'auto' ? systemLanguages : [setting])
}

function isNode(value: unknown): value is WordNode {
  return typeof value === 'object' && value !== null && !Array.isArray(value)
}

function walk(table: WordNode | undefined, path: string): WordValue | undefined {
  let value: WordValue | undefined = table
  for (const step of path.split('.')) {
    if (!isNode(value) || !Object.hasOwn(value, step)) return undefined
    value = value[step]
  }
  return value
}

function textOf(value: WordValue | undefined): string | undefined {
  if (typeof value === 'string') return value
  if (isNode(value) && typeof value[''] === 'string') return value['']
  return undefined
}

/** Fills `{name}` placeholders in one pass; inserted values are not scanned again. */
export function fillPlaceholders(text: string, params: WordParams = {}): string {
  return text.replace(/\{([\p{L}\p{N}_]+)\}/gu, (whole, name: string) => {
    const value = Object.hasOwn(params, name) ? params[name] : undefined
    if (value !== null && value !== undefined) return String(value)
    return name === 'app' ? appName : whole
  })
}

/**
 * The raw value at a full dotted path in the current language, else in English. A node found in
 * the current language is the answer even when it lacks a word that English has.
 */
export function lookupWords(path: string): WordValue | undefined {
  return walk(localeTables[current.value], path) ?? walk(localeTables.en, path)
}

/** The raw value at a full dotted path in the English table alone. */
export function englishWords(path: string): WordValue | undefined {
  return walk(localeTables.en, path)
}

/** True when `ui.` and the key find a word or a node in the current language or in English. */
export function hasWords(key: string): boolean {
  return lookupWords(`ui.${key}`) !== undefined
}

/** The text of a key below `ui` with its placeholders filled; the key itself when there is none. */
export function say(key: string, params: WordParams = {}): string {
  const text = textOf(lookupWords(`ui.${key}`))
  return text === undefined ? key : fillPlaceholders(text, params)
}

/** A language's own name for itself, or the code when there is no such language. */
export function languageName(code: string): string {
  const name = Object.hasOwn(localeTables, code) ? localeTables[code].language : undefined
  return typeof name === 'string' ? name : code
}

/** A menu text without its access-key mark: the first "&" that stands before a non-blank character. */
export function withoutAccessKey(text: string): string {
  return text.replace(/&(?=\S)/u, '')
}

/** A menu item's text as shown outside the native menu, without its access-key mark. */
export function menuLabel(id: string): string {
  return withoutAccessKey(say(`menu.${id}`))
}

/** A tooltip: the title with its shortcut after it, or the title alone. */
export function titleWithShortcut(title: string, shortcut?: string | null): string {
  return shortcut ? say('shortcut', { title, shortcut }) : title
}

/** The names joined with the language's separator. */
export function joinList(names: readonly string[]): string {
  return names.join(say('separator'))
}

/** The names as a list with the language's word before the last one. */
export function andList(names: readonly string[]): string {
  if (names.length === 0) return ''
  if (names.length === 1) return names[0]
  return say('and', { names: joinList(names.slice(0, -1)), last: names[names.length - 1] })
}

/** The names of lost features, by their keys under `messages.lost`, as one list in the given order. */
export function lostFeaturesText(keys: readonly string[]): string {
  return andList(keys.map((key) => say(`messages.lost.${key}`)))
}

/**
 * Gives the object a `name` computed on every read, so that a list of choices always shows the
 * current language's names.
 */
export function withTranslatedName<T extends object>(object: T, name: () => string): T & { readonly name: string } {
  Object.defineProperty(object, 'name', { get: name, enumerable: true, configurable: true })
  return object as T & { readonly name: string }
}

/** What was built: fixed when the interface is built. */
export interface BuildInfo {
  /** Three dot-separated numbers. */
  readonly version: string
  /** The build time in UTC as YYMMDD-HHMMSS. */
  readonly made: string
  /** The short hash of the source revision; may be empty. */
  readonly commit: string
  /** The publisher's display name. */
  readonly publisher: string
}

declare const __SCRIVELLE_BUILD__: { version: string; made: string; commit: string } | undefined

/** The build time in UTC in the form YYMMDD-HHMMSS. */
export function madeStamp(date: Date): string {
  const two = (n: number) => String(n).padStart(2, '0')
  return (
    two(date.getUTCFullYear() % 100) +
    two(date.getUTCMonth() + 1) +
    two(date.getUTCDate()) +
    '-' +
    two(date.getUTCHours()) +
    two(date.getUTCMinutes()) +
    two(date.getUTCSeconds())
  )
}

const built = typeof __SCRIVELLE_BUILD__ === 'undefined' ? undefined : __SCRIVELLE_BUILD__

export const buildInfo: BuildInfo = Object.freeze({
  version: built?.version ?? '1.0.0',
  made: built?.made ?? madeStamp(new Date()),
  commit: built?.commit ?? '',
  publisher: 'The Scrivelle Makers',
})

/** The platform a user-agent text names: "macos", "windows" or "linux". */
export function platformOf(userAgent: string): 'macos' | 'windows' | 'linux' {
  if (userAgent.includes('Mac')) return 'macos'
  if (userAgent.includes('Windows')) return 'windows'
  return 'linux'
}

/** The platform the web view runs on. */
export const runningPlatform = platformOf(typeof navigator === 'undefined' ? '' : (navigator.userAgent ?? ''))
