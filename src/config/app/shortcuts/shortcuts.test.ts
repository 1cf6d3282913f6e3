import { describe, expect, it } from 'vitest'
import { createShortcuts, type ShortcutAction } from './index'

const mac = true
const other = false
const press = (code: string, keys: { ctrl?: boolean; alt?: boolean; meta?: boolean; shift?: boolean } = {}) => ({
  code,
  ctrlKey: keys.ctrl ?? false,
  altKey: keys.alt ?? false,
  metaKey: keys.meta ?? false,
  shiftKey: keys.shift ?? false,
})

describe('defaults', () => {
  it.each([
    [other, 'save', 'Mod+S'],
    [other, 'saveAs', 'Mod+Shift+S'],
    [mac, 'saveAs', 'Alt+Mod+Shift+S'],
    [other, 'saveCopy', 'Mod+Shift+E'],
    [mac, 'saveCopy', 'Mod+Shift+S'],
    [other, 'findSelection', ''],
    [mac, 'findSelection', 'Mod+Shift+E'],
    [other, 'centered', ''],
    [other, 'rowBelow', 'Mod+Enter'],
    [mac, 'rowBelow', 'Ctrl+Enter'],
    [other, 'mergeLeft', 'Mod+Shift+Tab'],
    [other, 'moveColumnLeft', 'Alt+ArrowLeft'],
    [mac, 'moveColumnLeft', 'Ctrl+Alt+ArrowLeft'],
    [other, 'heading6', 'Mod+6'],
    [other, 'nothing', ''],
    [other, 'constructor', ''],
  ])('mac %s: %s is %j', (isMac, id, combo) => {
    expect(createShortcuts(isMac).shortcutOf(id)).toBe(combo)
  })

  it('keeps the groups and their actions in table order', () => {
    const { shortcutGroups, menuActions } = createShortcuts(other)
    expect(shortcutGroups.map((g) => g.name)).toEqual([
      'file', 'edit', 'find', 'view', 'zoom', 'headings', 'structures', 'styles', 'inserts', 'blocks', 'tables',
    ])
    expect(shortcutGroups[0].actions.map((a) => a.path)).toEqual([
      'file.new', 'file.open', 'file.close', 'file.save', 'file.saveAs', 'file.saveCopy', 'file.print', 'file.settings', 'file.quit',
    ])
    expect(menuActions().every((a) => ['file', 'edit', 'find', 'view', 'zoom'].includes(a.group))).toBe(true)
  })

  it('gives no two actions of a kind the same default', () => {
    for (const isMac of [mac, other]) {
      const { shortcutGroups } = createShortcuts(isMac)
      const seen = new Map<string, string>()
      for (const action of shortcutGroups.flatMap((g) => g.actions)) {
        if (action.factory === '') continue
        const key = `${action.group === 'tables'}|${action.factory}`
        expect(seen.get(key), `${action.id} and ${seen.get(key)}`).toBeUndefined()
        seen.set(key, action.id)
      }
    }
  })
})

describe('labels', () => {
  it.each([
    [other, 'Alt+Mod+ArrowRight', 'Alt+Ctrl+→'],
    [mac, 'Alt+Mod+ArrowRight', '⌥⌘▶'],
    [other, 'Mod+Enter', 'Ctrl+Enter'],
    [mac, 'Ctrl+Enter', '⌃⏎'],
    [mac, 'Mod+Shift+Alt+Ctrl+Tab', '⌃⌥⇧⌘⇥'],
    [other, 'Mod+Backslash', 'Ctrl+\\'],
    [mac, 'Mod+Comma', '⌘,'],
    [other, 'Mod+Backquote', 'Ctrl+`'],
    [other, 'F11', 'F11'],
    [other, '', ''],
    [mac, '', ''],
    [other, 'Mod++S', 'Ctrl+S'],
  ])('mac %s: %j reads %j', (isMac, combo, label) => {
    expect(createShortcuts(isMac).shortcutLabel(combo)).toBe(label)
  })

  it('switches the symbols with the platform but keeps the resolved defaults', () => {
    const shortcuts = createShortcuts(mac)
    shortcuts.setShortcutPlatform(other)
    expect(shortcuts.isMacKeys()).toBe(false)
    expect(shortcuts.shortcutOf('rowBelow')).toBe('Ctrl+Enter')
    expect(shortcuts.shortcutLabelOf('format')).toBe('Alt+Ctrl+→')
  })
})

describe('comboOfEvent', () => {
  it.each([
    [other, press('KeyS', { ctrl: true }), 'Mod+S'],
    [mac, press('KeyS', { meta: true }), 'Mod+S'],
    [mac, press('KeyS', { ctrl: true }), 'Ctrl+S'],
    [other, press('KeyS', { meta: true }), 'S'],
    [other, press('Equal', { ctrl: true, shift: true }), 'Mod+Shift+Equal'],
    [other, press('NumpadAdd', { ctrl: true }), 'Mod+Equal'],
    [mac, press('ArrowUp', { ctrl: true, alt: true, meta: true, shift: true }), 'Ctrl+Alt+Mod+Shift+ArrowUp'],
    [other, press('Digit7', { ctrl: true, alt: true }), 'Alt+Mod+7'],
    [other, press('F12'), 'F12'],
    [other, press('Space', { alt: true }), 'Alt+Space'],
    [other, press('ShiftLeft', { shift: true }), null],
    [other, press('Numpad1', { ctrl: true }), null],
    [other, press('F123'), null],
    [other, press('IntlBackslash', { ctrl: true }), null],
  ])('mac %s: %o makes %j', (isMac, event, combo) => {
    expect(createShortcuts(isMac).comboOfEvent(event)).toBe(combo)
  })
})

describe('checks', () => {
  const shortcuts = createShortcuts(other)
  it.each([
    ['Mod+S', true],
    ['Ctrl+Enter', true],
    ['Shift+A', false],
    ['A', false],
    ['F5', true],
    ['Shift+F5', true],
    ['Alt+Enter', true],
    ['Alt+ArrowDown', true],
    ['Alt+A', false],
    ['Alt+Shift+Space', true],
    ['', false],
  ])('%j allowed: %s', (combo, allowed) => {
    expect(shortcuts.isShortcutAllowed(combo)).toBe(allowed)
  })

  it.each([
    [other, 'F11', 'fullScreen'],
    [mac, 'F11', null],
    [mac, 'Ctrl+Mod+F', 'fullScreen'],
    [other, 'Mod+C', 'copy'],
    [mac, 'Mod+H', 'hide'],
    [other, 'Mod+H', null],
    [other, '', null],
    [mac, '', null],
  ])('mac %s: %j reserved for %j', (isMac, combo, name) => {
    expect(createShortcuts(isMac).reservedShortcutOf(combo)).toBe(name)
  })

  it('finds conflicts only among actions of the same kind', () => {
    const { shortcutConflict, shortcutActions: a } = createShortcuts(other)
    expect(shortcutConflict('Mod+Enter', a.save)?.id).toBe('toggleTask')
    expect(shortcutConflict('Mod+Enter', a.columnRight)?.id).toBe('rowBelow')
    expect(shortcutConflict('Mod+Enter', a.rowBelow)).toBeNull()
    expect(shortcutConflict('Alt+ArrowLeft', a.moveBlockUp)).toBeNull()
    expect(shortcutConflict('Mod+S', a.save)).toBeNull()
    expect(shortcutConflict('', a.save)).toBeNull()
  })
})

describe('overrides', () => {
  it('takes an override, an empty one included, and counts one equal to the default as changed', () => {
    const s = createShortcuts(other)
    expect(s.setUserShortcuts({ file: { save: '', open: 'Mod+O' }, view: { page: 'Mod+Shift+P' } })).toBe(true)
    expect(s.shortcutOf('save')).toBe('')
    expect(s.shortcutLabelOf('save')).toBe('')
    expect(s.isShortcutChanged(s.shortcutActions.open)).toBe(true)
    expect(s.isShortcutChanged(s.shortcutActions.close)).toBe(false)
    expect(s.menuAccelerators()).toMatchObject({ save: null, open: 'CmdOrCtrl+O', page: 'CmdOrCtrl+Shift+P' })
    expect(s.keyBindingOf('save', () => true)).toEqual([])
  })

  it('reports a change only when the JSON text differs', () => {
    const s = createShortcuts(other)
    expect(s.setUserShortcuts()).toBe(false)
    expect(s.setUserShortcuts({ file: { save: 'Mod+Shift+W' } })).toBe(true)
    expect(s.setUserShortcuts({ file: { save: 'Mod+Shift+W' } })).toBe(false)
    expect(s.setUserShortcuts({})).toBe(true)
    expect(s.shortcutOf('save')).toBe('Mod+S')
  })

  it.each([[null], ['Mod+S'], [[1, 2]], [{ file: 'x' }], [{ file: { save: 3 } }]])(
    'treats a malformed setting %j as no overrides',
    (value) => {
      const s = createShortcuts(other)
      s.setUserShortcuts(value)
      expect(s.userShortcuts()).toEqual({})
      expect(s.shortcutOf('save')).toBe('Mod+S')
    },
  )

  it('does not follow later changes to the object handed over', () => {
    const s = createShortcuts(other)
    const given = { file: { save: 'Mod+Shift+W' } }
    s.setUserShortcuts(given)
    given.file.save = 'Mod+Shift+Y'
    expect(s.shortcutOf('save')).toBe('Mod+Shift+W')
  })
})

describe('the window key handling and the editor', () => {
  it.each([
    [other, 'Mod+Equal', 'page'],
    [other, 'Alt+Mod+Equal', 'zoomIn'],
    [other, 'Mod+P', 'print'],
    [other, 'Mod+Comma', 'settings'],
    [other, 'Mod+F', 'find'],
    [other, 'Mod+S', null],
    [other, 'Mod+B', null],
    [other, 'Mod+Shift+Equal', null],
    [other, '', null],
    [mac, 'Mod+Shift+E', 'findSelection'],
  ])('mac %s: %j runs %j', (isMac, combo, id) => {
    expect(createShortcuts(isMac).menuActionOfCombo(combo)).toBe(id)
  })

  it('follows overrides in the window key handling', () => {
    const s = createShortcuts(other)
    s.setUserShortcuts({ view: { page: 'Mod+Shift+P' } })
    expect(s.menuActionOfCombo('Mod+Equal')).toBeNull()
    expect(s.menuActionOfCombo('Mod+Shift+P')).toBe('page')
  })

  it.each([
    ['Mod+Shift+Z', 'Mod-Shift-z'],
    ['Mod+Equal', 'Mod-='],
    ['Alt+ArrowUp', 'Alt-ArrowUp'],
    ['Mod+Enter', 'Mod-Enter'],
    ['Mod+7', 'Mod-7'],
    ['', ''],
  ])('%j is the editor key %j', (combo, key) => {
    expect(createShortcuts(other).codeMirrorKey(combo)).toBe(key)
  })

  it('makes one binding that prevents the default', () => {
    const run = () => true
    expect(createShortcuts(other).keyBindingOf('bold', run)).toEqual([{ key: 'Mod-b', run, preventDefault: true }])
    expect(createShortcuts(other).keyBindingOf('centered', run)).toEqual([])
  })
})

describe('menu accelerators', () => {
  it.each([
    [other, 'toolbar', 'Alt+CmdOrCtrl+ArrowUp'],
    [other, 'settings', 'CmdOrCtrl+Comma'],
    [other, 'centered', null],
    [other, 'findSelection', null],
    [mac, 'findSelection', 'CmdOrCtrl+Shift+E'],
    [mac, 'saveAs', 'Alt+CmdOrCtrl+Shift+S'],
  ])('mac %s: %s has %j', (isMac, id, accelerator) => {
    expect(createShortcuts(isMac).menuAccelerators()[id]).toBe(accelerator)
  })

  it('clears every menu action and no other', () => {
    const s = createShortcuts(other)
    const cleared = s.clearedAccelerators()
    expect(Object.keys(cleared)).toEqual(Object.keys(s.menuAccelerators()))
    expect(Object.values(cleared).every((value) => value === null)).toBe(true)
    expect(cleared).not.toHaveProperty('bold')
  })
})

describe('assigning and resetting', () => {
  const ids = (actions: readonly ShortcutAction[]) => actions.map((a) => a.id)

  it('takes the combo from the action of the same kind that had it', () => {
    const s = createShortcuts(other)
    const a = s.shortcutActions
    const change = s.assignShortcut(a.save, 'Mod+B')
    expect(ids(change.taken)).toEqual(['bold'])
    expect(change.overrides).toEqual({ file: { save: 'Mod+B' }, styles: { bold: '' } })
    const tables = s.assignShortcut(a.rowBelow, 'Mod+Tab')
    expect(ids(tables.taken)).toEqual(['columnRight'])
    expect(s.assignShortcut(a.rowBelow, 'Mod+B').taken).toEqual([])
  })

  it('removes an override that equals the default', () => {
    const s = createShortcuts(other)
    s.setUserShortcuts({ file: { save: 'Mod+Shift+W' } })
    expect(s.assignShortcut(s.shortcutActions.save, 'Mod+S').overrides).toEqual({})
  })

  it('resetting takes the default back from the action that held it', () => {
    const s = createShortcuts(other)
    const a = s.shortcutActions
    // The user moved Mod+S to Print and left Save without a key.
    s.setUserShortcuts({ file: { save: '', print: 'Mod+S' } })
    const change = s.resetShortcuts([a.save])
    expect(ids(change.taken)).toEqual(['print'])
    expect(change.overrides).toEqual({ file: { print: '' } })
    s.setUserShortcuts(change.overrides)
    expect(s.shortcutConflict('Mod+S', a.save)).toBeNull()
  })

  it('resetting a group never takes a key from another action being reset', () => {
    const s = createShortcuts(other)
    const a = s.shortcutActions
    s.setUserShortcuts({ file: { save: 'Mod+O', open: 'Mod+S' } })
    const change = s.resetShortcuts(s.shortcutGroups[0].actions)
    expect(change.taken).toEqual([])
    expect(change.overrides).toEqual({})
    expect(s.resetShortcuts([a.save, a.open], { file: { save: 'Mod+O', open: 'Mod+S' }, styles: { bold: 'Mod+O' } }).overrides)
      .toEqual({ styles: { bold: '' } })
  })
})
