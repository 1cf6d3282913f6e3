// @vitest-environment jsdom
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { ChangeSet, Text } from '@codemirror/state'
import { createPinia, setActivePinia } from 'pinia'
import { describe, expect, it } from 'vitest'
import { locateSettingsComment, settingsCommentChange } from '@/app/editor/settings-comment'
import { writeSettingsComment, type DocumentSettings } from '@/app/functions/markdown/settings'
import { toRaw } from 'vue'
import { ownStyle } from '@/config/document/schema/looks'
import { loadHostWithFakeShell, settle } from '@/host/testing/fake-host'

/** A document's text behind the store, changed the way the editor changes it. */
function documentOf(initial: string) {
  let doc = Text.of(initial.split('\n'))
  return {
    text: () => doc.toString(),
    connector: {
      read: () => locateSettingsComment(doc)?.text ?? null,
      write: (text: string | null) => {
        const change = settingsCommentChange(doc, text)
        if (change) doc = ChangeSet.of(change, doc.length).apply(doc)
      },
    },
  }
}

/** A fresh window with a document open in it. */
async function windowWith(text: string, stored: Record<string, unknown> = {}) {
  localStorage.clear()
  for (const [key, value] of Object.entries(stored)) localStorage.setItem(key, JSON.stringify(value))
  const { shell } = await loadHostWithFakeShell()
  setActivePinia(createPinia())
  const { useSettingsStore } = await import('./settings')
  const settings = useSettingsStore()
  const document = documentOf(text)
  settings.connect(document.connector)
  settings.readDocumentSettings()
  return { shell, settings, document }
}

const commentOf = (text: string) => text.slice(0, text.indexOf('-->') + 3)

describe('style settings through the settings comment', () => {
  it('keeps the same settings and the same comment after saving and opening the file again', async () => {
    const { settings, document } = await windowWith('# Title\n\nSome text.')
    settings.setStyle('text', 'font.size', 12)
    settings.setStyle('heading', 'font.family', 'Helvetica Neue')
    settings.setStyle('heading.2', 'margin.top', 2)
    settings.setStyle('table', 'column.2.color', 'red')
    settings.setStyle('image', 'caption.font.size', 0.8)
    settings.setPaperSize('a5')
    settings.setOrientation('landscape')
    settings.setPageSetting('page.margin.left', 72)
    settings.setPageSetting('page.header.content', '| a --> b | {{page.number}} |\n| :--- | ---: |')
    const written = document.text()
    expect(written.startsWith('<!-- scrivelle v1\n')).toBe(true)
    expect(written.endsWith('\n\n# Title\n\nSome text.')).toBe(true)
    expect(commentOf(written).split('-->')).toHaveLength(2)
    expect(written).toContain('\\u003e')

    const folder = mkdtempSync(join(tmpdir(), 'styles-'))
    writeFileSync(join(folder, 'Doc.md'), written)
    const reopened = await windowWith(readFileSync(join(folder, 'Doc.md'), 'utf8'))
    expect(reopened.settings.documentSettings?.settings).toEqual(settings.documentSettings?.settings)
    expect(reopened.settings.documentSettings?.rest).toEqual([])
    expect(reopened.settings.documentSettingsText).toBe(settings.documentSettingsText)
    expect(writeSettingsComment(structuredClone(toRaw(reopened.settings.documentSettings!)) as DocumentSettings)).toBe(commentOf(written))
    expect(reopened.settings.paper).toEqual({ format: 'a5', width: 595, height: 420 })
    expect(reopened.settings.page).toMatchObject({ margin: { left: 72, right: 64 }, header: { content: '| a --> b | {{page.number}} |\n| :--- | ---: |' } })
    expect(reopened.settings.looks['heading.2']).toMatchObject({ font: { family: 'Helvetica Neue' }, margin: { top: 2 } })
    expect(reopened.settings.looks['heading.2'].sizePt).toBeCloseTo(15.6)
  })

  it('reads refused values as absent and refuses to store them', async () => {
    const { settings, document } = await windowWith('<!-- scrivelle v1\ntext:{ margin:{ top:4.5 } color:Blue }\nheading:{ font:{ weight:1001 } }\n-->\nText')
    expect(settings.looks.text).toMatchObject({ margin: { top: 0.45 }, color: 'blue' })
    expect(settings.looks['heading.1'].font).toMatchObject({ weight: 700 })
    const before = document.text()
    settings.setStyle('text', 'margin.top', 9)
    settings.setStyle('text', 'align', 'sideways')
    settings.setStyle('image', 'width', 100)
    settings.setStyle('table', 'column.x.color', 'red')
    settings.setStyle('text', 'nonsense', 1)
    settings.setDocumentDefault('nowhere.font.size', 1)
    settings.setPageSetting('page.size', '20x20')
    expect(document.text()).toBe(before)
    expect(settings.userDefaults).toEqual({})
    settings.setStyle('text', 'margin.top', 0.47)
    expect(settings.ownSettings).toMatchObject({ text: { margin: { top: 0.45 } } })
  })

  it('keeps the levels of a group whose node is edited', async () => {
    const { settings } = await windowWith('<!-- scrivelle v1\nheading:{ font:{ weight:300 } 2:{ font:{ size:2 } } }\n-->\nText')
    settings.setStyle('heading', 'font.family', 'Inter')
    expect(settings.ownSettings.heading).toEqual({ 2: { font: { size: 2 } }, font: { weight: 300, family: 'Inter' } })
    settings.setGroupNode('heading', {})
    expect(settings.ownSettings.heading).toEqual({ 2: { font: { size: 2 } } })
  })
})

describe('layering user, document and block', () => {
  it('draws a document without a comment in the user style, one with a comment in its own alone', async () => {
    const user = { text: { font: { size: 14 } }, quote: { color: 'blue' } }
    const plain = await windowWith('Text', { 'defaults.settings': user })
    expect([plain.settings.looks.text.sizePt, plain.settings.looks.quote.color]).toEqual([14, 'blue'])
    plain.settings.setStyle('quote', 'font.size', 1.2)
    expect(plain.settings.ownSettings).toEqual({ text: { font: { size: 14 } }, quote: { color: 'blue', font: { size: 1.2 } } })

    const own = await windowWith('<!-- scrivelle v1\nquote:{ font:{ size:1.5 } }\n-->\nText', { 'defaults.settings': user })
    const looks = own.settings.looks
    expect([looks.text.sizePt, looks.quote.sizePt, looks.quote.color]).toEqual([11, 16.5, null])
    expect(ownStyle(looks, 'quote', { font: { size: 2 }, color: 'red' })).toMatchObject({ sizePt: 22, color: 'red' })
  })

  it('takes a user style another window changed', async () => {
    const { settings } = await windowWith('Text')
    settings.applySetting('defaults.settings', { text: { font: { family: 'Inter' } } })
    expect(settings.looks.quote.font).toMatchObject({ family: 'Inter' })
    expect(settings.roleFamilies).toMatchObject({ text: 'Inter', quote: 'Inter' })
  })
})

describe('layout values and defaults', () => {
  it('needs no keys for the factory paper', async () => {
    const { settings, document } = await windowWith('<!-- scrivelle v1\ntext:{ font:{ size:12 } }\npage:{ size:letter orientation:landscape }\n-->\nText')
    settings.setPaper({ format: 'a4', width: 595, height: 842 })
    expect(settings.ownSettings).toEqual({ text: { font: { size: 12 } } })
    expect(document.text()).toBe('<!-- scrivelle v1\ntext:{ font:{ size:12 } }\n-->\n\nText')
  })

  it('removes a margin set to the factory value and resets it to the user default', async () => {
    const { settings } = await windowWith('<!-- scrivelle v1\npage:{ margin:{ top:60 } }\n-->\nText', { 'defaults.settings': { page: { margin: { top: 80 } } } })
    expect([settings.layoutValue('page.margin.top'), settings.defaultOf('page.margin.top')]).toEqual([60, 80])
    settings.setLayout('page.margin.top', 48)
    expect(settings.ownSettings).toEqual({})
    settings.setLayout('page.margin.top', null)
    expect(settings.ownSettings).toEqual({ page: { margin: { top: 80 } } })
    expect(settings.layoutParamDefaults['page.margin.top']).toEqual({ value: 80, default: 80, factory: 48 })
  })

  it('resets the paper to a user default of A5 landscape', async () => {
    const { settings } = await windowWith('<!-- scrivelle v1\npage:{ size:letter }\n-->\nText', { 'defaults.settings': { page: { size: 'a5', orientation: 'landscape' } } })
    expect([settings.defaultOf('page.size'), settings.defaultOf('page.orientation')]).toEqual(['a5', 'landscape'])
    settings.setPaper(null)
    expect(settings.paper).toEqual({ format: 'a5', width: 595, height: 420 })
    // A custom size key names the smaller side first; the orientation stays as it was.
    settings.setLayout('page.size', '500x700')
    expect([settings.paperSize, settings.orientation, getPathOf(settings.ownSettings, 'page')]).toEqual(['500x700', 'landscape', { size: '700x500' }])
  })

  it('makes values the defaults and back', async () => {
    const { settings, shell } = await windowWith('<!-- scrivelle v1\ntext:{ font:{ size:13 } }\npage:{ size:b5 }\n-->\nText')
    settings.redefineStyleDefault('text', 'font.size')
    settings.redefineLayoutDefault('page.size')
    expect(settings.userDefaults).toEqual({ text: { font: { size: 13 } }, page: { size: 'b5' } })
    expect(settings.ownSettings).toMatchObject({ text: { font: { size: 13 } } })
    settings.resetLayoutDefault('page.size')
    settings.resetStyleDefault('text', 'font.size')
    expect(settings.userDefaults).toEqual({})

    settings.setStyle('markdown', 'font.size', 1.1)
    expect(settings.markdownLook).toMatchObject({ font: { size: 1.1 } })
    settings.redefineStyleDefault('markdown', 'font.size')
    expect([settings.markdownStyle, settings.markdownDefaults]).toEqual([{}, { font: { size: 1.1 } }])
    settings.setLayout('editor.page.gap', 40)
    settings.redefineLayoutDefault('editor.page.gap')
    expect([settings.editorOwn, settings.editorDefaults.page]).toEqual([{}, { gap: 40 }])
    settings.resetLayoutDefault('editor.page.gap')
    expect(settings.layoutValue('editor.page.gap')).toBe(28)
    await settle()
    expect(shell.callsOf('share_setting').map((call) => (call.args as { key: string }).key)).toContain('defaults.settings')
  })
})

function getPathOf(record: unknown, key: string): unknown {
  return (record as Record<string, unknown>)[key]
}

describe('values a page hands the store', () => {
  it.each([
    ['an editor value out of range', (s: Store) => s.setLayout('editor.page.gap', 400), { editor: {} }],
    ['an editor word that is not offered', (s: Store) => s.setLayout('editor.page.separator', 'wavy'), { editor: {} }],
    ['a zoom percentage', (s: Store) => s.setLayout('editor.page.zoom', 150), { editor: { page: { zoom: 150 } } }],
    ['a zoom word', (s: Store) => s.setLayout('editor.page.zoom', 'width'), { editor: { page: { zoom: 'width' } } }],
    ['a default text size out of range', (s: Store) => s.setDocumentDefault('text.font.size', 30), { defaults: {} }],
    ['a default size rounded to its step', (s: Store) => s.setDocumentDefault('text.font.size', 12.3), { defaults: { text: { font: { size: 12.5 } } } }],
    ['a default page margin that is no number', (s: Store) => s.setDocumentDefault('page.margin.top', 'wide'), { defaults: {} }],
    ['a custom paper beyond the limits', (s: Store) => s.setPaper({ format: 'custom', width: 5000.4, height: 100 }), { own: { page: { size: '1440x144' } } }],
    ['a custom paper of a listed size', (s: Store) => s.setPaper({ format: 'custom', width: 612, height: 792 }), { own: { page: { size: 'letter' } } }],
  ])('%s', async (_name, change, expected) => {
    const { settings } = await windowWith('<!-- scrivelle v1 -->\nText')
    change(settings)
    if ('editor' in expected) expect(settings.editorOwn).toEqual(expected.editor)
    if ('defaults' in expected) expect(settings.userDefaults).toEqual(expected.defaults)
    if ('own' in expected) expect(settings.ownSettings).toEqual(expected.own)
  })
})

type Store = Awaited<ReturnType<typeof windowWith>>['settings']

it('keeps the Markdown view to its own style values', async () => {
  const { settings } = await windowWith('Text')
  settings.setStyle('markdown', 'margin.top', 1)
  settings.setStyle('markdown', 'font.size', 9)
  settings.setStyle('markdown', 'highlight', 'yes')
  expect(settings.markdownStyle).toEqual({})
  settings.setStyle('markdown', 'highlight', false)
  settings.setStyle('markdown', 'line.height', 1.8)
  expect(settings.markdownStyle).toEqual({ highlight: false, line: { height: 1.8 } })
})
