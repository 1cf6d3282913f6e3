// @vitest-environment jsdom
import { createPinia, setActivePinia } from 'pinia'
import { beforeAll, describe, expect, it, vi } from 'vitest'
import { nextTick } from 'vue'
import { loadHostWithFakeShell, settle } from '@/host/testing/fake-host'
import { createMenuRouter, menuRoutes, type MenuTargets } from './menu'

function fakeTargets(menuAction: Record<string, string> = {}) {
  const calls: string[] = []
  const spy = (name: string) => (...args: unknown[]) => void calls.push(args.length ? `${name} ${JSON.stringify(args)}` : name)
  const group = <K extends string>(prefix: string, names: K[]) =>
    Object.fromEntries(names.map((n) => [n, spy(`${prefix}.${n}`)])) as Record<K, () => void>
  const targets: MenuTargets = {
    files: group('files', ['openFile']),
    saving: group('saving', ['save', 'saveAs']),
    exporting: group('exporting', ['saveCopy', 'print']),
    host: { close: async () => void calls.push('host.close') },
    window: group('window', ['toggleMarkdown', 'toggleOutline', 'toggleSettings', 'toggleFormat', 'searchSidebar',
      'toggleToolbar', 'toggleLayout', 'toggleNote', 'openFind', 'findNext', 'findSelection']),
    editor: group('editor', ['undo', 'redo', 'stepZoom', 'zoomTo', 'jumpToSelection']),
    dialogState: { current: null, reading: null, showAbout: spy('about') },
    legal: group('legal', ['openLegalPage']),
    recorder: group('recorder', ['start', 'stop', 'record']),
    shortcuts: {
      comboOfEvent: (event) => (event as KeyboardEvent).key,
      menuActionOfCombo: (combo) => menuAction[combo] ?? null,
    },
  }
  return { targets, calls }
}

describe('menu routing', () => {
  it.each([
    ['save', 'saving.save [{"isAsked":true}]'],
    ['close', 'host.close'],
    ['centered', 'window.toggleLayout ["centered"]'],
    ['page', 'window.toggleLayout ["page"]'],
    ['zoomIn', 'editor.stepZoom [1]'],
    ['zoomOut', 'editor.stepZoom [-1]'],
    ['zoomActual', 'editor.zoomTo [100]'],
    ['findReplace', 'window.openFind [true]'],
    ['findPrevious', 'window.findNext [true]'],
    ['undo', 'editor.undo'],
    ['about', 'about'],
    ['privacy', 'legal.openLegalPage ["privacy"]'],
  ])('%s: %s, recorded first', (id, action) => {
    const { targets, calls } = fakeTargets()
    createMenuRouter(targets).runMenuCommand(id)
    expect(calls).toEqual([`recorder.record ["${id}"]`, action])
  })

  it('routes every id of the table to exactly one action', () => {
    for (const id of Object.keys(menuRoutes)) {
      const { targets, calls } = fakeTargets()
      createMenuRouter(targets).runMenuCommand(id)
      expect(calls.length, id).toBe(2)
    }
  })

  it('does nothing but start and stop recording while a dialog or reader is shown', () => {
    for (const open of [{ current: 'about' }, { reading: 'terms' }]) {
      const { targets, calls } = fakeTargets()
      Object.assign(targets.dialogState, open)
      const { runMenuCommand } = createMenuRouter(targets)
      for (const id of ['outline', 'save', 'about', 'nonsense', 'startRecording', 'find', 'stopRecording']) runMenuCommand(id)
      expect(calls).toEqual(['recorder.start', 'recorder.stop'])
    }
  })

  it('an id without an action is only recorded', () => {
    const { targets, calls } = fakeTargets()
    createMenuRouter(targets).runMenuCommand('windowSize:800:600')
    expect(calls).toEqual(['recorder.record ["windowSize:800:600"]'])
  })

  it('undo in a text field outside the editor is the page\'s own undo', () => {
    const { targets, calls } = fakeTargets()
    const field = document.createElement('input')
    document.body.append(field)
    field.focus()
    const execCommand = vi.fn(() => true)
    document.execCommand = execCommand
    createMenuRouter(targets).runMenuCommand('undo')
    expect(execCommand).toHaveBeenCalledWith('undo')
    expect(calls).toEqual(['recorder.record ["undo"]'])
    field.remove()
  })

  it.each([
    ['a bound combination', 'Mod+F', 'find', true],
    ['Shift+Equal retried as Equal', 'Alt+Mod+Shift+Equal', 'zoomIn', true],
    ['an unbound combination', 'Mod+Q', null, false],
  ])('menuKeydown: %s', (_, combo, action, isPrevented) => {
    const { targets, calls } = fakeTargets({ 'Mod+F': 'find', 'Alt+Mod+Equal': 'zoomIn' })
    const event = new KeyboardEvent('keydown', { key: combo, cancelable: true })
    createMenuRouter(targets).menuKeydown(event)
    expect(event.defaultPrevented).toBe(isPrevented)
    expect(calls[0]).toBe(action ? `recorder.record ["${action}"]` : undefined)
  })

  it('tells the user of an action that fails, thrown or rejected, and keeps routing', async () => {
    const told: string[] = []
    globalThis.alert = (text?: string) => void told.push(String(text))
    const { targets, calls } = fakeTargets()
    targets.saving.save = () => Promise.reject({ kind: 'io', message: 'Disk full' })
    targets.editor.undo = () => {
      throw new Error('No history')
    }
    const { runMenuCommand } = createMenuRouter(targets)
    runMenuCommand('save')
    runMenuCommand('undo')
    runMenuCommand('about')
    await settle()
    expect(told.sort()).toEqual([
      'The menu command could not be carried out.\n\nDisk full',
      'The menu command could not be carried out.\n\nNo history',
    ])
    expect(calls.at(-1)).toBe('about')
  })

  it('menuKeydown leaves an event whose default is already prevented', () => {
    const { targets, calls } = fakeTargets({ 'Mod+F': 'find' })
    const event = new KeyboardEvent('keydown', { key: 'Mod+F', cancelable: true })
    event.preventDefault()
    createMenuRouter(targets).menuKeydown(event)
    expect(calls).toEqual([])
  })
})

/** A fresh page inside the program, with the root's targets over a fake shell. */
// Each page loads the root's modules afresh; transforming them the first time takes seconds on a
// busy machine, so that is done once before the tests, which then time only the page's start.
beforeAll(async () => {
  await Promise.all([import('./host-wiring'), import('./targets')])
}, 120_000)

async function page(scenario?: object) {
  localStorage.clear()
  if (scenario) (globalThis as { __SHOT__?: unknown }).__SHOT__ = scenario
  const { shell } = await loadHostWithFakeShell()
  delete (globalThis as { __SHOT__?: unknown }).__SHOT__
  setActivePinia(createPinia())
  const wiring = await import('./host-wiring')
  const { rootTargets } = await import('./targets')
  return { shell, wiring, targets: rootTargets() }
}

describe('wiring to the host', () => {
  it('registers the host listeners and the menu listener once per page', async () => {
    const { shell, wiring, targets } = await page()
    const shoot = vi.fn()
    wiring.listenToHost(targets, { shoot })
    wiring.listenToHost(targets, { shoot })
    const stopFirst = wiring.setUpMenus(targets)
    stopFirst()
    wiring.setUpMenus(targets)
    await settle()
    expect(['setting', 'open-file', 'file-changed', 'menu', 'new-version'].map((e) => shell.listeners(e))).toEqual([1, 1, 1, 1, 1])
    expect(shell.callsOf('take_opened_file')).toHaveLength(1)
    wiring.showWindowOnce(targets)
    wiring.showWindowOnce(targets)
    await vi.waitFor(() => expect(shell.callsOf('show_window')).toHaveLength(1))
    await settle(10)
    expect(shell.callsOf('show_window')).toHaveLength(1)
  })

  it('asks to be shown only once the document it was opened for is in and laid out', async () => {
    const { shell, wiring, targets } = await page()
    let answerRead = (_: unknown) => {}
    performance.clearMarks()
    shell.answer('take_opened_file', '/d/a.md')
    shell.answer('read_file', () => new Promise((resolve) => (answerRead = resolve)))
    wiring.listenToHost(targets, { shoot: vi.fn() })
    wiring.showWindowOnce(targets)
    await new Promise((resolve) => setTimeout(resolve, 50))
    expect(shell.callsOf('show_window')).toHaveLength(0)
    answerRead({ text: '# A\n', modified: 1, encoding: 'utf-8' })
    await vi.waitFor(() => expect(shell.callsOf('show_window')).toHaveLength(1))
    expect(targets.document.name).toBe('a.md')
    expect(performance.getEntriesByName('scrivelle:first-frame')).toHaveLength(1)
  })

  it('opens the path the window was opened for, then every later open-file', async () => {
    const { shell, wiring, targets } = await page()
    shell.answer('take_opened_file', '/d/a.md')
    shell.answer('read_file', ({ args }: { args?: Record<string, unknown> }) => ({ text: `text of ${args?.path}`, modified: 1, encoding: 'utf-8' }))
    wiring.listenToHost(targets, { shoot: vi.fn() })
    await vi.waitFor(() => expect(targets.document.name).toBe('a.md'))
    shell.emit('open-file', '/d/b.md')
    await vi.waitFor(() => expect(targets.document.name).toBe('b.md'))
    expect(shell.callsOf('read_file').map((c) => c.args)).toEqual([{ path: '/d/a.md' }, { path: '/d/b.md' }])
    expect([targets.document.name, targets.saving.path, targets.document.text]).toEqual(['b.md', '/d/b.md', 'text of /d/b.md'])
  })

  it('asks for the opened document before the root listens, and hands it and a later open-file over in order', async () => {
    const { shell, wiring, targets } = await page()
    shell.answer('take_opened_file', '/d/a.md')
    shell.answer('read_file', ({ args }: { args?: Record<string, unknown> }) => ({ text: `text of ${args?.path}`, modified: 1, encoding: 'utf-8' }))
    wiring.askOpenedFileEarly(targets.host)
    await settle(10)
    shell.emit('open-file', '/d/b.md')
    await settle(10)
    // The window's own file is read at once, but shown only once the root listens.
    expect([shell.callsOf('take_opened_file').length, shell.callsOf('read_file').length]).toEqual([1, 1])
    expect(targets.document.name).not.toBe('a.md')
    wiring.listenToHost(targets, { shoot: vi.fn() })
    wiring.showWindowOnce(targets)
    await vi.waitFor(() => expect(shell.callsOf('show_window')).toHaveLength(1))
    await settle(10)
    expect(shell.callsOf('take_opened_file')).toHaveLength(1)
    expect(shell.listeners('open-file')).toBe(1)
    expect(shell.callsOf('read_file').map((c) => c.args)).toEqual([{ path: '/d/a.md' }, { path: '/d/b.md' }])
    expect(targets.document.name).toBe('b.md')
  })

  it('tells of an early read that failed once the root listens, and keeps the window empty and untitled', async () => {
    const { shell, wiring, targets } = await page()
    shell.answer('take_opened_file', '/d/a.md')
    shell.fail('read_file', { kind: 'io', message: 'Permission denied' })
    const name = targets.document.name
    wiring.askOpenedFileEarly(targets.host)
    await settle(10)
    expect(shell.dialogCalls).toEqual([])
    wiring.listenToHost(targets, { shoot: vi.fn() })
    await settle(10)
    expect(shell.callsOf('read_file')).toHaveLength(1)
    expect(shell.dialogCalls.map((c) => c.text)).toEqual([expect.stringContaining('Permission denied')])
    expect([targets.document.name, targets.saving.path]).toEqual([name, null])
  })

  it('tells of an early question that failed once the root listens', async () => {
    const { shell, wiring, targets } = await page()
    shell.fail('take_opened_file', new Error('No answer'))
    wiring.askOpenedFileEarly(targets.host)
    await settle(10)
    expect(shell.dialogCalls).toEqual([])
    wiring.listenToHost(targets, { shoot: vi.fn() })
    await settle(10)
    expect(shell.dialogCalls.map((c) => [c.options.title, c.text])).toEqual([['This window could not be connected to Scrivelle.', 'No answer']])
  })

  it('routes menu events and follows the settings of other windows', async () => {
    const { shell, wiring, targets } = await page()
    wiring.listenToHost(targets, { shoot: vi.fn() })
    wiring.setUpMenus(targets)
    await settle()
    shell.emit('menu', 'about')
    expect(targets.dialogState.current).toBe('about')
    shell.emit('setting', ['app.settings', { functionality: { views: { page: false } } }])
    await nextTick()
    expect(targets.window.isPageButtonShown).toBe(false)
    expect(shell.callsOf('set_view_item').map((c) => c.args)).toEqual([{ id: 'page', shown: false }])
  })

  it('hides the View items of features switched off, and sends the user\'s shortcuts', async () => {
    localStorage.clear()
    const { shell } = await loadHostWithFakeShell()
    localStorage.setItem('app.settings', JSON.stringify({ functionality: { views: { markdown: false } }, shortcuts: { find: { find: 'Mod+Shift+F' } } }))
    setActivePinia(createPinia())
    const wiring = await import('./host-wiring')
    const { rootTargets } = await import('./targets')
    wiring.setUpMenus(rootTargets())
    await settle()
    expect(shell.callsOf('set_view_item').map((c) => c.args)).toEqual([{ id: 'markdown', shown: false }])
    expect(shell.callsOf('set_shortcuts')).toHaveLength(1)
  })

  it('answers a close request with the document\'s release', async () => {
    const { shell, wiring, targets } = await page()
    wiring.listenToHost(targets, { shoot: vi.fn() })
    await settle()
    await shell.requestClose()
    await settle()
    expect(shell.windowCalls.map((c) => c.name)).toEqual(['destroy'])
  })

  it('keeps the window open when the release fails, and says why', async () => {
    const { shell, wiring, targets } = await page()
    targets.saving.release = async () => {
      throw { kind: 'io', message: 'Disk full' }
    }
    wiring.listenToHost(targets, { shoot: vi.fn() })
    await settle()
    await shell.requestClose()
    await settle(10)
    expect(shell.windowCalls.map((c) => c.name)).toEqual([])
    expect(shell.callsOf('close_cancelled')).toHaveLength(1)
    expect(shell.dialogCalls.map((c) => [c.options.title, c.text])).toEqual([['The window could not be closed.', 'Disk full']])
  })

  it('tells once that the window cannot hear the host, however many listeners fail', async () => {
    const { shell, wiring, targets } = await page()
    const failing = Object.create(targets.host)
    for (const name of ['onSetting', 'onFileChanged', 'onImagesChanged', 'onAccent']) failing[name] = () => Promise.reject(new Error('No events'))
    wiring.listenToHost({ ...targets, host: failing }, { shoot: vi.fn() })
    await settle(10)
    expect(shell.dialogCalls.map((c) => [c.options.title, c.text])).toEqual([['This window could not be connected to Scrivelle.', 'No events']])
  })

  it.each([
    ['an empty scenario is shot at once', { isEmpty: true, document: '# x' }, 'shoot'],
    ['a scenario without a document reports it', { platform: 'windows' }, 'No document'],
    ['a scenario whose document is no text reports it', { document: 42 }, 'Not a document: 42'],
  ])('%s', async (_, scenario, outcome) => {
    const { shell, wiring, targets } = await page(scenario)
    const shoot = vi.fn()
    wiring.listenToHost(targets, { shoot })
    await settle(10)
    expect(shell.callsOf('read_file')).toEqual([])
    expect(shell.callsOf('take_opened_file')).toEqual([])
    if (outcome === 'shoot') expect(shoot).toHaveBeenCalledOnce()
    else expect(shell.callsOf('take_screenshot').map((c) => c.args)).toEqual([{ crop: null, error: outcome }])
  })
})

describe('the interface language', () => {
  it('follows the setting: words and lang at once, the host\'s menus a little later', async () => {
    const { shell, targets } = await page()
    const words = await import('@/app/functions/words')
    const stop = targets.window.watchRules()
    expect(document.documentElement.lang).toBe('en')
    targets.settings.setApp('appearance.language', 'de')
    // German loads first: its words and the page's language change together once it is in.
    await vi.waitFor(() => expect(words.currentLanguage()).toBe('de'))
    expect(document.documentElement.lang).toBe('de')
    await vi.waitFor(() => expect(shell.callsOf('set_language').map((c) => c.args!.language)).toEqual(['en', 'de']))
    stop()
    words.setWordsLanguage('en')
  })
})
