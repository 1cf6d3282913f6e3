// @vitest-environment jsdom
/**
 * Every word through the writers and readers, with LibreOffice, pandoc and pdftotext as the
 * judges: our files read by them, their files read by us, files edited and saved back in
 * place, a hundred-page document, and odd or broken inputs. LibreOffice converts every file
 * of a stage in one run.
 */
import { execFileSync } from 'node:child_process'
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { basename, join } from 'node:path'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { toBlocks } from '@/app/functions/blocks'
import { exportDocument } from '@/app/functions/export'
import { writePdf } from '@/app/functions/export/pdf'
import { systemFonts } from '@/app/functions/export/pdf/system-fonts.test-support'
import { importDocument, type ImportedDocument } from './import'

const rich = readFileSync(join(__dirname, 'fixtures', 'rich.md'), 'utf8')
const family = '👨\u200d👩\u200d👧'
const signs = 'Signs & < > " \' here.'

/** A hundred pages of numbered words, with headings, lists, tables and code between them. */
const hundredPages = (() => {
  const blocks: string[] = []
  let n = 0
  const words = (count: number) => Array.from({ length: count }, () => `w${++n}`).join(' ')
  for (let section = 1; section <= 75; section++) {
    blocks.push(`## Part ${section} ${words(2)}`)
    for (let i = 0; i < 8; i++) blocks.push(words(50))
    blocks.push(`- ${words(3)}\n- ${words(3)}\n  - ${words(3)}`)
    blocks.push(`| ${words(1)} | ${words(1)} |\n| --- | --- |\n| ${words(4)} | ${words(4)} |`)
    blocks.push('```\n' + words(5) + '\n' + words(5) + '\n```')
  }
  return { text: blocks.join('\n\n') + '\n', count: n }
})()

/** Odd documents: nothing, only a settings comment, and one line of twenty thousand words. */
const odd: Record<string, string> = {
  empty: '',
  settings: '<!-- scrivelle v1\ntext:{ font:{ size:12 } }\n-->\n',
  line: Array.from({ length: 20_000 }, (_, i) => `n${i + 1}`).join(' ') + '\n',
}

/** The words of a text: letters, marks and digits, composed, with soft hyphens and emoji selectors taken out. */
function wordsOf(text: string): string[] {
  return text.normalize('NFC').replace(/[\u00ad\ufe0f]/g, '').match(/[\p{L}\p{M}\p{N}]+/gu) ?? []
}

/** The words a reader should find in Markdown: without link targets and picture sources. */
const markdownWords = (markdown: string) => wordsOf(markdown.replace(/\]\([^)]*\)/g, ']').replace(/<!--[\s\S]*?-->/g, ' '))

/** The words of `expected` that `found` lacks, counting repeats. */
function missing(expected: string[], found: string[]): string[] {
  const counts = new Map<string, number>()
  for (const word of found) counts.set(word, (counts.get(word) ?? 0) + 1)
  const lacking: string[] = []
  for (const word of expected) {
    const left = counts.get(word) ?? 0
    if (left === 0) lacking.push(word)
    else counts.set(word, left - 1)
  }
  return lacking
}

/** The text with each run of blanks, tabs and line ends as one blank; no-break spaces stay. */
const blanks = (text: string) => text.replace(/^\ufeff/, '').replace(/[ \t\r\n\f]+/g, ' ')

let folder = ''
const run = (program: string, ...args: string[]) => execFileSync(program, args, { encoding: 'utf8', cwd: folder, stdio: ['ignore', 'pipe', 'pipe'], maxBuffer: 64 << 20 })
/** LibreOffice converts the files in one run into `target` (a filter spec) inside the folder `into`. */
function office(into: string, target: string, files: string[]): void {
  if (files.length) run('soffice', `-env:UserInstallation=file://${join(folder, 'profile')}`, '--headless', '--convert-to', target, '--outdir', join(folder, into), ...files)
}
const read = (path: string) => readFileSync(join(folder, path), 'utf8')
const officeText = (name: string) => blanks(read(join('txt', name.replace(/\.\w+$/, '.txt'))))

async function pdfOf(markdown: string, title: string): Promise<Uint8Array> {
  return writePdf(toBlocks(markdown, { images: true }), title, markdown, {}, { builtInFonts: systemFonts() })
}

async function writeOurs(markdown: string, stem: string): Promise<void> {
  for (const format of ['docx', 'odt', 'rtf', 'html', 'txt']) {
    writeFileSync(join(folder, `${stem}-${format}.${format}`), (await exportDocument(markdown, format, stem, {})) as Uint8Array)
  }
  writeFileSync(join(folder, `${stem}-pdf.pdf`), await pdfOf(markdown, stem))
}

/** The files other programs make of the fixture, by the name our reader opens them under. */
const theirs = ['pandoc.docx', 'pandoc.odt', 'pandoc.rtf', 'pandoc.html', 'office.docx', 'office.odt', 'office.rtf', 'office.html', 'office.pdf']
const imported = new Map<string, ImportedDocument>()
const theirPath = (name: string) => join(folder, name.startsWith('office') ? 'office' : '', name)
/** The name of a file saved back in place, one per source: "pandoc.docx" becomes "pandoc-docx.docx". */
const savedName = (name: string) => `${name.replace('.', '-')}.${name.split('.')[1]}`
const edited = (text: string) => text.replace('Closing words.', 'Closing words, edited afterwards.')

beforeAll(async () => {
  folder = mkdtempSync(join(tmpdir(), 'every-word-'))
  writeFileSync(join(folder, 'rich.md'), rich)
  await writeOurs(rich, 'rich')
  await writeOurs(hundredPages.text, 'long')
  for (const [stem, text] of Object.entries(odd)) await writeOurs(text, stem)
  const ours = ['docx', 'odt', 'rtf', 'html'].flatMap((format) => ['rich', 'long', ...Object.keys(odd)].map((stem) => `${stem}-${format}.${format}`))

  run('pandoc', 'rich.md', '-o', 'pandoc.docx')
  run('pandoc', 'rich.md', '-o', 'pandoc.odt')
  run('pandoc', '-s', 'rich.md', '-o', 'pandoc.rtf')
  run('pandoc', '-s', 'rich.md', '--metadata', 'title=Rich', '-o', 'pandoc.html')
  writeFileSync(join(folder, 'long.md'), hundredPages.text)
  for (const format of ['docx', 'odt', 'rtf', 'html']) run('pandoc', '-s', 'long.md', '--metadata', 'title=Long', '-o', `long-pandoc.${format}`)
  office('.', 'pdf', [join(folder, 'long-pandoc.odt')])
  mkdirSync(join(folder, 'office'))
  writeFileSync(join(folder, 'office', 'office.odt'), readFileSync(join(folder, 'pandoc.odt')))
  for (const format of ['docx', 'rtf', 'html', 'pdf']) office('office', format, [join(folder, 'office', 'office.odt')])
  for (const name of theirs) {
    const document = await importDocument(new Uint8Array(readFileSync(theirPath(name))), name)
    imported.set(name, document)
    if (document.isSavable) {
      const bytes = (await exportDocument(edited(document.text), document.format, 'Edited', { properties: document.properties })) as Uint8Array
      writeFileSync(join(folder, savedName(name)), bytes)
    }
  }
  const savable = theirs.filter((name) => !name.endsWith('.pdf'))
  // The originals are read from a folder apart, under names of their own, so no two texts meet.
  mkdirSync(join(folder, 'original'))
  for (const name of savable) writeFileSync(join(folder, 'original', savedName(name)), readFileSync(theirPath(name)))
  office('txt', 'txt:Text (encoded):UTF8', [...ours, ...savable.map(savedName)].map((name) => join(folder, name)))
  office('txt-original', 'txt:Text (encoded):UTF8', savable.map((name) => join(folder, 'original', savedName(name))))
  office('docx', 'docx:MS Word 2007 XML', ['rich-odt.odt', 'rich-rtf.rtf', 'rich-html.html'].map((name) => join(folder, name)))
}, 300_000)

afterAll(() => {
  if (folder) rmSync(folder, { recursive: true, force: true })
})

describe('our files read by LibreOffice, pandoc and pdftotext', () => {
  const expected = markdownWords(rich)

  it.each(['docx', 'odt', 'rtf', 'html'])('%s: LibreOffice reads every word in order, the signs and the emoji', (format) => {
    const text = officeText(`rich-${format}.${format}`)
    expect(wordsOf(text)).toEqual(expected)
    expect(text).toContain(signs)
    expect(text).toContain(family)
    expect(text).toContain('Non\u00a0breaking\u00a0spaces')
  })

  it('txt holds every word in order with the tabs and signs', () => {
    const text = read('rich-txt.txt')
    expect(wordsOf(text)).toEqual(expected)
    expect(text).toContain('Tab\tseparated\twords.')
    expect(text).toContain(signs)
  })

  it('pdf: pdftotext reads every word in order', () => {
    const text = run('pdftotext', '-raw', '-enc', 'UTF-8', 'rich-pdf.pdf', '-')
    expect(wordsOf(text)).toEqual(expected)
    expect(blanks(text)).toContain(signs)
  })

  // pandoc reads our DOCX itself, the other formats as LibreOffice saves them in DOCX.
  it.each(['rich-docx.docx', 'docx/rich-odt.docx', 'docx/rich-rtf.docx', 'docx/rich-html.docx'])('%s keeps headings, lists and table cells', (name) => {
    const native = run('pandoc', '-f', 'docx', '-t', 'native', name).replace(/\s+/g, ' ')
    for (const level of [1, 2, 3, 4, 5, 6]) expect(native).toMatch(new RegExp(`Header ${level} `))
    expect(native).toMatch(/OrderedList \( 7 ,/)
    expect(native).toContain('Str "deeper"')
    // The cells: a bar kept, and the empty ones still there.
    expect(native).toMatch(/Str "a" , Space , Str "\|" , Space , Str "b"/)
    expect(native.match(/Cell \( "" , \[\] , \[\] \) \w+ \(RowSpan 1\) \(ColSpan 1\) \[\]/g)?.length).toBe(2)
  })
})

describe('our files read back by us', () => {
  it.each(['docx', 'odt', 'rtf', 'html'])('%s gives every word, the no-break spaces, the signs and the emoji', async (format) => {
    const { text } = await importDocument(new Uint8Array(readFileSync(join(folder, `rich-${format}.${format}`))), `rich.${format}`)
    expect(markdownWords(text)).toEqual(markdownWords(rich))
    for (const part of [signs, family, 'Non\u00a0breaking\u00a0spaces', 'Cafe\u0301', '7. seventh item', '| pipe | a \\| b |']) expect(text).toContain(part)
  })
})

describe('a hundred pages through each writer', () => {
  const expected = Array.from({ length: hundredPages.count }, (_, i) => `w${i + 1}`)
  const numbered = (text: string) => text.match(/\bw\d+\b/g) ?? []

  it.each(['docx', 'odt', 'rtf', 'html'])('%s: LibreOffice reads every word once, in order', (format) => {
    expect(numbered(officeText(`long-${format}.${format}`))).toEqual(expected)
  })

  it('txt and pdf hold every word once, in order, over a hundred pages', () => {
    expect(numbered(read('long-txt.txt'))).toEqual(expected)
    expect(numbered(run('pdftotext', '-raw', 'long-pdf.pdf', '-'))).toEqual(expected)
    expect(Number(/Pages:\s+(\d+)/.exec(run('pdfinfo', 'long-pdf.pdf'))?.[1])).toBeGreaterThanOrEqual(100)
  })

  it.each(['docx', 'odt', 'rtf', 'html', 'pdf'])('%s made by pandoc (pdf: by LibreOffice) is read by us with every word once, in order', async (format) => {
    const { text } = await importDocument(new Uint8Array(readFileSync(join(folder, `long-pandoc.${format}`))), `long.${format}`)
    expect(numbered(text)).toEqual(expected)
  })

  it('our pdf reopens from the Markdown it carries', async () => {
    for (const [name, markdown] of [['rich-pdf.pdf', rich], ['long-pdf.pdf', hundredPages.text]]) {
      const document = await importDocument(new Uint8Array(readFileSync(join(folder, name))), name)
      expect(document.text).toBe(markdown)
      expect(document.isSavable).toBe(true)
    }
  })
})

describe('files made by pandoc and LibreOffice, read by us', () => {
  const expected = markdownWords(rich)
  // A format whose notes are lost loses the note's text and its mark, in the text and before the note.
  const footnote = wordsOf('1 1 The footnote text.')
  /** The words with a note's number that stands against its word taken apart from it. */
  const apart = (text: string) => wordsOf(text.replace(/(\p{L})(\d)/gu, '$1 $2'))

  it.each(theirs)('%s: every word arrives, with the list from 7 and the table', (name) => {
    const document = imported.get(name)!
    // Word processors turn the straight quotes into curly ones; the note text goes where the format keeps notes.
    const want = document.lost.includes('footnotes') ? missing(expected, footnote) : expected
    let found = wordsOf(document.text)
    // Text read from a page: a note's number stands against its word, and the PDF library sets
    // a blank after a letter that a combining mark sits on, so neighbours are tried joined too.
    if (name.endsWith('.pdf')) found = apart(document.text).flatMap((word, i, all) => (i > 0 ? [word, all[i - 1] + word] : [word]))
    expect(missing(want, found)).toEqual([])
    expect(document.text).toMatch(/^7\. seventh item\n8\. eighth item$/m)
    // A page without tags tells headings only by their size; a heading style set in italics keeps them.
    if (!name.endsWith('.pdf')) expect(document.text).toMatch(/^## \*?Heading two\*?\n\n### Heading three\n\n#### \*?Heading four\*?\n\n##### Heading five\n\n###### Heading six$/m)
    expect(document.text).toMatch(/^\| pipe \| a \\\| b \|$/m)
    if (!name.endsWith('.pdf')) expect(document.text).toContain(family)
    if (!name.endsWith('.pdf')) expect(document.text).toContain('Non\u00a0breaking\u00a0spaces')
  })

  it.each(theirs.filter((name) => !name.endsWith('.pdf')))('%s saved back in place: LibreOffice finds the edit and every word', (name) => {
    const original = apart(read(join('txt-original', savedName(name).replace(/\.\w+$/, '.txt'))))
    const before = imported.get(name)!.lost.includes('footnotes') ? missing(original, footnote) : original
    const after = apart(officeText(savedName(name)))
    expect(officeText(savedName(name))).toContain('Closing words, edited afterwards.')
    expect(missing(before, after)).toEqual([])
  })
})

describe('odd and broken files', () => {
  const formats = ['docx', 'odt', 'rtf', 'html', 'pdf']
  const ourFile = (stem: string, format: string) => new Uint8Array(readFileSync(join(folder, `${stem}-${format}.${format}`)))

  it.each(formats)('%s of an empty document, a settings comment alone and one long line: read by others and back by us', async (format) => {
    for (const [stem, text] of Object.entries(odd)) {
      const theirText = format === 'pdf' ? run('pdftotext', '-raw', `${stem}-pdf.pdf`, '-') : officeText(`${stem}-${format}.${format}`)
      expect(wordsOf(theirText), stem).toEqual(markdownWords(text))
      const back = await importDocument(ourFile(stem, format), `${stem}.${format}`)
      // Only a PDF carries the Markdown itself; the others give the words and keep the look apart.
      expect(back.text, stem).toBe(format === 'pdf' ? text : text.replace(/<!--[\s\S]*?-->\n/, '').trim() ? text : '')
    }
  })

  it.each(formats.filter((format) => format !== 'html'))('a cut %s file, or a Markdown file under its name, is refused as not a document', async (format) => {
    const whole = ourFile('rich', format)
    // RTF, like HTML, has no end that a reader must find, so a cut RTF file opens with what it holds.
    const cut = format === 'rtf' ? [] : [whole.slice(0, 10), whole.slice(0, whole.length >> 1)]
    const broken = [...cut, new TextEncoder().encode(rich)]
    for (const bytes of broken) {
      await expect(importDocument(bytes, `broken.${format}`)).rejects.toMatchObject({ kind: 'notDocument', message: expect.stringMatching(/^It is not an? .+\.$/) })
    }
  })

  it('a file under another import format\'s name is read as what its bytes are', async () => {
    const document = await importDocument(ourFile('rich', 'docx'), 'renamed.odt')
    expect(document.format).toBe('docx')
    expect(missing(markdownWords(rich), wordsOf(document.text))).toEqual([])
  })
})
