import { describe, expect, it } from 'vitest'
import { setWordsLanguage } from '@/app/functions/words'
import { extensionOf, formatGroups, isImportExtension, orderLost, sniffFormat } from './index'
import { importDocument, type FormatReaders } from './import'

const bytes = (text: string) => Uint8Array.from(text, (c) => c.charCodeAt(0))
const odt = 'PK\x03\x04' + '\0'.repeat(26) + 'mimetypeapplication/vnd.oasis.opendocument.text'

describe('recognising a file', () => {
  it.each([
    ['{\\rtf1\\ansi hello}', 'rtf'],
    [' '.repeat(900) + '%PDF-1.7', 'pdf'],
    [' '.repeat(1100) + '%PDF-1.7', null],
    [odt, 'odt'],
    ['PK\x03\x04 word/document.xml %PDF-', 'docx'],
    ['<html><body>hi</body></html>', null],
    ['', null],
  ])('%j is %s', (head, format) => {
    expect(sniffFormat(bytes(head))).toBe(format)
  })

  it.each([
    ['/a/b/Report.DOCX', 'docx', true],
    ['C:\\x.y\\notes', '', false],
    ['page.htm', 'htm', true],
    ['bundle.textbundle', 'textbundle', false],
    ['.hidden', 'hidden', false],
  ])('%s has the extension %j', (path, extension, isImport) => {
    expect(extensionOf(path)).toBe(extension)
    expect(isImportExtension(path)).toBe(isImport)
  })

  it('lists the save and export groups with their names', () => {
    setWordsLanguage('en')
    expect(formatGroups(true).map((group) => group.map((format) => `${format.extensions[0]}:${format.name}`))).toEqual([
      ['md:Markdown', 'textpack:TextPack', 'textbundle:TextBundle (folder)'],
      ['pdf:PDF', 'docx:Word', 'odt:OpenDocument Text', 'rtf:Rich Text', 'txt:Plain Text', 'html:HTML'],
    ])
    expect(formatGroups(false)[0].map((format) => format.extensions[0])).toEqual(['md', 'textpack'])
  })

  it('orders lost features', () => {
    expect(orderLost(new Set(['comments', 'images', 'nonsense']))).toEqual(['images', 'comments'])
  })
})

describe('importing', () => {
  const reader = (format: string): FormatReaders => ({
    read: async () => ({ body: `<p>${format}</p>`, lost: ['comments', 'images'] }),
    htmlToMarkdown: (body) => `md of ${String(body)}`,
  })

  it.each([
    ['report.pdf', odt, 'odt'],
    ['letter.docx', '{\\rtf1 x}', 'rtf'],
    ['page.htm', '<p>no magic</p>', 'html'],
  ])('%s with those bytes imports as %s', async (name, head, format) => {
    const loaders = Object.fromEntries(['rtf', 'docx', 'odt', 'pdf', 'html'].map((f) => [f, async () => reader(f)]))
    const imported = await importDocument(bytes(head), name, loaders)
    expect([imported.format, imported.text, imported.lost, imported.isSavable]).toEqual([format, `md of <p>${format}</p>`, ['images', 'comments'], true])
  })

  it('a PDF is savable only when it carried its Markdown', async () => {
    const pdf = (markdown?: string) => ({ pdf: async () => ({ ...reader('pdf'), read: async () => ({ markdown, lost: [], paper: { width: 612, height: 792 } }) }) })
    const head = bytes('%PDF-1.7')
    expect((await importDocument(head, 'a.pdf', pdf('# Hi'))).isSavable).toBe(true)
    expect((await importDocument(head, 'a.pdf', pdf())).isSavable).toBe(false)
  })

  it.each([
    ['a format without a reader in this build', 'a.docx', 'PK\x03\x04', 'de', 'Word-Dateien können noch nicht importiert werden.'],
    ['a file of no import format', 'a.bin', '\x00\x01', 'en', 'It is not a document that Scrivelle can open.'],
  ])('%s fails clearly in the interface language', async (_, name, head, language, message) => {
    setWordsLanguage(language)
    await expect(importDocument(bytes(head), name, {})).rejects.toEqual({ kind: 'notDocument', message })
    setWordsLanguage('en')
  })
})
