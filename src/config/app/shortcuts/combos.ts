/**
 * Reading, showing and checking combos, for a given platform. Nothing here knows the table or
 * the user's overrides.
 */

import type { Combo } from './table'

/** The punctuation keys by key code, and the characters they show as. */
export const punctuationKeys: Readonly<Record<string, string>> = {
  Equal: '=',
  Minus: '-',
  Comma: ',',
  Period: '.',
  Slash: '/',
  Backslash: '\\',
  Semicolon: ';',
  Quote: "'",
  BracketLeft: '[',
  BracketRight: ']',
  Backquote: '`',
}

const arrows = ['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight']
const otherArrows: Readonly<Record<string, string>> = { ArrowUp: '↑', ArrowDown: '↓', ArrowLeft: '←', ArrowRight: '→' }
const macKeys: Readonly<Record<string, string>> = {
  Enter: '⏎',
  Tab: '⇥',
  ArrowUp: '▲',
  ArrowDown: '▼',
  ArrowLeft: '◀',
  ArrowRight: '▶',
}
const macModifiers: readonly (readonly [string, string])[] = [
  ['Ctrl', '⌃'],
  ['Alt', '⌥'],
  ['Shift', '⇧'],
  ['Mod', '⌘'],
]

const hasOwn = (table: Readonly<Record<string, string>>, key: string) => Object.hasOwn(table, key)

/** The parts of a combo, empty parts dropped. */
export function comboParts(combo: Combo): string[] {
  return combo.split('+').filter((part) => part !== '')
}

/** A combo as the user sees it: "Alt+Ctrl+→" off macOS, "⌥⌘▶" on macOS; "" for none. */
export function labelOfCombo(combo: Combo, isMac: boolean): string {
  const parts = comboParts(combo)
  if (!isMac) {
    return parts
      .map((part) => {
        if (part === 'Mod') return 'Ctrl'
        if (hasOwn(otherArrows, part)) return otherArrows[part]
        if (hasOwn(punctuationKeys, part)) return punctuationKeys[part]
        return part
      })
      .join('+')
  }
  if (parts.length === 0) return ''
  const key = parts[parts.length - 1]
  const modifiers = new Set(parts.slice(0, -1))
  const shownKey = hasOwn(macKeys, key) ? macKeys[key] : hasOwn(punctuationKeys, key) ? punctuationKeys[key] : key
  return macModifiers.filter(([name]) => modifiers.has(name)).map(([, symbol]) => symbol).join('') + shownKey
}

/** The fields of a key press that make its combo. */
export type KeyPress = Pick<KeyboardEvent, 'code' | 'ctrlKey' | 'altKey' | 'metaKey' | 'shiftKey'>

/** The key part a key code gives, or null for a key that cannot end a combo. */
export function keyOfCode(code: string): string | null {
  const letter = /^Key([A-Z])$/.exec(code)
  if (letter) return letter[1]
  const digit = /^Digit([0-9])$/.exec(code)
  if (digit) return digit[1]
  if (code === 'NumpadAdd') return 'Equal'
  if (hasOwn(punctuationKeys, code) || arrows.includes(code)) return code
  if (code === 'Enter' || code === 'Tab' || code === 'Space' || /^F[0-9]{1,2}$/.test(code)) return code
  return null
}

/** The combo a key press makes, or null when its key cannot be part of one. */
export function comboOfKeyPress(event: KeyPress, isMac: boolean): Combo | null {
  const key = keyOfCode(event.code)
  if (key === null) return null
  const parts: string[] = []
  if (isMac && event.ctrlKey) parts.push('Ctrl')
  if (event.altKey) parts.push('Alt')
  if (isMac ? event.metaKey : event.ctrlKey) parts.push('Mod')
  if (event.shiftKey) parts.push('Shift')
  parts.push(key)
  return parts.join('+')
}

/**
 * Whether a combo can be a shortcut: with Mod or Ctrl, on a function key, or Alt with an arrow,
 * Enter, Tab or Space. Any other combo would type text.
 */
export function isComboAllowed(combo: Combo): boolean {
  const parts = comboParts(combo)
  if (parts.length === 0) return false
  const key = parts[parts.length - 1]
  if (parts.includes('Mod') || parts.includes('Ctrl')) return true
  if (/^F[0-9]/.test(key)) return true
  return parts.includes('Alt') && (arrows.includes(key) || ['Enter', 'Tab', 'Space'].includes(key))
}

/** The editor's name of a combo: "Mod+Shift+Z" gives "Mod-Shift-z", "Mod+Equal" gives "Mod-=". */
export function codeMirrorKey(combo: Combo): string {
  const parts = comboParts(combo)
  if (parts.length === 0) return ''
  const key = parts[parts.length - 1]
  parts[parts.length - 1] = hasOwn(punctuationKeys, key) ? punctuationKeys[key] : key.length === 1 ? key.toLowerCase() : key
  return parts.join('-')
}

/** The host's accelerator text of a combo: the first whole word "Mod" written "CmdOrCtrl". */
export function acceleratorOfCombo(combo: Combo): string | null {
  if (combo === '') return null
  const parts = combo.split('+')
  const at = parts.indexOf('Mod')
  if (at >= 0) parts[at] = 'CmdOrCtrl'
  return parts.join('+')
}
