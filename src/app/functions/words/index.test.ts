import { readdirSync, readFileSync } from 'node:fs'
import { join } from 'node:path'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { readTables, wordTableModule } from '@/config/locales/tables'
import {
  andList,
  buildInfo,
  englishWords,
  fillPlaceholders,
  hasWords,
  joinList,
  languageName,
  languages,
  localeTables,
  lookupWords,
  lostFeaturesText,
  matchLanguage,
  menuLabel,
  platformOf,
  resolveLanguage,
  say,
  setSystemLanguages,
  setWordsLanguage,
  currentLanguage,
  titleWithShortcut,
  withoutAccessKey,
  withTranslatedName,
  type WordNode,
} from './index'

const root = join(__dirname, '../../../..')

/** Every leaf of a table as dotted path → text. */
function leaves(node: WordNode, prefix = ''): Map<string, string> {
  const found = new Map<string, string>()
  for (const [key, value] of Object.entries(node)) {
    const path = prefix ? `${prefix}.${key}` : key
    if (typeof value === 'string') found.set(path, value)
    else for (const [p, t] of leaves(value, path)) found.set(p, t)
  }
  return found
}

function placeholders(text: string): string[] {
  return [...text.matchAll(/\{([\p{L}\p{N}_]+)\}/gu)].map((m) => m[1]).sort()
}

function sourceFiles(dir: string, keep: (name: string) => boolean): string[] {
  const files: string[] = []
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    const path = join(dir, entry.name)
    if (entry.isDirectory()) files.push(...sourceFiles(path, keep))
    else if (keep(entry.name)) files.push(path)
  }
  return files
}

afterEach(() => {
  setWordsLanguage('en')
  setSystemLanguages([])
})

describe('word tables', () => {
  const english = leaves(localeTables.en)
  const englishOnly = new Set(['app.appearance.language.auto'])

  it('are German, English and Japanese, English first', () => {
    expect(languages).toEqual(['en', 'de', 'ja'])
    expect(languages.map(languageName)).toEqual(['English', 'Deutsch', '日本語'])
  })

  it.each(['de', 'ja'])('%s holds the keys of English and the same placeholders in each text', (code) => {
    const other = leaves(localeTables[code])
    const missing = [...english.keys()].filter((k) => !other.has(k) && !englishOnly.has(k))
    const extra = [...other.keys()].filter((k) => !english.has(k))
    expect({ missing, extra }).toEqual({ missing: [], extra: [] })
    for (const key of englishOnly) expect(other.has(key), key).toBe(false)
    const differing = [...other].filter(([k, t]) => placeholders(t).join() !== placeholders(english.get(k)!).join())
    expect(differing).toEqual([])
  })

  it('keep every node name under its own key, never as a node of its own', () => {
    for (const [code, table] of Object.entries(localeTables)) {
      const bad = [...leaves(table).keys()].filter((path) => path.split('.').slice(0, -1).includes(''))
      expect(bad, code).toEqual([])
    }
  })

  it('hold every key that the code looks up', () => {
    const keys = new Set<string>()
    const scripts = sourceFiles(join(root, 'src'), (n) => /\.(ts|vue)$/.test(n) && !/\.test\.ts$/.test(n))
    for (const file of scripts) {
      const text = readFileSync(file, 'utf8')
      for (const m of text.matchAll(/\bsay\(\s*(['"])([\w.]+)\1/g)) keys.add(m[2])
      for (const m of text.matchAll(/\bmenuLabel\(\s*(['"])([\w.]+)\1/g)) keys.add(`menu.${m[2]}`)
      // Keys chosen before the lookup (`say(cond ? 'a' : 'b')`, a key kept in a variable) are
      // found by their families, whose names nothing else in the code uses.
      for (const m of text.matchAll(/(['"`])((?:messages|panels|formats|tableMenu|outline)\.[\w.]+)\1/g)) keys.add(m[2])
    }
    const host = sourceFiles(join(root, 'native/src'), (n) => /\.(cpp|h)$/.test(n))
    for (const file of host) {
      const text = readFileSync(file, 'utf8')
      for (const m of text.matchAll(/\btranslate_key\(\s*"([\w.]+)"/g)) keys.add(m[1])
      for (const m of text.matchAll(/"((?:menu|messages|panels)\.[\w.]+)"/g)) keys.add(m[1])
    }
    const absent = [...keys].filter((key) => englishWords(`ui.${key}`) === undefined)
    expect(absent).toEqual([])
  })

  it('name the file that does not parse', () => {
    expect(() => readTables({ '/x/fr.json5': '{ a: ' })).toThrow(/fr\.json5/)
    expect(() => readTables({ '/x/fr.json5': '[1]' })).toThrow(/fr\.json5/)
    expect(Object.keys(readTables({ '/x/fr.json5': "{ language: 'Français', }" }))).toEqual(['fr'])
  })

  it('reach the page as plain JSON: the whole table, or with ?language its own name', () => {
    const text = "{ // a comment\n  language: 'Français', ui: { '': 'x', a: 'it\\'s', }, }"
    const evaluate = (module: string) => JSON.parse(/^export default JSON\.parse\((.*)\)\n$/.exec(module)![1]) as string
    expect(JSON.parse(evaluate(wordTableModule('/x/fr.json5', text, '')))).toEqual({ language: 'Français', ui: { '': 'x', a: "it's" } })
    expect(JSON.parse(evaluate(wordTableModule('/x/fr.json5', text, 'language')))).toBe('Français')
    expect(() => wordTableModule('/x/fr.json5', '{ a: ', '')).toThrow(/fr\.json5/)
  })

  it('load a language when it is chosen; the last choice wins over a load still under way', async () => {
    vi.resetModules()
    const fresh = await import('@/config/locales/words')
    expect(Object.keys(fresh.localeTables)).toEqual(['en'])
    fresh.setWordsLanguage('de')
    expect(fresh.currentLanguage()).toBe('en')
    await vi.waitFor(() => expect(fresh.currentLanguage()).toBe('de'))
    expect(fresh.say('menu.quit')).toBe('Scrivelle beenden')
    fresh.setWordsLanguage('ja')
    fresh.setWordsLanguage('en')
    expect(await fresh.loadLanguage('ja')).toBe(true)
    expect(fresh.currentLanguage()).toBe('en')
    expect(await fresh.loadLanguage('fr')).toBe(false)
  })
})

describe('say', () => {
  it.each([
    ['en', 'menu.quit', {}, 'Quit Scrivelle'],
    ['de', 'menu.quit', {}, 'Scrivelle beenden'],
    ['ja', 'menu.quit', {}, 'Scrivelleを終了'],
    ['de', 'panels.documents', {}, 'Dokumente'],
    ['ja', 'panels.documents', {}, '書類'],
    // A node gives its own name; its members give their own words.
    ['en', 'outline', {}, 'Outline'],
    ['en', 'toolbar.task', {}, 'Task'],
    ['en', 'toolbar.task.title', {}, 'Task List'],
    ['ja', 'toolbar.task', {}, 'タスク'],
    // Zero is a value, not a missing parameter.
    ['en', 'find.of', { current: 0, count: 12 }, '0 of 12'],
    // A placeholder without a value stays, braces included; {app} is always filled.
    ['en', 'messages.problems.fontPdf', { family: 'Inter' }, 'The font “Inter” cannot be put in a PDF: {problem}'],
    ['en', 'menu.about', {}, '&About Scrivelle'],
    ['en', 'menu.about', { app: 'Other' }, '&About Other'],
    // Inserted values are not filled again.
    ['en', 'messages.save.title', { name: '{app}' }, 'Do you want to save the changes made to “{app}”?'],
    ['en', 'messages.save.title', { name: null }, 'Do you want to save the changes made to “{name}”?'],
    // Unknown keys come back as they were given, unfilled.
    ['de', 'no.such.key', { app: 'x' }, 'no.such.key'],
    ['en', 'menu', {}, 'menu'],
    ['en', '', {}, ''],
  ] as const)('%s %s %o → %s', (language, key, params, expected) => {
    setWordsLanguage(language)
    expect(say(key, params)).toBe(expected)
  })

  it('follows the current language and falls back to English per path', () => {
    setWordsLanguage('de')
    expect(currentLanguage()).toBe('de')
    expect(lookupWords('app.appearance.language')).toEqual({ '': 'Sprache' })
    expect(lookupWords('app.appearance.language.auto')).toBe('Auto')
    expect(hasWords('tableMenu.variable')).toBe(true)
    expect(hasWords('tableMenu.nothing')).toBe(false)
    expect(englishWords('ui.menu.quit')).toBe('Quit {app}')
  })
})

describe('languages', () => {
  it.each([
    [['fr-FR', 'de-CH'], 'de'],
    [['ja_JP'], 'ja'],
    [['EN-GB'], 'en'],
    [['DE'], 'de'],
    [['pt-BR'], 'en'],
    [[], 'en'],
    [['', 'x-y', 'ja'], 'ja'],
  ])('%j matches %s', (tags, expected) => {
    expect(matchLanguage(tags)).toBe(expected)
  })

  it('resolves the setting: "auto" follows the system, a code stands for itself', () => {
    expect(resolveLanguage('auto')).toBe('en')
    setSystemLanguages(['fr-FR', 'ja-JP'])
    expect(resolveLanguage('auto')).toBe('ja')
    expect(resolveLanguage('de')).toBe('de')
    expect(resolveLanguage('xx')).toBe('en')
    setSystemLanguages(null)
    expect(resolveLanguage('auto')).toBe('en')
  })

  it('sets "en" for a code without a table', () => {
    setWordsLanguage('ja')
    setWordsLanguage('fr')
    expect(currentLanguage()).toBe('en')
    setWordsLanguage('constructor')
    expect(currentLanguage()).toBe('en')
    expect(languageName('fr')).toBe('fr')
  })
})

describe('helpers', () => {
  it.each([
    ['Find and &Replace…', 'Find and Replace…'],
    ['Salt & &Pepper', 'Salt & Pepper'],
    ['ファイル(&F)', 'ファイル(F)'],
    ['&A&B', 'A&B'],
    ['Tail &', 'Tail &'],
  ])('drops the access-key mark of %s', (text, expected) => {
    expect(withoutAccessKey(text)).toBe(expected)
  })

  it('labels menu items without their access keys', () => {
    expect(menuLabel('findReplace')).toBe('Find and Replace…')
    setWordsLanguage('ja')
    expect(menuLabel('file')).toBe('ファイル(F)')
  })

  it.each([
    ['en', [], ''],
    ['en', ['a'], 'a'],
    ['en', ['a', 'b'], 'a and b'],
    ['en', ['a', 'b', 'c'], 'a, b and c'],
    ['de', ['a', 'b', 'c'], 'a, b und c'],
    ['ja', ['a', 'b', 'c'], 'a、b、c'],
  ])('%s andList %j → %s', (language, names, expected) => {
    setWordsLanguage(language)
    expect(andList(names)).toBe(expected)
  })

  it.each([
    ['{{{name}}} in the text', {}, '{{{name}}} in the text'],
    ['{{{name}}} in the text', { name: 'x' }, '{{x}} in the text'],
    ['{a}{b}', { a: '{b}', b: 'B' }, '{b}B'],
    ['{ app } {} {app', {}, '{ app } {} {app'],
    ['{n}', { n: 3 }, '3'],
  ])('fills %s with %o', (text, params, expected) => {
    expect(fillPlaceholders(text, params)).toBe(expected)
  })

  it('joins lists, names lost features and puts shortcuts into tooltips', () => {
    expect(joinList(['a', 'b'])).toBe('a, b')
    expect(lostFeaturesText(['fonts', 'images', 'running'])).toBe('fonts, images and headers and footers')
    expect(titleWithShortcut('Bold', 'Ctrl+B')).toBe('Bold (Ctrl+B)')
    expect(titleWithShortcut('Bold', null)).toBe('Bold')
    setWordsLanguage('ja')
    expect(lostFeaturesText(['fonts', 'images'])).toBe('フォント、画像')
  })

  it('gives an object a name that follows the language', () => {
    const choice = withTranslatedName({ value: 'de' }, () => say('panels.documents'))
    expect(choice.name).toBe('Documents')
    setWordsLanguage('de')
    expect(choice.name).toBe('Dokumente')
    expect(Object.keys(choice)).toEqual(['value', 'name'])
  })

  it('describes the build and the platform', () => {
    expect(buildInfo.version).toMatch(/^\d+\.\d+\.\d+$/)
    expect(buildInfo.made).toMatch(/^\d{6}-\d{6}$/)
    expect(buildInfo.commit).toMatch(/^[0-9a-f]*$/)
    expect(platformOf('Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)')).toBe('macos')
    expect(platformOf('Mozilla/5.0 (Windows NT 10.0; Win64; x64)')).toBe('windows')
    expect(platformOf('Mozilla/5.0 (X11; Linux x86_64)')).toBe('linux')
  })
})
