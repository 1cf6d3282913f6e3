/**
 * Keys typed while the opening view shows: kept in order, then given to the editor at its
 * opening caret once it takes over. Printable characters, Enter, Backspace and Tab are kept;
 * a click places nothing, and key combinations go to their usual handlers.
 */

/** One kept key: text typed, or one of the editing keys. */
export type KeptKey = { text: string } | { key: 'Enter' | 'Backspace' | 'Tab'; shiftKey: boolean }

const editingKeys = new Set(['Enter', 'Backspace', 'Tab'])

/** The key a keydown event gives, when it is one that is kept. */
export function keptKeyOf(event: Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey' | 'altKey' | 'shiftKey' | 'isComposing' | 'defaultPrevented'>): KeptKey | null {
  if (event.defaultPrevented || event.isComposing || event.ctrlKey || event.metaKey || event.altKey) return null
  if (editingKeys.has(event.key)) return { key: event.key as 'Enter' | 'Backspace' | 'Tab', shiftKey: event.shiftKey }
  // A printable key's name is the one character it types (astral characters are two units).
  return [...event.key].length === 1 ? { text: event.key } : null
}

/** Typed text that follows in a row is one piece, as typing it fast would give. */
function add(keys: KeptKey[], next: KeptKey): void {
  const last = keys[keys.length - 1]
  if (last && 'text' in last && 'text' in next) keys[keys.length - 1] = { text: last.text + next.text }
  else keys.push(next)
}

const kept: KeptKey[] = []
let stop: (() => void) | null = null

/** Starts keeping the keys typed on `target`, until `takeKeptKeys`. */
export function keepKeys(target: Pick<Window, 'addEventListener' | 'removeEventListener'> = globalThis): void {
  if (stop) return
  const onKey = (event: KeyboardEvent) => {
    const key = keptKeyOf(event)
    if (!key) return
    event.preventDefault()
    event.stopImmediatePropagation()
    add(kept, key)
  }
  target.addEventListener('keydown', onKey, true)
  stop = () => target.removeEventListener('keydown', onKey, true)
}

/** Whether keys are kept that the editor has not taken yet. */
export function hasKeptKeys(): boolean {
  return kept.length > 0
}

/** Stops keeping keys and answers the kept ones, in order. */
export function takeKeptKeys(): KeptKey[] {
  stop?.()
  stop = null
  return kept.splice(0)
}
