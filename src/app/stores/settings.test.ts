// @vitest-environment jsdom
import { createPinia, setActivePinia } from 'pinia'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { termsQuestionOf } from '@/app/settings/terms'
import { loadHostWithFakeShell, settle } from '@/host/testing/fake-host'

/** A fresh page inside the program: a fake shell, the host over it, and fresh stores. */
async function page(stored: Record<string, string> = {}) {
  localStorage.clear()
  for (const [key, text] of Object.entries(stored)) localStorage.setItem(key, text)
  const { shell } = await loadHostWithFakeShell()
  setActivePinia(createPinia())
  const storage = await import('@/app/settings/storage')
  const { useSettingsStore } = await import('./settings')
  return { shell, storage, settings: useSettingsStore() }
}

const shared = (shell: Awaited<ReturnType<typeof page>>['shell']) => shell.callsOf('share_setting').map((c) => c.args)

afterEach(() => vi.restoreAllMocks())

describe('storing settings', () => {
  it('a setting set back to its default leaves {} stored, and shares it', async () => {
    const { shell, settings } = await page({ 'app.settings': '{"appearance":{"theme":"dark"}}' })
    expect(settings.app.appearance).toMatchObject({ theme: 'dark' })
    settings.setApp('appearance.theme', 'auto')
    await settle()
    expect(localStorage.getItem('app.settings')).toBe('{}')
    expect(settings.appOwn).toEqual({})
    expect(shared(shell)).toEqual([{ key: 'app.settings', value: {} }])
  })

  it('an unchanged value writes nothing and shares nothing', async () => {
    const { shell, settings } = await page({ 'app.settings': '{"appearance":{"theme":"dark"}}' })
    const setItem = vi.spyOn(Storage.prototype, 'setItem')
    settings.setApp('appearance.theme', 'dark')
    await settle()
    expect(setItem).not.toHaveBeenCalled()
    expect(shared(shell)).toEqual([])
  })

  it('null removes the path and every object it leaves empty', async () => {
    const { settings } = await page({ 'app.settings': '{"functionality":{"files":{"autosave":true},"views":{"page":false}}}' })
    settings.setApp('functionality.files.autosave', null)
    expect(JSON.parse(localStorage.getItem('app.settings')!)).toEqual({ functionality: { views: { page: false } } })
    expect(settings.isAutosave).toBe(false)
  })

  it.each([
    ['not JSON', 'nope'],
    ['JSON null', 'null'],
    ['a list', '[1,2]'],
  ])('a stored app.settings that is %s reads as the defaults', async (_, text) => {
    const { settings } = await page({ 'app.settings': text })
    expect(settings.appOwn).toEqual({})
    expect(settings.app).toMatchObject({ appearance: { theme: 'auto', language: 'auto' }, about: { updates: false } })
    expect(localStorage.getItem('app.settings')).toBe(text)
  })

  it.each([
    ['outline.width', 300, false],
    ['files.recent', [], false],
    ['editor.defaults', { text: { theme: 'dark' } }, true],
    ['terms.accepted', { version: '2026-12-16' }, true],
    ['update.quiet', '1.2.0', true],
  ])('writing %s shares it: %s', async (key, value, isShared) => {
    const { shell, storage } = await page()
    storage.writeStored(key, value)
    await settle()
    expect(localStorage.getItem(key)).toBe(JSON.stringify(value))
    expect(shared(shell)).toEqual(isShared ? [{ key, value }] : [])
  })

  it('reads stored values with their fallbacks and choices', async () => {
    const { storage } = await page({ 'toolbar.isShown': 'false', 'outline.isShown': 'null', 'editor.layout': '"wide"', 'note.view': '"markdown"' })
    expect(storage.readStored('toolbar.isShown', true)).toBe(false)
    expect(storage.readStored('outline.isShown', true)).toBe(true)
    expect(storage.readStored('absent', 240)).toBe(240)
    expect(storage.readStoredChoice('editor.layout', ['centered', 'flush'])).toBe('centered')
    expect(storage.readStoredChoice('note.view', ['text', 'markdown'])).toBe('markdown')
  })

  it('a failing storage keeps the value in memory and still shares it', async () => {
    const { shell, settings } = await page()
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError')
    })
    settings.setApp('appearance.theme', 'dark')
    await settle()
    expect(settings.app.appearance).toMatchObject({ theme: 'dark' })
    expect(shared(shell)).toEqual([{ key: 'app.settings', value: { appearance: { theme: 'dark' } } }])
  })
})

describe('editor settings', () => {
  it('compare with the user\'s own editor default, else the built-in one', async () => {
    const { settings } = await page({ 'editor.defaults': '{"text":{"centered":{"width":700}}}' })
    expect(settings.editor.text).toMatchObject({ centered: { width: 700, guidelines: true } })
    settings.setEditor('text.centered.width', 800)
    expect(JSON.parse(localStorage.getItem('editor.settings')!)).toEqual({ text: { centered: { width: 800 } } })
    settings.setEditor('text.centered.width', 700)
    expect(localStorage.getItem('editor.settings')).toBe('{}')
    settings.toggleGuidelines()
    expect(settings.isGuidelines).toBe(false)
    settings.setEditor('page.gap', 30, false)
    expect(settings.editor.page).toMatchObject({ gap: 30 })
    expect(localStorage.getItem('editor.settings')).toBe('{"text":{"centered":{"guidelines":false}}}')
  })

  it('setEditorDefault compares with the built-in default alone', async () => {
    const { settings } = await page({ 'editor.defaults': '{"markdown":{"highlight":false}}' })
    settings.setEditorDefault('markdown.highlight', true)
    expect(localStorage.getItem('editor.defaults')).toBe('{}')
  })
})

describe('shared keys from other windows', () => {
  it('replace their member without writing; other keys are ignored', async () => {
    const { settings } = await page()
    const setItem = vi.spyOn(Storage.prototype, 'setItem')
    settings.applySetting('app.settings', { appearance: { theme: 'light' } })
    settings.applySetting('app.isExperimental', true)
    settings.applySetting('update.quiet', '2.0.0')
    settings.applySetting('files.recent', [{ path: '/a.md', name: 'a.md' }])
    settings.applySetting('outline.width', 10)
    expect(settings.app.appearance).toMatchObject({ theme: 'light' })
    expect(settings.isExperimental).toBe(true)
    expect(settings.skippedVersion).toBe('2.0.0')
    expect(setItem).not.toHaveBeenCalled()
  })
})

describe('the document settings comment', () => {
  function connected(settings: Awaited<ReturnType<typeof page>>['settings'], initial: string | null) {
    let text = initial
    const writes: [string | null, unknown][] = []
    settings.connect({ read: () => text, write: (next, options) => { writes.push([next, options]); text = next } })
    settings.readDocumentSettings()
    return writes
  }

  it('emptied settings remove the comment when the user has no defaults', async () => {
    const { settings } = await page()
    const writes = connected(settings, '<!-- scrivelle v1\ntext:{ font:{ size:12 } }\n-->')
    expect(settings.ownSettings).toEqual({ text: { font: { size: 12 } } })
    settings.setDocumentSettings({})
    expect(writes).toEqual([[null, undefined]])
    expect(settings.documentSettings).toBeNull()
  })

  it('emptied settings keep an empty comment when the user has defaults, so they are not taken on', async () => {
    const { settings } = await page({ 'defaults.settings': '{"text":{"font":{"size":14}}}' })
    const writes = connected(settings, '<!-- scrivelle v1\ntext:{ font:{ size:12 } }\n-->')
    settings.setDocumentSettings({})
    expect(writes).toEqual([['<!-- scrivelle v1 -->', undefined]])
    expect(settings.ownSettings).toEqual({})
  })

  it('writeStyle puts the user\'s defaults into a document without a comment, outside the history', async () => {
    const { settings } = await page({ 'defaults.settings': '{"text":{"font":{"size":14}}}' })
    const writes = connected(settings, null)
    expect(settings.ownSettings).toEqual({ text: { font: { size: 14 } } })
    settings.writeStyle()
    expect(writes).toEqual([['<!-- scrivelle v1\ntext:{ font:{ size:14 } }\n-->', { isRecorded: false }]])
    expect(settings.styleLine).toBeNull()
  })

  it('writeStyle writes nothing when the user has no defaults', async () => {
    const { settings } = await page()
    const writes = connected(settings, null)
    settings.writeStyle()
    expect(writes).toEqual([])
  })
})

describe('terms of use', () => {
  it.each([
    ['no record', null, null, 'first'],
    ['a record without a version', { at: 'x' }, null, 'first'],
    ['the current terms', { version: '2026-12-16' }, null, null],
    ['earlier terms', { version: '2026-12-01' }, null, 'changed'],
    ['earlier terms, postponed for this version', { version: '2026-12-01' }, { version: '2026-12-16', app: '1.0.0' }, null],
    ['earlier terms, postponed by another version', { version: '2026-12-01' }, { version: '2026-12-16', app: '0.9.0' }, 'changed'],
    ['earlier terms, postponed for older terms', { version: '2026-12-01' }, { version: '2026-12-05', app: '1.0.0' }, 'changed'],
  ])('%s', (_, accepted, later, question) => {
    expect(termsQuestionOf(accepted, later, '1.0.0')).toBe(question)
  })

  it('accepting stores the date of the current terms and ends the question', async () => {
    const { shell, settings } = await page()
    expect(settings.termsQuestion).toBe('first')
    settings.acceptTerms()
    await settle()
    expect(settings.termsQuestion).toBeNull()
    expect(JSON.parse(localStorage.getItem('terms.accepted')!)).toMatchObject({ version: '2026-12-16' })
    expect(shell.callsOf('share_setting')[0].args).toMatchObject({ key: 'terms.accepted' })
  })
})

describe('during a screenshot scenario', () => {
  it('stores and shares nothing, reads its overrides, and never asks about the terms', async () => {
    localStorage.clear()
    ;(globalThis as { __SHOT__?: unknown }).__SHOT__ = { platform: 'windows' }
    const { shell } = await loadHostWithFakeShell()
    delete (globalThis as { __SHOT__?: unknown }).__SHOT__
    setActivePinia(createPinia())
    const storage = await import('@/app/settings/storage')
    storage.setStoredOverrides({ values: { 'outline.width': 320 }, overlays: { 'app.settings': { 'appearance.theme': 'dark' } } })
    const { useSettingsStore } = await import('./settings')
    const settings = useSettingsStore()
    expect(storage.readStored('outline.width', 240)).toBe(320)
    expect(settings.app.appearance).toMatchObject({ theme: 'dark' })
    expect(settings.termsQuestion).toBeNull()
    settings.setApp('appearance.theme', 'light')
    await settle()
    expect(localStorage.length).toBe(0)
    expect(shell.calls).toEqual([])
  })
})
