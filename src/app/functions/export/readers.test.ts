/**
 * The word-processor writers checked by third-party readers: xmllint on every XML part,
 * LibreOffice converting to PDF (one run for all files), pdftotext and pandoc.
 */
import { execFileSync } from 'node:child_process'
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { strFromU8, unzipSync } from 'fflate'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { toBlocks } from '@/app/functions/blocks'
import { type Picture } from '@/app/functions/pictures'
import { pngOf } from '@/app/functions/pictures/png'
import { resolve } from '@/config/document/schema/looks'
import { writeDocx } from './docx'
import { writeOdt } from './odt'
import { writeRtf } from './rtf'

const png = pngOf({ width: 4, height: 2, channels: 3, data: new Uint8Array(24).fill(200) })
const pictures = new Map<string, Picture | null>([['pic.png', { kind: 'png', type: 'image/png', extension: 'png', bytes: png, width: 120, height: 60 }]])

const markdown = [
  '<!-- scrivelle v1',
  'page:{ header:{ content:"| {{title}} | | {{page.number}} / {{page.count}} |\\n| :--- | :---: | ---: |" } footer:{ content:"| Footer words |\\n| --- |" } }',
  '-->',
  '# First heading',
  '',
  'A paragraph with **bold**, *italic*, `code` and [a link](https://example.org/search?a=1&b=2).',
  '',
  '## Second heading',
  '',
  '9. nine',
  '10. ten',
  '    - nested bullet',
  '',
  '- [x] done task',
  '',
  '> Quoted words',
  '',
  '```',
  'code words',
  '```',
  '',
  '| Cell one | Cell two |',
  '| --- | --- |',
  '| Cell three | Cell four |',
  '',
  '![Picture words](pic.png "Caption words")',
  '',
  '<!-- caption:{ font:{ family:"DejaVu Serif" } } -->',
  '![Own](pic.png "Own caption words")',
  '',
  '<!-- wrap:text align:left -->',
  '![Side](pic.png "Side caption")',
  '',
  'Closing paragraph words.',
].join('\n')

const words = ['First heading', 'bold', 'italic', 'a link', 'Second heading', 'nine', 'nested bullet', 'done task', 'Quoted words', 'code words', 'Cell one', 'Cell four', 'Caption words', 'Own caption words', 'Closing paragraph words', 'Footer words']

// Looks whose page breaks fall before the table or before every block.
const breakingLooks: Record<string, unknown> = {
  table: { table: { break: { before: 'page' } } },
  text: { text: { break: { before: 'page' } }, table: { break: { before: 'page' } } },
}

let folder = ''
// In the temporary folder, where unrtf also leaves the pictures it finds.
const run = (program: string, args: string[]) => execFileSync(program, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'], cwd: folder })

function xmlParts(bytes: Uint8Array): [string, string][] {
  return Object.entries(unzipSync(bytes))
    .filter(([name]) => /\.(xml|rels)$/.test(name))
    .map(([name, data]) => [name, strFromU8(data)])
}

beforeAll(() => {
  folder = mkdtempSync(join(tmpdir(), 'writers-'))
  const model = toBlocks(markdown, { images: true })
  writeFileSync(join(folder, 'sample.docx'), writeDocx(model, 'Sample', markdown, { pictures }))
  writeFileSync(join(folder, 'sample-odt.odt'), writeOdt(model, 'Sample', markdown, { pictures }))
  const rtfText = markdown + '\n\nA [brace link](https://example.org/a}b) here.'
  writeFileSync(join(folder, 'sample-rtf.rtf'), writeRtf(toBlocks(rtfText, { images: true }), 'Sample', rtfText, { pictures }))
  const breaking = '# Heading words\n\n| Table words |\n| --- |\n| Cell words |\n\nParagraph words'
  for (const [name, settings] of Object.entries(breakingLooks)) {
    writeFileSync(join(folder, `breaks-${name}.docx`), writeDocx(toBlocks(breaking), 'Breaks', breaking, { styles: resolve(settings) }))
    writeFileSync(join(folder, `breaks-${name}-rtf.rtf`), writeRtf(toBlocks(breaking), 'Breaks', breaking, { styles: resolve(settings) }))
  }
  const blocks = '# Heading words\n\nParagraph words\n\n> Quote words\n>\n> More quote words\n\n```\nCode words\n```'
  const blockLooks = resolve({ quote: { break: { before: 'page' } }, code: { block: { break: { before: 'page' } } } })
  writeFileSync(join(folder, 'blocks.docx'), writeDocx(toBlocks(blocks), 'Blocks', blocks, { styles: blockLooks }))
  writeFileSync(join(folder, 'blocks-odt.odt'), writeOdt(toBlocks(blocks), 'Blocks', blocks, { styles: blockLooks }))
  // Breaking text: the code and the quote stay on the page of the paragraph before them.
  const textLooks = resolve({ text: { break: { before: 'page' } } })
  writeFileSync(join(folder, 'text-rtf.rtf'), writeRtf(toBlocks(`${blocks}\n\n- Item one\n- Item two`), 'Text', blocks, { styles: textLooks }))
  const files = ['blocks.docx', 'blocks-odt.odt', 'text-rtf.rtf', 'sample.docx', 'sample-odt.odt', 'sample-rtf.rtf', ...Object.keys(breakingLooks).flatMap((name) => [`breaks-${name}.docx`, `breaks-${name}-rtf.rtf`])].map((name) => join(folder, name))
  const profile = `-env:UserInstallation=file://${join(folder, 'profile')}`
  run('soffice', [profile, '--headless', '--convert-to', 'pdf', '--outdir', join(folder, 'pdf'), ...files])
  run('soffice', [profile, '--headless', '--convert-to', 'txt:Text', '--outdir', join(folder, 'txt'), join(folder, 'sample-rtf.rtf')])
}, 120_000)

afterAll(() => {
  if (folder) rmSync(folder, { recursive: true, force: true })
})

function wellFormed(file: string): void {
  for (const [name, text] of xmlParts(readFileSync(join(folder, file)))) {
    const path = join(folder, 'part.xml')
    writeFileSync(path, text)
    expect(() => run('xmllint', ['--noout', path]), name).not.toThrow()
  }
}

function allTextOnA4(pdfName: string): void {
  const pdf = join(folder, 'pdf', pdfName)
  expect(run('pdfinfo', [pdf])).toMatch(/Page size:\s+59[45]\.\d+ x 84[12]\.\d+ pts \(A4\)/)
  const text = run('pdftotext', [pdf, '-']).replace(/\s+/g, ' ')
  for (const word of words) expect(text).toContain(word)
}

describe('the look of a picture’s own caption', () => {
  // Nothing else in the sample is set in that face.
  it.each(['sample.pdf', 'sample-odt.pdf', 'sample-rtf.pdf'])('reaches LibreOffice in %s', (name) => {
    expect(run('pdffonts', [join(folder, 'pdf', name)])).toContain('DejaVuSerif')
  })
})

describe.each(['', '-rtf'])('page breaks in LibreOffice (DOCX%s)', (kind) => {
  const pages = (name: string) => run('pdftotext', [join(folder, 'pdf', `breaks-${name}${kind}.pdf`), '-']).replace(/\f$/, '').split('\f').map((page) => page.replace(/\s+/g, ' ').trim())

  it('starts a table that breaks before pages on the next page, whole and without a blank page', () => {
    expect(pages('table')).toEqual(['Heading words', 'Table words Cell words Paragraph words'])
  })

  it('breaks before a table and the blocks around it, but not inside the table, when the text breaks', () => {
    expect(pages('text')).toEqual(['Heading words', 'Table words Cell words', 'Paragraph words'])
  })
})

describe.each(['', '-odt'])('quote and code page breaks in LibreOffice (DOCX%s)', (kind) => {
  it('start a quote and a code block on pages of their own, the quote whole on one', () => {
    const pages = run('pdftotext', [join(folder, 'pdf', `blocks${kind}.pdf`), '-']).replace(/\f$/, '').split('\f').map((page) => page.replace(/\s+/g, ' ').trim())
    expect(pages).toEqual(['Heading words Paragraph words', 'Quote words More quote words', 'Code words'])
  })
})

describe('RTF page breaks of breaking text in LibreOffice', () => {
  it('break before the text’s paragraphs only, not before every quote paragraph, code block and list item', () => {
    const pages = run('pdftotext', [join(folder, 'pdf', 'text-rtf.pdf'), '-']).replace(/\f$/, '').split('\f').map((page) => page.replace(/\s+/g, ' ').trim())
    expect(pages).toEqual(['Heading words', 'Paragraph words Quote words More quote words Code words • Item one • Item two'])
  })
})

describe('DOCX read by others', () => {
  it('has well-formed XML in every part', () => wellFormed('sample.docx'))

  it('converts in LibreOffice to A4 with all the text', () => allTextOnA4('sample.pdf'))

  it('reads in pandoc with its headings, a list from 9 and the link intact', () => {
    const native = run('pandoc', ['-f', 'docx', '-t', 'native', join(folder, 'sample.docx')])
    expect(native).toMatch(/Header\s+1[\s\S]*?Str "First"/)
    expect(native).toMatch(/Header\s+2[\s\S]*?Str "Second"/)
    expect(native).toMatch(/OrderedList\s+\(\s*9\s*,\s*Decimal/)
    expect(native).toContain('"https://example.org/search?a=1&b=2"')
  })
})

describe('ODT read by others', () => {
  it('lists the mimetype first and stored in unzip', () => {
    const listing = run('unzip', ['-v', join(folder, 'sample-odt.odt')]).split('\n')
    const first = listing.find((line) => /^\s*\d+\s+\w/.test(line)) ?? ''
    expect(first).toMatch(/^\s*39\s+Stored\s+39\s.*\smimetype$/)
    expect(run('unzip', ['-p', join(folder, 'sample-odt.odt'), 'mimetype'])).toBe('application/vnd.oasis.opendocument.text')
  })

  it('has well-formed XML in every part', () => wellFormed('sample-odt.odt'))

  it('converts in LibreOffice to 595 × 842 with all the text', () => allTextOnA4('sample-odt.pdf'))

  it('draws its code in a fixed-pitch face in LibreOffice even where the code font is not installed', () => {
    expect(run('pdffonts', [join(folder, 'pdf', 'sample-odt.pdf')])).toMatch(/Mono|SourceCode/)
  })

  it('reads in pandoc', () => {
    const text = run('pandoc', ['-f', 'odt', '-t', 'plain', join(folder, 'sample-odt.odt')]).replace(/\s+/g, ' ')
    for (const word of ['First heading', 'Second heading', 'nested bullet', 'Closing paragraph words']) expect(text).toContain(word)
  })
})

describe('RTF read by others', () => {
  // RTF carries no running rows.
  const bodyWords = words.filter((word) => word !== 'Footer words')
  const flat = (text: string) => text.replace(/\s+/g, ' ')

  it('keeps all the text in LibreOffice', () => {
    const text = flat(readFileSync(join(folder, 'txt', 'sample-rtf.txt'), 'utf8'))
    for (const word of [...bodyWords, 'brace link']) expect(text).toContain(word)
  })

  it('keeps all the text and the address holding a brace in unrtf', () => {
    // unrtf shows a link by its address instead of its text.
    const text = flat(run('unrtf', ['--text', join(folder, 'sample-rtf.rtf')]))
    for (const word of bodyWords.filter((word) => word !== 'a link')) expect(text).toContain(word)
    expect(text).toContain('https://example.org/a%7Db')
  })

  it('keeps all the text and the address holding a brace in pandoc', () => {
    const native = run('pandoc', ['-f', 'rtf', '-t', 'native', join(folder, 'sample-rtf.rtf')])
    const text = flat(run('pandoc', ['-f', 'rtf', '-t', 'plain', join(folder, 'sample-rtf.rtf')]))
    for (const word of [...bodyWords, 'brace link']) expect(text).toContain(word)
    expect(native).toContain('"https://example.org/a%7Db"')
    expect(native).toContain('"https://example.org/search?a=1&b=2"')
  })
})
