import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { unzipSync } from 'fflate'
import { createAppHost } from '@/host/app-host'
import { createFakeShell, type RecordedCall } from '@/host/testing/fake-host'
import { toBlocks } from '@/app/functions/blocks'
import { writeText, writerLoaders } from '@/app/functions/export'
import { allFormats } from '@/app/functions/formats'
import { setWordsLanguage } from '@/app/functions/words'
import { factoryPaper } from '@/config/document/schema'
import { resolve } from '@/config/document/schema/looks'
import type { FontFiles } from '@/app/functions/fonts'
import { pngOf } from '@/app/functions/pictures/png'
import { DocumentExporting } from './exporting'
import { DocumentSaving } from './saving'

const files = { files: { normal: new Uint8Array(), bold: new Uint8Array(), italics: new Uint8Array(), bolditalics: new Uint8Array() }, has: () => true, lineFactor: 1.2, ascent: 0.9 } as FontFiles

/** A window's export handling over a fake shell, its document /docs/Notes.md holding `text`. */
function setUp(text: string, settings: Record<string, unknown> = {}) {
  const shell = createFakeShell()
  const host = createAppHost(shell)
  let clock = 1000
  shell.answer('write_file', () => ++clock)
  shell.answer('write_bytes', () => ++clock)
  shell.answer('free_name', ({ args }: RecordedCall) => args?.stem)
  shell.answer('font_file', () => new Uint8Array([1]))
  shell.answerDialog('message', 'ok')
  const saving = new DocumentSaving({ host, getText: () => text, getFormats: () => allFormats(false) })
  saving.load({ path: '/docs/Notes.md', name: 'Notes.md', text, modified: 1000 })
  const fontFilesFor = vi.fn(async (family: string) => {
    if (family === 'Missing') throw new Error('The font “Missing” was not found.')
    if (family !== 'Inter' && family !== 'Source Code Pro') await host.fontFile(family, 400, false)
    return files
  })
  const exporting = new DocumentExporting({
    host,
    saving,
    getTitle: () => 'Notes',
    getText: () => text,
    getFileText: () => text,
    getLook: () => ({ styles: resolve(settings) }),
    getPage: () => ({ margin: { top: 48, bottom: 48, left: 64, right: 64 } }),
    getPaper: () => factoryPaper,
    getImageThemes: () => null,
    getFormats: () => allFormats(false),
    getCopyNaming: () => ({ date: false, format: '*' }),
    fontFilesFor,
  })
  const written = () => [...shell.callsOf('write_bytes'), ...shell.callsOf('write_file')]
  const messages = () => shell.dialogCalls.filter((call) => call.dialog === 'message').map((call) => `${call.options.title}|${call.text}`)
  return { shell, host, saving, exporting, fontFilesFor, written, messages }
}

const builtIn = { text: { font: { family: 'Inter' } } }

// The node environment's own typed arrays, which the host's writes tell apart from a bundle; storage is a map.
const stored = new Map<string, string>()
const localStorage = {
  getItem: (key: string) => stored.get(key) ?? null,
  setItem: (key: string, value: string) => void stored.set(key, value),
  clear: () => stored.clear(),
}
vi.stubGlobal('localStorage', localStorage)

beforeEach(() => {
  setWordsLanguage('en')
  localStorage.clear()
})

describe('export options', () => {
  it('names every role and inline face; default fonts never ask the host for a font file', async () => {
    const { exporting, shell, fontFilesFor } = setUp('| a | b |\n|---|---|\n| 1 | 2 |', builtIn)
    const options = await exporting.options('pdf')
    expect(options.fontNames).toMatchObject({ text: 'Inter', 'heading.1': 'Inter', 'code.block': 'Source Code Pro', 'code.inline': 'Source Code Pro' })
    expect(Object.keys(options.fontNames!).some((key) => key.startsWith('own '))).toBe(false)
    expect(Object.keys(options.fonts!)).toContain('text')
    expect(fontFilesFor).toHaveBeenCalledWith('Inter', 700, 700)
    expect(fontFilesFor).toHaveBeenCalledWith('Inter', 400, 700)
    expect(shell.callsOf('font_file')).toHaveLength(0)
  })

  it('loads installed families and own faces from the host, and tells each problem once', async () => {
    const text = '<!-- font:{ family:Missing } -->\nOwn.\n\n<!-- font:{ family:Georgia } -->\nOther.'
    const { exporting, shell } = setUp(text, { text: { font: { family: 'Missing' } }, heading: { font: { family: 'Georgia' } } })
    const onFallback = vi.fn()
    const options = await exporting.options('pdf', { onFallback })
    expect(options.fontNames).toMatchObject({ text: 'Missing', 'heading.1': 'Georgia', 'own text 400 Georgia': 'Georgia' })
    expect(options.fonts!.text).toBeUndefined()
    expect(options.fonts!['heading.1']).toBe(files)
    expect(shell.callsOf('font_file').length).toBeGreaterThan(0)
    expect(onFallback).toHaveBeenCalledExactlyOnceWith('The font “Missing” was not found.')
  })

  it('gives the other formats no font files', async () => {
    const { exporting, fontFilesFor } = setUp('x', { text: { font: { family: 'Georgia' } } })
    const options = await exporting.options('html')
    expect(options.fonts).toBeUndefined()
    expect(options.fontNames!.text).toBe('Georgia')
    expect(fontFilesFor).not.toHaveBeenCalled()
  })
})

describe('convert', () => {
  const pdf = writerLoaders.pdf
  afterEach(() => void (writerLoaders.pdf = pdf))

  it('tells a font fallback once per shown document, and again after another is shown', async () => {
    const writer = vi.fn((..._args: unknown[]) => new Uint8Array([37]))
    writerLoaders.pdf = async () => writer
    const { exporting, saving, messages } = setUp('x', { text: { font: { family: 'Missing' } } })
    for (let time = 0; time < 2; time++) expect(await exporting.convert('x', 'pdf', 'Notes.pdf', null, saving.images)).toEqual(new Uint8Array([37]))
    await vi.waitFor(() => expect(messages()).toEqual(['“Notes” uses the bundled fonts.|The font “Missing” was not found.']))
    exporting.opened()
    await exporting.convert('x', 'pdf', 'Notes.pdf', null, saving.images)
    await vi.waitFor(() => expect(messages()).toHaveLength(2))
    expect(writer.mock.calls[0][3]).toMatchObject({ fontNames: { text: 'Missing' }, file: 'Notes' })
  })

  it('tells nothing when only the default faces cannot be loaded: the writer\'s built-in ones stand in', async () => {
    writerLoaders.pdf = async () => () => new Uint8Array([37])
    const { exporting, saving, messages, fontFilesFor } = setUp('`code` and text')
    fontFilesFor.mockRejectedValue(new Error('The font SourceCodePro-Regular could not be loaded.'))
    expect(await exporting.convert('`code` and text', 'pdf', 'Notes.pdf', null, saving.images)).toEqual(new Uint8Array([37]))
    await new Promise((resolve) => setTimeout(resolve, 0))
    expect(messages()).toEqual([])
  })

  it('writes a foreign format with the document properties renewed for it', async () => {
    const { exporting, saving } = setUp('x')
    const html = new TextDecoder().decode((await exporting.convert('x', 'html', 'Notes.html', { head: '<title>Kept</title>' }, saving.images)) as Uint8Array)
    expect(html).toContain('<title>Kept</title>')
  })
})

describe('Save a Copy', () => {
  const text = '# Notes\n\n- [ ] task\n\n![cat](pictures/cat.png)'

  it('writes the plain-text export for "txt", not the Markdown', async () => {
    const { exporting, shell, written } = setUp(text)
    shell.answerDialog('save', '/elsewhere/Notes.txt')
    await exporting.saveCopy('txt')
    const [call] = written()
    expect(call.headers?.path).toBe(encodeURIComponent('/elsewhere/Notes.txt'))
    expect(new TextDecoder().decode(call.body)).toBe(writeText(toBlocks(text)))
    expect(localStorage.getItem('copy.extension')).toBe('"txt"')
  })

  it('writes a Markdown copy into the same folder once, and one elsewhere again with its links moved', async () => {
    const same = setUp(text)
    same.shell.answerDialog('save', '/docs/Copy.md')
    await same.exporting.saveCopy('md')
    expect(same.written()).toHaveLength(1)

    const other = setUp(text)
    other.shell.answerDialog('save', '/docs/sub/Copy.md')
    await other.exporting.saveCopy('md')
    const [first, second] = other.written()
    expect(new TextDecoder().decode(first.body)).toBe(text)
    expect(second.args).toMatchObject({ path: '/docs/sub/Copy.md', expected: 1001 })
    expect(second.args?.text).toContain('![cat](../pictures/cat.png)')
  })

  it('puts the pictures a TextBundle keeps beside a Markdown copy, never over another document’s picture', async () => {
    const text = '![](assets/a.png) ![](assets/b.png)\n'
    const { exporting, shell, written, saving } = setUp(text)
    const a = new Uint8Array([1, 2, 3])
    const b = new Uint8Array([4, 5, 6])
    saving.load({ path: '/docs/Book.textbundle', name: 'Book.textbundle', text, modified: 1000, format: 'textbundle', images: [['assets/a.png', a], ['assets/b.png', b]] })
    // The copy's folder already holds another document's b.png.
    shell.answer('assets_beside', () => ['assets/b.png'])
    shell.answer('read_bytes', () => new Uint8Array([9, 9, 0, 0, 0, 0, 0, 0, 0, 0]))
    shell.answerDialog('save', '/elsewhere/Book.md')
    await exporting.saveCopy('md')
    const pictures = shell.callsOf('write_bytes').filter((call) => decodeURIComponent(call.headers!.path).includes('/assets/'))
    expect(pictures.map((call) => [decodeURIComponent(call.headers!.path), [...call.body!]])).toEqual([
      ['/elsewhere/assets/a.png', [1, 2, 3]],
      ['/elsewhere/assets/b 2.png', [4, 5, 6]],
    ])
    expect(written().at(-1)?.args).toMatchObject({ path: '/elsewhere/Book.md', text: '![](assets/a.png) ![](<assets/b 2.png>)\n' })
    // The document itself keeps its pictures and links.
    expect([...saving.images.images.keys()]).toEqual(['assets/a.png', 'assets/b.png'])
    expect(saving.path).toBe('/docs/Book.textbundle')
  })

  it('takes the pictures linked by path into a TextPack copy, and leaves the document\'s links alone', async () => {
    const { exporting, shell, written, saving } = setUp(text)
    const picture = pngOf({ width: 1, height: 1, channels: 4, data: new Uint8Array(4) })
    shell.answer('read_bytes', ({ args }: RecordedCall) => {
      if (args?.path !== '/docs/pictures/cat.png') throw { kind: 'io', message: 'missing' }
      return new Uint8Array([...picture, 0, 0, 0, 0, 0, 0, 0, 0])
    })
    shell.answerDialog('save', '/elsewhere/Notes.textpack')
    await exporting.saveCopy('textpack')
    const entries = unzipSync(written()[0].body!)
    expect(new TextDecoder().decode(entries['Notes.textbundle/text.md'])).toContain('![cat](assets/cat.png)')
    expect(entries['Notes.textbundle/assets/cat.png']).toEqual(picture)
    expect(saving.images.size).toBe(0)
  })

  it('says why a copy failed and leaves the document as it was', async () => {
    const { exporting, shell, saving, messages } = setUp(text)
    shell.answerDialog('save', '/docs/Copy.html')
    shell.fail('write_bytes', { kind: 'io', message: 'The disk is full.' })
    await exporting.saveCopy('html')
    expect(messages()).toEqual(['A copy of “Notes.md” could not be saved.|The disk is full.'])
    expect(saving.path).toBe('/docs/Notes.md')
  })

  it('offers the extension of the last copy, and nothing is written when the dialog is cancelled', async () => {
    const { exporting, shell, written } = setUp(text)
    localStorage.setItem('copy.extension', '"html"')
    shell.answerDialog('save', null)
    await exporting.saveCopy()
    const dialog = shell.dialogCalls.find((call) => call.dialog === 'save')!
    expect(dialog.options.defaultPath).toBe('/docs/Notes.html')
    expect(written()).toHaveLength(0)
  })
})
