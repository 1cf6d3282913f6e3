/**
 * Localisation: the word lookup of the tables (kept beside them, below the host object that
 * shows words too), the interface language chosen from the system's, and the helpers that put
 * words together for menus, lists and tooltips.
 */
import { languages, ownNames } from '../../../config/locales'
import { say } from '../../../config/locales/words'

export {
  appName,
  currentLanguage,
  englishWords,
  fillPlaceholders,
  hasWords,
  isKnownLanguage,
  loadLanguage,
  localeTables,
  lookupWords,
  say,
  setWordsLanguage,
  type WordNode,
  type WordParams,
  type WordValue,
} from '../../../config/locales/words'

export { languages }

let systemLanguages: readonly string[] = []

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

/** A language's own name for itself, or the code when there is no such language. */
export function languageName(code: string): string {
  return Object.hasOwn(ownNames, code) ? ownNames[code] : code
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
