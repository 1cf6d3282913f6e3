/**
 * The shortcut table with the user's overrides: current combos, labels, the reading of key
 * presses, the checks of the Shortcuts pane, the editor's key bindings and the accelerators of
 * the native menu.
 *
 * The overrides come from the app setting `shortcuts` (a map nested by group and action id, ""
 * for no shortcut); the application root hands them over with `setUserShortcuts`. They live in
 * one reactive value, so anything computed from `shortcutOf` follows them.
 */

import { shallowRef } from 'vue'
import type { KeyBinding } from '@codemirror/view'
import {
  acceleratorOfCombo,
  codeMirrorKey,
  comboOfKeyPress,
  isComboAllowed,
  labelOfCombo,
  type KeyPress,
} from './combos'
import { resolveDefault, shortcutTable, type Combo } from './table'

export { shortcutTable, type Combo, type ShortcutDefault } from './table'
export { codeMirrorKey, type KeyPress } from './combos'

/** User overrides by group and action id; "" means no shortcut, an absent entry the default. */
export type UserShortcuts = Record<string, Record<string, Combo>>

export interface ShortcutAction {
  readonly id: string
  readonly group: string
  /** The group name and the id joined by a dot, e.g. "file.save". */
  readonly path: string
  /** The default combo for this platform. */
  readonly factory: Combo
  readonly isMenu: boolean
}

export interface ShortcutGroup {
  readonly name: string
  readonly isMenu: boolean
  readonly actions: readonly ShortcutAction[]
}

/** What giving an action a combo, or resetting actions, does to the overrides. */
export interface ShortcutChange {
  readonly overrides: UserShortcuts
  /** The actions that lost their combo to make room. */
  readonly taken: readonly ShortcutAction[]
}

/** Actions run by the window's own key handling besides the find, view and zoom groups. */
const windowKeyActions = new Set(['print', 'settings'])
const windowKeyGroups = new Set(['find', 'view', 'zoom'])

/** Table actions share keys with the other actions: the two kinds are never compared. */
const kindOf = (action: ShortcutAction) => (action.group === 'tables' ? 'tables' : 'other')

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value)
}

/** The string overrides of a settings value; anything else in it is dropped. */
function cleanOverrides(value: unknown): UserShortcuts {
  const clean: UserShortcuts = {}
  if (!isPlainObject(value)) return clean
  for (const [group, actions] of Object.entries(value)) {
    if (!isPlainObject(actions)) continue
    for (const [id, combo] of Object.entries(actions)) {
      if (typeof combo !== 'string') continue
      ;(clean[group] ??= {})[id] = combo
    }
  }
  return clean
}

function overrideIn(overrides: UserShortcuts, action: ShortcutAction): Combo | undefined {
  const group = Object.hasOwn(overrides, action.group) ? overrides[action.group] : undefined
  if (group === undefined || !Object.hasOwn(group, action.id)) return undefined
  const combo = group[action.id]
  return typeof combo === 'string' ? combo : undefined
}

function comboIn(overrides: UserShortcuts, action: ShortcutAction): Combo {
  return overrideIn(overrides, action) ?? action.factory
}

/** Sets an override, removing it (and an emptied group) when it equals the default. */
function withCombo(overrides: UserShortcuts, action: ShortcutAction, combo: Combo): UserShortcuts {
  const next: UserShortcuts = { ...overrides, [action.group]: { ...(overrides[action.group] ?? {}) } }
  if (combo === action.factory) delete next[action.group][action.id]
  else next[action.group][action.id] = combo
  if (Object.keys(next[action.group]).length === 0) delete next[action.group]
  return next
}

/** The shortcut functions over the table resolved for one platform. */
export function createShortcuts(isMac: boolean) {
  let isMacLabels = isMac
  const groups: ShortcutGroup[] = shortcutTable.groups.map((group) => ({
    name: group.name,
    isMenu: group.isMenu,
    actions: group.actions.map(([id, factory]) => ({
      id,
      group: group.name,
      path: `${group.name}.${id}`,
      factory: resolveDefault(factory, isMac),
      isMenu: group.isMenu,
    })),
  }))
  const actionList = groups.flatMap((group) => group.actions)
  const actions: Readonly<Record<string, ShortcutAction>> = Object.freeze(
    Object.assign(Object.create(null) as Record<string, ShortcutAction>, Object.fromEntries(actionList.map((a) => [a.id, a]))),
  )
  const reserved: readonly (readonly [string, Combo])[] = shortcutTable.reserved.map(
    ([name, combo]) => [name, resolveDefault(combo, isMac)] as const,
  )
  const menuActionList = actionList.filter((action) => action.isMenu)
  const overrides = shallowRef<UserShortcuts>({})

  const actionOf = (id: string): ShortcutAction | undefined => (Object.hasOwn(actions, id) ? actions[id] : undefined)

  function shortcutOf(id: string): Combo {
    const action = actionOf(id)
    return action === undefined ? '' : comboIn(overrides.value, action)
  }

  function conflictIn(current: UserShortcuts, combo: Combo, action: ShortcutAction | null): ShortcutAction | null {
    if (combo === '') return null
    const kind = action === null ? 'other' : kindOf(action)
    return (
      actionList.find((other) => other !== action && kindOf(other) === kind && comboIn(current, other) === combo) ?? null
    )
  }

  return {
    /** True when combos follow macOS: Command as Mod, and the Mac's key symbols. */
    isMacKeys: () => isMacLabels,
    /**
     * Switches the platform of key reading and labels (for screenshots of another platform);
     * the defaults resolved at load stay as they are.
     */
    setShortcutPlatform(flag: boolean) {
      isMacLabels = flag
    },
    /** The groups with their actions, in table order. */
    shortcutGroups: groups as readonly ShortcutGroup[],
    /** Every action by id. */
    shortcutActions: actions,
    /** [name, combo] of the combos the system's own menu items keep. */
    reservedShortcuts: reserved,

    /** Replaces the overrides when they differ from the current ones; answers whether they did. */
    setUserShortcuts(value: unknown = {}): boolean {
      const next = cleanOverrides(value)
      if (JSON.stringify(next) === JSON.stringify(overrides.value)) return false
      overrides.value = next
      return true
    },
    /** The current overrides. */
    userShortcuts: (): UserShortcuts => overrides.value,
    /** Whether the user has an override for the action, even one equal to its default. */
    isShortcutChanged: (action: ShortcutAction): boolean => overrideIn(overrides.value, action) !== undefined,

    /** The action's current combo; "" for none and for an id outside the table. */
    shortcutOf,
    /** A combo as shown to the user. */
    shortcutLabel: (combo: Combo): string => labelOfCombo(combo, isMacLabels),
    /** The shown combo of an action. */
    shortcutLabelOf: (id: string): string => labelOfCombo(shortcutOf(id), isMacLabels),
    /** The combo a key press makes, or null. */
    comboOfEvent: (event: KeyPress): Combo | null => comboOfKeyPress(event, isMacLabels),
    /** Whether a combo can be a shortcut rather than typing text. */
    isShortcutAllowed: isComboAllowed,
    /** Another action of the same kind that has the combo now, or null. */
    shortcutConflict: (combo: Combo, action: ShortcutAction | null): ShortcutAction | null =>
      conflictIn(overrides.value, combo, action),
    /** The name of the reserved entry with this combo; the empty combo is never reserved. */
    reservedShortcutOf: (combo: Combo): string | null =>
      combo === '' ? null : (reserved.find(([, reservedCombo]) => reservedCombo === combo)?.[0] ?? null),
    /** The action that the window's own key handling runs for a combo, or null. */
    menuActionOfCombo(combo: Combo): string | null {
      if (combo === '') return null
      const found = actionList.find(
        (action) =>
          (windowKeyGroups.has(action.group) || windowKeyActions.has(action.id)) && comboIn(overrides.value, action) === combo,
      )
      return found?.id ?? null
    },
    /** The editor's key name of a combo. */
    codeMirrorKey,
    /** Zero or one editor key binding that runs `run` on the action's combo. */
    keyBindingOf(id: string, run: KeyBinding['run']): KeyBinding[] {
      const combo = shortcutOf(id)
      return combo === '' ? [] : [{ key: codeMirrorKey(combo), run, preventDefault: true }]
    },

    /** The actions of the native menu, in table order. */
    menuActions: (): readonly ShortcutAction[] => menuActionList,
    /** The map for the host's `set_shortcuts`: every menu action's accelerator, or null for none. */
    menuAccelerators(): Record<string, string | null> {
      return Object.fromEntries(menuActionList.map((action) => [action.id, acceleratorOfCombo(shortcutOf(action.id))]))
    },
    /** The same ids, all without accelerator (while the Shortcuts pane waits for keys). */
    clearedAccelerators(): Record<string, null> {
      return Object.fromEntries(menuActionList.map((action) => [action.id, null]))
    },

    /**
     * The overrides after giving an action a combo: another action of the same kind that has it
     * loses it, and the action's own entry goes when the combo is its default.
     */
    assignShortcut(action: ShortcutAction, combo: Combo, current: UserShortcuts = overrides.value): ShortcutChange {
      const taker = conflictIn(current, combo, action)
      let next = current
      if (taker !== null) next = withCombo(next, taker, '')
      return { overrides: withCombo(next, action, combo), taken: taker === null ? [] : [taker] }
    },
    /**
     * The overrides after setting actions back to their defaults. An action outside the reset
     * that holds one of those defaults loses it, so no two actions of a kind share a combo.
     */
    resetShortcuts(reset: readonly ShortcutAction[], current: UserShortcuts = overrides.value): ShortcutChange {
      let next = current
      for (const action of reset) next = withCombo(next, action, action.factory)
      const taken: ShortcutAction[] = []
      for (const action of reset) {
        if (action.factory === '') continue
        for (const other of actionList) {
          if (reset.includes(other) || kindOf(other) !== kindOf(action)) continue
          if (comboIn(next, other) !== action.factory) continue
          next = withCombo(next, other, '')
          taken.push(other)
        }
      }
      return { overrides: next, taken }
    },
  }
}

export type Shortcuts = ReturnType<typeof createShortcuts>

const running = createShortcuts(typeof navigator !== 'undefined' && navigator.userAgent.includes('Mac'))

export const {
  isMacKeys,
  setShortcutPlatform,
  shortcutGroups,
  shortcutActions,
  reservedShortcuts,
  setUserShortcuts,
  userShortcuts,
  isShortcutChanged,
  shortcutOf,
  shortcutLabel,
  shortcutLabelOf,
  comboOfEvent,
  isShortcutAllowed,
  shortcutConflict,
  reservedShortcutOf,
  menuActionOfCombo,
  keyBindingOf,
  menuActions,
  menuAccelerators,
  clearedAccelerators,
  assignShortcut,
  resetShortcuts,
} = running
