/**
 * The PDF writer checked on written files with poppler-utils and qpdf.
 */
import { execFileSync } from 'node:child_process'
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest'
import { toBlocks } from '@/app/functions/blocks'
import { pictureOf } from '@/app/functions/pictures'
import { pngOf } from '@/app/functions/pictures/png'
import { coverageOf } from '@/app/functions/fonts/tables'
import { definitionOf, writePdf, type PdfOptions } from './index'
import { systemFonts } from './system-fonts.test-support'

let folder = ''
beforeAll(() => {
  folder = mkdtempSync(join(tmpdir(), 'pdf-writer-'))
})

const run = (program: string, ...args: string[]) => execFileSync(program, args, { encoding: 'utf8' })

async function written(name: string, markdown: string, options: PdfOptions = {}): Promise<string> {
  const path = join(folder, `${name}.pdf`)
  const bytes = await writePdf(toBlocks(markdown, { images: true }), name, markdown, options, { builtInFonts: systemFonts() })
  writeFileSync(path, bytes)
  return path
}

function fontNames(path: string): { name: string; embedded: boolean }[] {
  return run('pdffonts', path)
    .split('\n')
    .slice(2)
    .filter((line) => line.trim() !== '')
    .map((line) => {
      const columns = line.trim().split(/\s+/)
      return { name: columns[0], embedded: columns[columns.length - 5] === 'yes' }
    })
}

/** The outline as indented titles, read from qpdf's JSON. */
function outlineOf(path: string): string[] {
  const json = JSON.parse(run('qpdf', '--json', '--json-key=outlines', path)) as { outlines: { title: string; kids: unknown[] }[] }
  const lines: string[] = []
  const walk = (items: { title: string; kids: unknown[] }[], depth: number) => {
    for (const item of items) {
      lines.push(`${'  '.repeat(depth)}${item.title}`)
      walk(item.kids as { title: string; kids: unknown[] }[], depth + 1)
    }
  }
  walk(json.outlines, 0)
  return lines
}

const picture = (width: number, height: number) =>
  pictureOf(pngOf({ width, height, channels: 3, data: new Uint8Array(width * height * 3).fill(200) }))!

const sample = [
  '# Travel notes',
  '',
  'First words of the text, with **bold**, *italic* and `code`.',
  '',
  '## Packing',
  '',
  '- socks',
  '- [x] passport',
  '',
  '### Small things',
  '',
  '## Going',
  '',
  '> Quoted words',
  '',
  '![A photo](photo.png "The caption")',
  '',
  '```',
  '  indented code',
  '```',
  '',
  '---',
  '',
  '| Day | Place |',
  '|-----|-------|',
  '| 1 | Lyon |',
  '',
].join('\n')

describe('writePdf', () => {
  it('writes the information, the outline, the words in order and a clean file', async () => {
    const path = await written('Travel', sample, { pictures: { 'photo.png': picture(40, 30) } })
    const info = run('pdfinfo', path)
    expect(info).toMatch(/^Title:\s+Travel$/m)
    expect(info).toMatch(/^Creator:\s+Scrivelle$/m)
    expect(info).toMatch(/^Producer:\s+Scrivelle$/m)
    expect(info).toMatch(/^Page size:\s+595\.28 x 841\.89 pts \(A4\)$/m)
    expect(outlineOf(path)).toEqual(['Travel notes', '  Packing', '    Small things', '  Going'])
    const words = run('pdftotext', path, '-').replace(/\s+/g, ' ')
    const order = ['Travel notes', 'First words', 'Packing', 'socks', 'passport', 'Small things', 'Going', 'Quoted words', 'The caption', 'indented code', 'Day', 'Lyon']
    let at = 0
    for (const word of order) {
      const found = words.indexOf(word, at)
      expect(found, word).toBeGreaterThanOrEqual(0)
      at = found
    }
    expect(run('qpdf', '--check', path)).toMatch(/No syntax or stream encoding errors/)
  })

  it('attaches the Markdown byte for byte and the pictures with bytes, not data links', async () => {
    const markdown = `${sample}\n![dot](data:image/png;base64,AAAA)\n\nÜmlauts and “quotes”\r\n`
    const photo = picture(40, 30)
    const path = await written('Attached', markdown, { pictures: { 'photo.png': photo, 'data:image/png;base64,AAAA': photo, 'gone.png': null } })
    const list = run('pdfdetach', '-list', path)
    expect(list).toMatch(/^2 embedded files$/m)
    expect(list).toContain('Attached.md')
    expect(list).toContain('photo.png')
    run('pdfdetach', '-saveall', '-o', folder, path)
    expect(readFileSync(join(folder, 'Attached.md'))).toEqual(Buffer.from(markdown, 'utf8'))
    expect(new Uint8Array(readFileSync(join(folder, 'photo.png')))).toEqual(photo.bytes)
  })

  it('embeds every font as a subset and a Noto face only for CJK text', async () => {
    const latin = fontNames(await written('Latin', sample))
    expect(latin.length).toBeGreaterThan(0)
    expect(latin.every((font) => font.embedded && /^[A-Z]{6}\+/.test(font.name))).toBe(true)
    expect(latin.some((font) => /CJK/.test(font.name))).toBe(false)
    const japanese = fontNames(await written('Japanese', `${sample}\nか\n`))
    expect(japanese.some((font) => /^[A-Z]{6}\+NotoSansCJKjp/.test(font.name))).toBe(true)
    expect(japanese.every((font) => font.embedded)).toBe(true)
  })

  it('breaks a word too long for the page in a code block, a table cell and a paragraph, so every character is on the page', async () => {
    const word = Array.from({ length: 300 }, (_, index) => `c${index}`).join('')
    const markdown = `\`\`\`\n  ${word}\n  next line\n\`\`\`\n\n| ${word} | b |\n| --- | --- |\n| c | d |\n\n${word}\n`
    const text = run('pdftotext', '-raw', await written('long-word', markdown), '-')
    expect(text.replace(/\s+/g, '').split(word).length - 1).toBe(3)
    expect(text).toContain('next line')
  })

  it('fills the page variables of the footer on every page', async () => {
    const pages = Array.from({ length: 3 }, (_value, index) => `# Part ${index + 1}\n\nText.`).join('\n\n<!-- break:{ before:page } -->\n')
    const markdown = `<!-- scrivelle v1\npage:{ footer:{ content:"| {{page.number}} / {{page.count}} |\\n| :---: |" } }\n-->\n${pages}`
    const path = await written('Footer', markdown)
    expect(run('pdfinfo', path)).toMatch(/^Pages:\s+3$/m)
    const second = run('pdftotext', '-layout', '-f', '2', '-l', '2', path, '-')
    expect(second).toMatch(/2\s*\/\s*3/)
    expect(second).toContain('Part 2')
  })

  it('writes running rows set in a face of their own or in a face only they need', async () => {
    const serif = new Uint8Array(readFileSync('/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf'))
    const own = { files: { normal: serif, bold: serif, italics: serif, bolditalics: serif }, has: coverageOf(serif), lineFactor: 1.16, ascent: 0.93 }
    const header = (cells: string) => `<!-- scrivelle v1\npage:{ header:{ content:"| ${cells} |  | {{page.number}} |\\n| :--- | :---: | ---: |" } }\n-->\n`
    const cases: [string, string, PdfOptions, RegExp][] = [
      ['OwnFace', `${header('{{title}}')}# Harbour\n\nWords.`, { fonts: { text: own, running: own } }, /DejaVuSerif/],
      ['HeaderKana', `${header('旅の記録')}Words.`, {}, /CJK/],
      ['TitleKanji', `---\ntitle: 東京\n---\n${header('{{title}}')}Words.`, {}, /CJK/],
    ]
    for (const [name, markdown, options, face] of cases) {
      const path = await written(name, markdown, options)
      expect(fontNames(path).map((font) => font.name).join(' '), name).toMatch(face)
      expect(run('pdftotext', path, '-'), name).toMatch(/(Harbour|旅の記録|東京)[\s\S]*Words\./)
    }
  })

  it('writes blocks of a face of their own that hold no text of theirs: an empty cell, code, quote or list item', async () => {
    const serif = new Uint8Array(readFileSync('/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf'))
    const own = { files: { normal: serif, bold: serif, italics: serif, bolditalics: serif }, has: coverageOf(serif), lineFactor: 1.16, ascent: 0.93 }
    const cases: [string, string, string][] = [
      ['CommentItem', '- <!-- note --> item\n\nAfter.', 'list.bullet'],
      ['EmptyCell', '| A |  |\n|---|---|\n|  | b |\n\nAfter.', 'table'],
      ['EmptyCode', '```\n```\n\nAfter.', 'code.block'],
      ['EmptyQuote', '>\n\nAfter.', 'quote'],
    ]
    for (const [name, markdown, role] of cases) {
      const path = await written(name, markdown, { fonts: { [role]: own } })
      expect(run('pdftotext', path, '-'), name).toContain('After.')
    }
  })

  it('keeps a numbered label on one line in a face wider than the built-in one', async () => {
    const sans = new Uint8Array(readFileSync('/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf'))
    const wide = { files: { normal: sans, bold: sans, italics: sans, bolditalics: sans }, has: coverageOf(sans), lineFactor: 1.16, ascent: 0.93 }
    const path = await written('WideLabels', '3. three\n4. four\n   1. inner\n', { fonts: { text: wide, 'list.number': wide } })
    const lines = run('pdftotext', '-layout', path, '-').split('\n').map((line) => line.trim()).filter(Boolean)
    expect(lines).toEqual(['3. three', '4. four', '1. inner'])
  })

  it('moves a table whose header would stand alone at a page foot to the next page, with the heading above it', async () => {
    // 52 short paragraphs fill the first page and most of the second.
    const markdown = `${Array.from({ length: 52 }, (_value, index) => `Line ${index}`).join('\n\n')}\n\n## The table\n\n| Head A | Head B |\n|---|---|\n${Array.from({ length: 30 }, (_value, index) => `| a${index} | b${index} |`).join('\n')}\n`
    const path = await written('Orphan', markdown)
    const page = (number: number) => run('pdftotext', '-f', String(number), '-l', String(number), path, '-').split('\n').filter((line) => line.trim() !== '')
    expect(page(2).at(-1)).toBe('Line 51')
    expect(page(3).slice(0, 3)).toEqual(['The table', 'Head A', 'Head B'])
  })

  it('reads no URL: pictures, links and fonts come from the definition only', async () => {
    const fetch = vi.fn(() => Promise.reject(new Error('no network')))
    vi.stubGlobal('fetch', fetch)
    const markdown = '![web](https://example.com/x.png)\n\n[a link](https://example.com)\n'
    const path = await written('Offline', markdown, { pictures: { 'https://example.com/x.png': picture(4, 4) } })
    expect(run('pdftotext', path, '-')).toContain('a link')
    expect(fetch).not.toHaveBeenCalled()
  })

  it('draws a picture inside a line where its placeholder stands, with no placeholder link left', async () => {
    const path = await written('Inline', 'Before ![dot](dot.png) after, and a [linked ![dot](dot.png)](https://example.com) one.\n', { pictures: { 'dot.png': picture(8, 8) } })
    const images = run('pdfimages', '-list', path).split('\n').slice(2).filter((line) => line.trim() !== '')
    expect(images.length).toBe(2)
    expect(run('pdftotext', path, '-')).toMatch(/Before\s*\S?\s*after/)
    expect(readFileSync(path).includes('scrivelle-inline')).toBe(false)
    expect(run('qpdf', '--check', path)).toMatch(/No syntax or stream encoding errors/)
  })

  it.each([
    ['an SVG picture the library cannot read', '<svg width="10" height="10"><rect <<<>>> </svg>'],
    ['an SVG picture that names a file elsewhere', '<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="10" height="10"><image xlink:href="/etc/passwd" width="10" height="10"/><image href="https://example.com/x.png" width="10" height="10"/></svg>'],
  ])('writes the rest of the document around %s', async (_name, svg) => {
    const fetch = vi.fn(() => Promise.reject(new Error('no network')))
    vi.stubGlobal('fetch', fetch)
    const path = await written('Svg', 'Words before.\n\n![drawing](d.svg)\n\nWords after.\n', { pictures: { 'd.svg': pictureOf(new TextEncoder().encode(svg)) } })
    expect(run('pdftotext', path, '-')).toMatch(/Words before\.[\s\S]*Words after\./)
    expect(fetch).not.toHaveBeenCalled()
  })

  afterEach(() => {
    vi.unstubAllGlobals()
  })
})

describe('definitionOf', () => {
  const definition = (markdown: string, options: PdfOptions = {}) => definitionOf(toBlocks(markdown, { images: true }), 'Doc', markdown, options)

  it('leaves the margins as set when a running header has only empty cells', () => {
    const empty = definition('<!-- scrivelle v1\npage:{ header:{ content:"|  |  |\\n| --- | --- |" } }\n-->\nText')
    expect(empty.header).toBeUndefined()
    expect(empty.pageMargins).toEqual([64, 48, 64, 48])
    const filled = definition('<!-- scrivelle v1\npage:{ header:{ content:"| {{title}} |\\n| --- |" } }\n-->\nText')
    expect(typeof filled.header).toBe('function')
    expect(filled.pageMargins[1]).toBeGreaterThanOrEqual(48)
  })

  it('sets quotes and lists in their own look, as it sets paragraphs', () => {
    // The text's size is in points, the others' in multiples of it.
    for (const block of ['plain words', '> quoted words', '- listed words', '1. numbered words', '- [ ] task words']) {
      const own = `<!-- font:{ size:${block.startsWith('plain') ? 22 : 2} } color:red -->\n`
      const words = block.replace(/^[^a-z]*/, '')
      const found: Record<string, unknown>[] = []
      const look = (value: unknown): void => {
        if (Array.isArray(value)) value.forEach(look)
        else if (value && typeof value === 'object') {
          const node = value as Record<string, unknown>
          if (Array.isArray(node.text) && JSON.stringify(node.text).includes(words)) found.push(node)
          Object.values(node).forEach(look)
        }
      }
      look(definition(own + block).content)
      expect(found.map((node) => [node.fontSize, node.color]), block).toContainEqual([22, '#d70015'])
    }
  })

  it('scales a picture taller than the page to the page, keeping its aspect', () => {
    const tall = definition('![tall](tall.png)', { pictures: { 'tall.png': picture(100, 4000) } })
    const node = tall.content[0] as { width: number; height: number }
    const pageHeight = 841.89 - 48 - 48
    expect(node.height).toBeLessThanOrEqual(pageHeight)
    expect(node.width / node.height).toBeCloseTo(100 / 4000, 5)
  })

  it('draws a picture\'s shadow behind it, offset down, only at the top level', () => {
    const pictures = { 'a.png': picture(100, 60) }
    const top = definition('<!-- shadow:wide -->\n![a](a.png)', { pictures }).content[0] as { stack: { relativePosition?: { y: number }; image: string }[] }
    expect(top.stack).toHaveLength(2)
    expect(top.stack[0].relativePosition!.y).toBeLessThan(0)
    expect(top.stack[1].image).not.toBe(top.stack[0].image)
    const listed = definition('- <!-- shadow:wide -->\n  ![a](a.png)', { pictures }).content[0] as Record<string, unknown>
    expect(JSON.stringify(listed)).not.toContain('relativePosition')
  })

  it('sets the text that follows a floating picture beside it, on the picture\'s other side', () => {
    const words = 'Some words beside it. '.repeat(4)
    const content = definition(`<!-- wrap:text align:right -->\n![a](a.png)\n\n${words}\n\n# After\n`, { pictures: { 'a.png': picture(300, 200) } }).content
    const float = content[0] as { columns: { stack: { text?: unknown; image?: string }[] }[]; _float: { side: string } }
    expect(float._float.side).toBe('right')
    expect(float.columns[1].stack[0].image).toBeDefined()
    expect(JSON.stringify(float.columns[0].stack)).toContain('Some words beside it.')
    expect(content[1]).toMatchObject({ headlineLevel: 1 })
  })

  it('keeps a heading and a table inside their quote', () => {
    const content = definition('> Before\n>\n> ## Quoted heading\n>\n> | A |\n> |---|\n> | 1 |\n>\n> After').content
    expect(content).toHaveLength(1)
    const inside = JSON.stringify(content[0])
    for (const word of ['Before', 'Quoted heading', '"A"', 'After']) expect(inside).toContain(word)
  })

  it('repeats a table header on every page and keeps it with a body row', () => {
    const table = definition('| A |\n|---|\n| 1 |').content[0] as { table: { headerRows: number; keepWithHeaderRows: number } }
    expect(table.table).toMatchObject({ headerRows: 1, keepWithHeaderRows: 1 })
  })

  it('reserves the width of the widest label of a numbered list', () => {
    const labels = (markdown: string) => {
      const item = definition(markdown).content[0] as { columns: { width: number }[] }
      return item.columns[0].width
    }
    expect(labels('9. nine\n10. ten\n11. eleven')).toBeGreaterThan(labels('1. one\n2. two'))
  })

  it('writes picture names as the text has them and the Markdown always', () => {
    const files = definition('no pictures').files
    expect(Object.keys(files)).toEqual(['Doc.md'])
    expect(files['Doc.md']).toMatchObject({ name: 'Doc.md', type: 'text/markdown', description: 'The document as Markdown' })
  })
})
