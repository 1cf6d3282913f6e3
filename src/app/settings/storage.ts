/**
 * The user's settings in the web view's local storage: one JSON value per dotted key, read and
 * written through `readStored` and `writeStored`. A write of a shared key also goes to the other
 * windows through the host.
 */
import { quietly } from '@/app/functions/failures'
import { host } from '@/host'
import { clonePlain, setPath } from '@/config/document/schema'

/** The keys whose writes the host hands on to the other document windows. */
export const sharedStorageKeys: ReadonlySet<string> = new Set([
  'app.settings',
  'defaults.settings',
  'editor.settings',
  'editor.defaults',
  'app.isExperimental',
  'update.quiet',
  'terms.accepted',
  'terms.later',
])

/** What a running screenshot scenario sets: whole values by key, and dotted paths laid over keys. */
export interface StoredOverrides {
  values: Record<string, unknown>
  overlays: Record<string, Record<string, unknown>>
}

let overrides: StoredOverrides = { values: {}, overlays: {} }

/** Sets the stored values a screenshot scenario replaces while it runs. */
export function setStoredOverrides(next: Partial<StoredOverrides>): void {
  overrides = { values: next.values ?? {}, overlays: next.overlays ?? {} }
}

const isScenario = () => host.shot !== null

function storage(): Storage | null {
  try {
    return globalThis.localStorage ?? null
  } catch {
    return null
  }
}

/** The stored value, or the fallback when the key is absent, holds null or does not parse. */
export function readStored<T>(key: string, fallback: T): T {
  if (isScenario()) {
    if (Object.hasOwn(overrides.values, key)) return overrides.values[key] as T
    const overlay = overrides.overlays[key]
    if (!overlay) return fallback
    const value = clonePlain((fallback ?? {}) as Record<string, unknown>)
    for (const [path, item] of Object.entries(overlay)) if (item !== null && item !== undefined) setPath(value, path, item)
    return value as T
  }
  let text: string | null = null
  try {
    text = storage()?.getItem(key) ?? null
  } catch {
    return fallback
  }
  if (text === null) return fallback
  try {
    const value: unknown = JSON.parse(text)
    return value === null ? fallback : (value as T)
  } catch {
    return fallback
  }
}

/** The stored value when it is one of the choices, else the first choice. */
export function readStoredChoice<T extends string>(key: string, choices: readonly T[]): T {
  const value = readStored<unknown>(key, null)
  return choices.includes(value as T) ? (value as T) : choices[0]
}

/**
 * Stores the value's JSON text unless exactly that text is stored already; a shared key then
 * goes to the other windows. Failures to store or to share are ignored. Nothing is written
 * during a screenshot scenario.
 */
export function writeStored(key: string, value: unknown): void {
  if (isScenario()) return
  const text = JSON.stringify(value ?? null)
  const store = storage()
  try {
    if (store?.getItem(key) === text) return
    store?.setItem(key, text)
  } catch (failure) {
    quietly('storage')(failure)
  }
  if (sharedStorageKeys.has(key)) host.shareSetting(key, value ?? null).catch(quietly('share'))
}
