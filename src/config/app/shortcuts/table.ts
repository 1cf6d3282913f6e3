/**
 * The table of every keyboard shortcut: the actions of the native menu and of the editor, each
 * with its default combo, and the combos that the system's own menu items keep.
 *
 * A combo is parts joined by "+": modifiers from "Ctrl" (macOS only), "Alt", "Mod" (Command on
 * macOS, Control elsewhere) and "Shift", then a key named by its key code without prefix ("N",
 * "7", "Equal", "ArrowUp", "Enter", "F11"). The empty text means no shortcut.
 */

/** A combo such as "Alt+Mod+ArrowUp"; "" for none. */
export type Combo = string

/** One default, or a pair resolved by the platform when the table is loaded. */
export type ShortcutDefault = Combo | { readonly mac: Combo; readonly other: Combo }

export interface ShortcutTableGroup {
  readonly name: string
  /** The group's actions are items of the native menu. */
  readonly isMenu: boolean
  readonly actions: readonly (readonly [id: string, factory: ShortcutDefault])[]
}

export interface ShortcutTable {
  readonly groups: readonly ShortcutTableGroup[]
  /** Combos kept by the system's own menu items, never assignable. */
  readonly reserved: readonly (readonly [name: string, combo: ShortcutDefault])[]
}

const menu = (name: string, actions: ShortcutTableGroup['actions']): ShortcutTableGroup => ({ name, isMenu: true, actions })
const editor = (name: string, actions: ShortcutTableGroup['actions']): ShortcutTableGroup => ({ name, isMenu: false, actions })

/** The defaults and reserved combos, in table order. */
export const shortcutTable: ShortcutTable = {
  groups: [
    menu('file', [
      ['new', 'Mod+N'],
      ['open', 'Mod+O'],
      ['close', 'Mod+W'],
      ['save', 'Mod+S'],
      ['saveAs', { mac: 'Alt+Mod+Shift+S', other: 'Mod+Shift+S' }],
      ['saveCopy', { mac: 'Mod+Shift+S', other: 'Mod+Shift+E' }],
      ['print', 'Mod+P'],
      ['settings', 'Mod+Comma'],
      ['quit', 'Mod+Q'],
    ]),
    menu('edit', [
      ['undo', 'Mod+Z'],
      ['redo', 'Mod+Shift+Z'],
    ]),
    menu('find', [
      ['find', 'Mod+F'],
      ['findReplace', 'Alt+Mod+F'],
      ['findNext', 'Mod+G'],
      ['findPrevious', 'Mod+Shift+G'],
      ['findSelection', { mac: 'Mod+Shift+E', other: '' }],
      ['jumpToSelection', 'Mod+J'],
    ]),
    menu('view', [
      ['toolbar', 'Alt+Mod+ArrowUp'],
      ['outline', 'Alt+Mod+ArrowLeft'],
      ['format', 'Alt+Mod+ArrowRight'],
      ['searchSidebar', 'Mod+Shift+F'],
      ['centered', ''],
      ['markdown', 'Mod+Minus'],
      ['page', 'Mod+Equal'],
      ['note', 'Mod+Backslash'],
    ]),
    menu('zoom', [
      ['zoomIn', 'Alt+Mod+Equal'],
      ['zoomOut', 'Alt+Mod+Minus'],
      ['zoomEditor', 'Alt+Mod+0'],
      ['zoomActual', 'Alt+Mod+9'],
      ['zoomWidth', 'Alt+Mod+8'],
      ['zoomHeight', 'Alt+Mod+7'],
    ]),
    editor('headings', [
      ['heading1', 'Mod+1'],
      ['heading2', 'Mod+2'],
      ['heading3', 'Mod+3'],
      ['heading4', 'Mod+4'],
      ['heading5', 'Mod+5'],
      ['heading6', 'Mod+6'],
    ]),
    editor('structures', [
      ['ordered', 'Mod+7'],
      ['bullet', 'Mod+8'],
      ['task', 'Mod+9'],
      ['table', 'Mod+0'],
      ['toggleTask', 'Mod+Enter'],
    ]),
    editor('styles', [
      ['bold', 'Mod+B'],
      ['italic', 'Mod+I'],
      ['underline', 'Mod+U'],
      ['strikethrough', 'Mod+Shift+X'],
      ['highlight', 'Mod+Shift+H'],
    ]),
    editor('inserts', [
      ['link', 'Mod+K'],
      ['code', 'Mod+E'],
    ]),
    editor('blocks', [
      ['moveBlockUp', 'Alt+ArrowUp'],
      ['moveBlockDown', 'Alt+ArrowDown'],
    ]),
    editor('tables', [
      ['rowBelow', 'Ctrl+Enter'],
      ['columnRight', 'Ctrl+Tab'],
      ['mergeUp', 'Ctrl+Shift+Enter'],
      ['mergeLeft', 'Ctrl+Shift+Tab'],
      ['moveColumnLeft', { mac: 'Ctrl+Alt+ArrowLeft', other: 'Alt+ArrowLeft' }],
      ['moveColumnRight', { mac: 'Ctrl+Alt+ArrowRight', other: 'Alt+ArrowRight' }],
    ]),
  ],
  reserved: [
    ['copy', 'Mod+C'],
    ['cut', 'Mod+X'],
    ['paste', 'Mod+V'],
    ['selectAll', 'Mod+A'],
    ['hide', { mac: 'Mod+H', other: '' }],
    ['hideOthers', { mac: 'Alt+Mod+H', other: '' }],
    ['minimize', { mac: 'Mod+M', other: '' }],
    ['fullScreen', { mac: 'Ctrl+Mod+F', other: 'F11' }],
  ],
}

/**
 * A default for one platform. Off macOS the Control key is the command key, so the first whole
 * word "Ctrl" is written "Mod".
 */
export function resolveDefault(value: ShortcutDefault, isMac: boolean): Combo {
  const combo = typeof value === 'string' ? value : isMac ? value.mac : value.other
  if (isMac) return combo
  const parts = combo.split('+')
  const at = parts.indexOf('Ctrl')
  if (at >= 0) parts[at] = 'Mod'
  return parts.join('+')
}
