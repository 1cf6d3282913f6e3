/**
 * The word tables of every language, the current interface language, and the lookup `say` with
 * its placeholders and its fallback to English. It stands below both the interface and the host
 * object, which shows the words of its dialogs; the rest of the localisation builds on it.
 */
import JSON5 from 'json5'
import { ref } from 'vue'
import { languageOfPath, localeTexts } from './index'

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

const current = ref('en')

/** The current interface language; reading it makes a component render again when it changes. */
export function currentLanguage(): string {
  return current.value
}

/** Sets the current language; a code without a table sets "en". */
export function setWordsLanguage(code: string): void {
  current.value = Object.hasOwn(localeTables, code) ? code : 'en'
}

/** Whether a value is a node of a word table. */
export function isNode(value: unknown): value is WordNode {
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

