/**
 * The word tables of every language, the current interface language, and the lookup `say` with
 * its placeholders and its fallback to English. It stands below both the interface and the host
 * object, which shows the words of its dialogs; the rest of the localisation builds on it.
 */
import { ref } from 'vue'
import english from './en.json5'
import { tableLoaders } from './index'

/** A node of a word table: words and further nodes by key; a node's own name is under ''. */
export interface WordNode {
  [key: string]: WordValue
}
export type WordValue = string | WordNode

/** Named values for a text's `{name}` placeholders. */
export type WordParams = Readonly<Record<string, unknown>>

/** The product name, put in for `{app}`. */
export const appName = 'Scrivelle'


const tables: Record<string, WordNode> = { en: english }
const loading = new Map<string, Promise<boolean>>()

/** The word tables loaded so far, by code: English always, the others once loaded. */
export const localeTables: Readonly<Record<string, WordNode>> = tables

/** Whether a language has a table to load (English is always loaded). */
export function isKnownLanguage(code: string): boolean {
  return code === 'en' || Object.hasOwn(tableLoaders, `./${code}.json5`)
}

/**
 * Loads a language's table; true once it is loaded, false for a code without a table. A load
 * that fails is forgotten, so the next request tries again.
 */
export function loadLanguage(code: string): Promise<boolean> {
  if (Object.hasOwn(tables, code)) return Promise.resolve(true)
  if (!isKnownLanguage(code)) return Promise.resolve(false)
  let load = loading.get(code)
  if (!load) {
    load = tableLoaders[`./${code}.json5`]().then((table) => {
      tables[code] = table
      return true
    })
    load.catch(() => loading.delete(code))
    loading.set(code, load)
  }
  return load
}

const current = ref('en')

/** The current interface language; reading it makes a component render again when it changes. */
export function currentLanguage(): string {
  return current.value
}

let wanted = 'en'

/**
 * Sets the current language; a code without a table sets "en". A language not loaded yet
 * becomes current once its table is in (the words stay in the language before until then),
 * unless another was chosen meanwhile.
 */
export function setWordsLanguage(code: string): void {
  wanted = isKnownLanguage(code) ? code : 'en'
  if (Object.hasOwn(tables, wanted)) {
    current.value = wanted
    return
  }
  const chosen = wanted
  loadLanguage(chosen).then(
    () => {
      if (wanted === chosen) current.value = chosen
    },
    () => {},
  )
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

