// @vitest-environment jsdom
/**
 * PDF import on files the program writes and files made with Debian's tools (qpdf, img2pdf).
 */
import { execFileSync } from 'node:child_process'
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { beforeAll, describe, expect, it } from 'vitest'
import { toBlocks } from '@/app/functions/blocks'
import { writePdf, type PdfOptions } from '@/app/functions/export/pdf'
import { systemFonts } from '@/app/functions/export/pdf/system-fonts.test-support'
import { pictureOf } from '@/app/functions/pictures'
import { pngOf } from '@/app/functions/pictures/png'
import { importDocument } from '../import'
import { readPdf } from './index'

let folder = ''
beforeAll(() => {
  // Two levels below a folder of its own, so that what lands beside or above it is the reader's doing.
  folder = join(mkdtempSync(join(tmpdir(), 'pdf-import-')), 'documents', 'pdf')
  mkdirSync(folder, { recursive: true })
})

const run = (program: string, ...args: string[]) => execFileSync(program, args, { encoding: 'utf8' })
const bytesOf = (path: string) => new Uint8Array(readFileSync(path))

async function written(name: string, markdown: string, options: PdfOptions = {}): Promise<string> {
  const path = join(folder, `${name}.pdf`)
  writeFileSync(path, await writePdf(toBlocks(markdown, { images: true }), name, markdown, options, { builtInFonts: systemFonts() }))
  return path
}

/** The same PDF with every attachment removed. */
function withoutAttachments(path: string): string {
  const out = path.replace(/\.pdf$/, '-bare.pdf')
  const names = run('pdfdetach', '-list', path).split('\n').slice(1).map((line) => line.replace(/^\d+:\s*/, '').trim()).filter(Boolean)
  run('qpdf', path, out, ...names.map((name) => `--remove-attachment=${name}`))
  return out
}

const photo = pictureOf(pngOf({ width: 24, height: 16, channels: 3, data: new Uint8Array(24 * 16 * 3).fill(90) }))!

async function markdownOf(path: string): Promise<{ text: string; lost: string[]; isScanned: boolean; images: [string, Uint8Array][] }> {
  const imported = await importDocument(bytesOf(path), path)
  return { text: imported.text, lost: imported.lost, isScanned: imported.isScanned, images: imported.images }
}

describe('readPdf', () => {
  it('restores the program\'s own PDF from its Markdown and pictures, and reads its pages without them', async () => {
    const markdown = '# Notes\n\nA first paragraph with *words*.\n\n![A photo](assets/photo.png)\n\n- one\n- two\n'
    const path = await written('Own', markdown, { pictures: { 'assets/photo.png': photo } })
    const restored = await readPdf(bytesOf(path))
    expect(restored.markdown).toBe(markdown)
    expect(restored.images?.map(([name, bytes]) => [name, Buffer.from(bytes)])).toEqual([['assets/photo.png', Buffer.from(photo.bytes)]])
    expect([...restored.lost]).toEqual([])
    expect(restored.paper).toEqual({ width: 595.28, height: 841.89 })
    const imported = await importDocument(bytesOf(path), 'Own.pdf')
    expect(imported.isSavable).toBe(true)

    const bare = await markdownOf(withoutAttachments(path))
    expect(bare.text).toMatch(/^# Notes\n\nA first paragraph with \*?words\*?\./)
    expect(bare.text).toContain('one')
    expect(bare.images.length).toBe(1)
  })

  it('leaves out the control characters that glyphs without a character read as', async () => {
    // No built-in face draws emoji, so they are drawn as the empty glyph, which reads as U+0000.
    const bare = await markdownOf(withoutAttachments(await written('Emoji', 'A family 👨\u200d👩\u200d👧 waves.\n')))
    expect(bare.text).not.toMatch(/[\u0000-\u0008\u000b\u000c\u000e-\u001f\u007f]/)
    expect(bare.text).toMatch(/^A family\s+waves\.\n$/)
  })

  it('keeps web links of a foreign PDF and drops script links', async () => {
    const markdown = 'A [web link](https://example.com/page) and a [script](javascript:alert(1)) here.\n'
    const read = await markdownOf(withoutAttachments(await written('Links', markdown)))
    expect(read.text).toContain('[web link](https://example.com/page)')
    expect(read.text).not.toContain('javascript:')
    expect(read.text).toContain('script')
  })

  it('refuses attachment names outside the assets folder and writes nothing', async () => {
    const markdown = '![x](../../x.png) ![y](assets/y.png)\n'
    const path = await written('Escape', markdown, { pictures: { '../../x.png': photo, 'assets/y.png': photo } })
    expect(run('pdfdetach', '-list', path)).toContain('../../x.png')
    const before = readdirSync(join(folder, '..')).length
    const restored = await readPdf(bytesOf(path))
    expect(restored.markdown).toBe(markdown)
    expect(restored.images?.map(([name]) => name)).toEqual(['assets/y.png'])
    expect(readdirSync(join(folder, '..')).length).toBe(before)
    expect(existsSync(join(folder, '..', '..', 'x.png'))).toBe(false)
  })

  it('joins a paragraph across pages and drops the page-number footers', async () => {
    const long = 'These words run on and on across the full width of the line so that it fills. '.repeat(40)
    const markdown = [
      '<!-- scrivelle v1',
      'page:{ footer:{ content:"| Page {{page.number}} of {{page.count}} |\\n| :---: |" } }',
      '-->',
      '# Heading',
      '',
      `${long}end.`,
      '',
      '<!-- break:{ before:page } -->',
      'Third page.',
      '',
      '<!-- break:{ before:page } -->',
      'Fourth page.',
    ].join('\n')
    const read = await markdownOf(withoutAttachments(await written('Flow', markdown)))
    expect(read.text).not.toMatch(/Page \d of/)
    expect(read.lost).toContain('running')
    const paragraphs = read.text.split('\n\n')
    expect(paragraphs.filter((p) => p.startsWith('These words')).length).toBe(1)
    expect(read.text).toMatch(/^# Heading/)
  })

  /** The LibreOffice fixtures as PDF, converted in one run (tagged, so that the structure is there to read). */
  let converted: Promise<void> | null = null
  const office = () => {
    converted ??= (async () => {
      const profile = `file://${join(folder, 'office-profile')}`
      const sources = ['tagged-footers.fodt', 'lists-code.html'].map((name) => join(__dirname, 'fixtures', name))
      execFileSync('soffice', [`-env:UserInstallation=${profile}`, '--headless', '--convert-to',
        'pdf:writer_pdf_Export:{"UseTaggedPDF":{"type":"boolean","value":"true"}}', '--outdir', folder, ...sources], { stdio: 'ignore', timeout: 120000 })
    })()
    return converted
  }

  it('reads a tagged LibreOffice PDF: headings from its structure, no "Page N of 4" footers', async () => {
    await office()
    const read = await markdownOf(join(folder, 'tagged-footers.pdf'))
    expect(read.text).toMatch(/^# Quiet heading\n\nThe first page has words\.\n\nThe second page/)
    expect(read.text).not.toMatch(/Page \d of 4/)
    expect(read.lost).toContain('running')
  }, 130000)

  it('reads LibreOffice\'s lists, code and tagged table, the bullets\' symbol face not counted as a lost font', async () => {
    await office()
    const read = await markdownOf(join(folder, 'lists-code.pdf'))
    expect(read.text).toContain('- first item\n- second item')
    expect(read.text).toContain('1. one\n2. two')
    expect(read.text).toContain('```\ncode line\n  indented\n```')
    expect(read.text).toMatch(/\| Cell A +\| Cell B +\|\n\| -+ \| -+ \|\n\| Cell C +\| Cell D +\|/)
    expect(read.lost).not.toContain('fonts')
  }, 130000)

  it('reads a scan as its pictures', async () => {
    // A dark band along the top shows that the picture comes back the right way up.
    const png = join(folder, 'scan.png')
    const data = new Uint8Array(60 * 80 * 3).fill(230)
    data.fill(0, 0, 60 * 10 * 3)
    writeFileSync(png, pngOf({ width: 60, height: 80, channels: 3, data }))
    const scan = join(folder, 'scan.pdf')
    run('img2pdf', png, '-o', scan)
    const read = await markdownOf(scan)
    expect(read.isScanned).toBe(true)
    expect(read.images.length).toBe(1)
    expect(read.text).toContain('![](image.png)')
    const out = join(folder, 'scan-read.png')
    writeFileSync(out, read.images[0][1])
    const pixel = (x: number, y: number) => run('convert', out, '-format', `%[pixel:p{${x},${y}}]`, 'info:')
    expect([pixel(30, 2), pixel(30, 70)]).toEqual(['srgb(0,0,0)', 'srgb(230,230,230)'])
  })

  it.each([
    ['a blank page', async () => withoutAttachments(await written('Blank', '')), 'It has no text or pictures to read.'],
    ['a password', async () => {
      const out = join(folder, 'locked.pdf')
      run('qpdf', '--encrypt', 'user', 'owner', '256', '--', await written('Locked', 'Secret words'), out)
      return out
    }, 'It is protected with a password.'],
    ['random bytes', async () => {
      const out = join(folder, 'random.pdf')
      writeFileSync(out, new Uint8Array(4096).map((_value, index) => (index * 7919) & 255))
      return out
    }, 'It is not a PDF document.'],
  ])('fails for %s with a clear message', async (_name, make, message) => {
    const path = await make()
    await expect(readPdf(bytesOf(path))).rejects.toEqual({ kind: 'notDocument', message })
  })
})
