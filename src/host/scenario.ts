import type { Scenario } from './types'

/**
 * The running screenshot scenario: the one the host put on the page's global object, else one
 * that a reload handed over in the session storage under `develop.scene` (read once and
 * removed), else null.
 */
export function readScenario(): Scenario | null {
  const injected = (globalThis as { __SHOT__?: unknown }).__SHOT__
  if (isScenario(injected)) return injected
  let storage: Storage | undefined
  try {
    storage = globalThis.sessionStorage
  } catch {
    return null
  }
  if (!storage) return null
  let text: string | null = null
  try {
    text = storage.getItem('develop.scene')
    storage.removeItem('develop.scene')
  } catch {
    return null
  }
  if (text === null) return null
  try {
    const parsed: unknown = JSON.parse(text)
    return isScenario(parsed) ? parsed : null
  } catch {
    return null
  }
}

function isScenario(value: unknown): value is Scenario {
  return typeof value === 'object' && value !== null && !Array.isArray(value)
}
