// @vitest-environment jsdom
import { describe, expect, it } from 'vitest'
import { strToU8, zipSync } from 'fflate'
import { paperFromSize } from '@/config/document/schema'
import { readPaper } from './paper'
import { docxParts, readProperties, touched } from './properties'
import { imageLook, mapStyleSettings, pageSettings, snapPageParam, type StyleMapping, type StyleSource } from './style-settings'

const zip = (files: Record<string, string>) => zipSync(Object.fromEntries(Object.entries(files).map(([name, text]) => [name, strToU8(text)])))
const latin1 = (text: string) => Uint8Array.from(text, (c) => c.charCodeAt(0))
const utf8 = (text: string) => new TextEncoder().encode(text)

const core = '<cp:coreProperties><dc:title>T</dc:title><dcterms:modified xsi:type="dcterms:W3CDTF">2020-01-01T00:00:00Z</dcterms:modified></cp:coreProperties>'
const meta = '<office:meta><dc:title>T</dc:title><dc:date>2020-01-01T00:00:00</dc:date></office:meta>'

describe('document properties', () => {
  it.each([
    ['a DOCX with only its app part', 'docx', zip({ 'docProps/app.xml': '<Properties/>', 'word/document.xml': '<w:document/>' }), { 'docProps/app.xml': '<Properties/>' }],
    ['an ODT', 'odt', zip({ 'meta.xml': meta }), { meta }],
    ['an RTF, bytes above 0x7f as hex escapes and braces counted past escapes', 'rtf', latin1('{\\rtf1{\\info{\\title Gr\xfc\\{e}{\\revtim\\yr2020}}\\pard x}'), { info: "{\\info{\\title Gr\\'fc\\{e}{\\revtim\\yr2020}}" }],
    ['an HTML head without generator, viewport or refresh, written anew', 'html', utf8('<head><title>A &amp; B</title><meta name="Generator" content="x"><meta name="viewport" content="y"><meta name="author" content="Ann &quot;A&quot;"><meta http-equiv="refresh" name="r" content="0"><script>s</script></head>'),
      { head: '<title>A &amp; B</title>\n<meta name="author" content="Ann &quot;A&quot;">' }],
  ])('reads %s', (_name, format, bytes, record) => {
    expect(readProperties(bytes, format)).toEqual(record)
  })

  it.each([
    ['a damaged package', 'docx', utf8('PK not a zip')],
    ['a package without properties', 'docx', zip({ 'word/document.xml': '' })],
    ['an RTF whose info group never closes', 'rtf', latin1('{\\rtf1{\\info{\\title x}')],
    ['a format without properties', 'txt', utf8('x')],
  ])('answers null for %s', (_name, format, bytes) => {
    expect(readProperties(bytes, format)).toBeNull()
  })

  it('renews the stamp of its own format only', () => {
    const now = new Date(Date.UTC(2024, 4, 1, 10, 20, 30, 456))
    expect((touched({ 'docProps/core.xml': core }, 'docx', now) as Record<string, string>)['docProps/core.xml']).toContain('>2024-05-01T10:20:30Z</dcterms:modified>')
    expect((touched({ meta }, 'odt', now) as { meta: string }).meta).toContain('<dc:date>2024-05-01T10:20:30</dc:date>')
    const local = `\\yr${now.getFullYear()}\\mo${now.getMonth() + 1}\\dy${now.getDate()}\\hr${now.getHours()}\\min${now.getMinutes()}`
    expect(touched({ info: '{\\info{\\revtim\\yr2020\\mo1}{\\author A}}' }, 'rtf', now)).toEqual({ info: `{\\info{\\revtim${local}}{\\author A}}` })
    const app = { 'docProps/app.xml': '<Properties/>' }
    expect(touched(app, 'docx', now)).toEqual(app)
    expect(touched({ 'docProps/core.xml': core }, 'odt', now)).toEqual({ 'docProps/core.xml': core })
    expect(touched(null, 'docx', now)).toBeNull()
    expect(docxParts).toEqual(['docProps/core.xml', 'docProps/app.xml', 'docProps/custom.xml'])
  })
})

describe('paper', () => {
  const odt = (width: string, height: string, master = '<style:master-page style:name="Standard" style:page-layout-name="pm1"/>') => zip({
    'styles.xml': `<office:document-styles><style:page-layout style:name="pm0"><style:page-layout-properties fo:page-width="1in" fo:page-height="1in"/></style:page-layout><style:page-layout style:name="pm1"><style:page-layout-properties fo:page-width="${width}" fo:page-height="${height}"/></style:page-layout>${master}</office:document-styles>`,
  })
  it.each([
    ['the last page size of a DOCX', zip({ 'word/document.xml': '<w:sectPr><w:pgSz w:w="11906" w:h="16838"/></w:sectPr><w:sectPr><w:pgSz w:w="12240" w:h="15840" w:orient="portrait"/></w:sectPr>' }), 'docx', { width: 612, height: 792 }],
    ['an ODT in cm, unrounded', odt('21cm', '29.7cm'), 'odt', { width: (21 * 72) / 2.54, height: (29.7 * 72) / 2.54 }],
    ['an ODT in inches, from the Standard master page', odt('8.5in', '11in', '<style:master-page style:name="First" style:page-layout-name="pm0"/><style:master-page style:name="Standard" style:page-layout-name="pm1"/>'), 'odt', { width: 612, height: 792 }],
    ['an RTF in twentieths of a point', latin1('{\\rtf1\\paperw11906\\paperh16838 x}'), 'rtf', { width: 595.3, height: 841.9 }],
  ])('reads %s', (_name, bytes, format, paper) => {
    const read = readPaper(bytes, format)!
    expect(read.width).toBeCloseTo(paper.width, 6)
    expect(read.height).toBeCloseTo(paper.height, 6)
  })

  it.each([
    ['a zero width', odt('0cm', '29.7cm'), 'odt'],
    ['a size without a number', odt('wide', '29.7cm'), 'odt'],
    ['an RTF without a height', latin1('{\\rtf1\\paperw11906 x}'), 'rtf'],
    ['a damaged package', utf8('PK'), 'docx'],
    ['HTML', utf8('<p>x</p>'), 'html'],
  ])('answers null for %s', (_name, bytes, format) => {
    expect(readPaper(bytes, format)).toBeNull()
  })
})

// An RTF-like source: sizes in half-points, spaces in twentieths of a point, line heights in 240ths of a single line.
const rtfUnits: StyleMapping = {
  to: { size: (pt) => Math.round(pt * 2), letterSpacing: (pt) => Math.round(pt * 20), lineHeight: (factor) => Math.round((factor / 1.2) * 240), space: (pt) => Math.round(pt * 20) },
  from: { size: (v) => v / 2, letterSpacing: (v) => v / 20, lineHeight: (v) => (v / 240) * 1.2, space: (v) => v / 20 },
  systemFont: 'Helvetica',
}

describe('style settings', () => {
  it('sets the text first, then each role only where it differs from what it would have', () => {
    const styles: Record<string, StyleSource> = {
      text: { font: { family: 'Calibri', size: 24 }, line: { height: 240 }, margin: { top: 0, bottom: 200 }, align: 'justify' },
      'heading.1': { font: { family: 'Calibri', size: 32 }, isBold: true, margin: { top: 480 } },
      'heading.2': { font: { family: 'Helvetica', size: 26 }, isBold: false },
      quote: { font: { size: 24 }, margin: { left: 720 }, letter: { spacing: 12 } },
      'code.block': { font: { family: 'Helvetica', size: 20 } },
      'code.inline': { font: { family: 'Courier' } },
      'list.bullet': { gap: 40, break: { before: 'page' } },
    }
    const settings = mapStyleSettings((role) => styles[role], rtfUnits)
    expect(settings).toEqual({
      text: { font: { family: 'Calibri', size: 12 }, line: { height: 1.2 }, margin: { top: 0, bottom: 0.85 }, align: 'justify' },
      heading: {
        1: { font: { size: 1.35 }, margin: { top: 2 } },
        2: { font: { family: '', size: 1.1, weight: 400 } },
      },
      quote: { margin: { left: 3 }, letter: { spacing: 5 } },
      code: { block: { font: { size: 0.85 } }, inline: { font: { family: 'Courier' } } },
      list: { bullet: { gap: 0.15, break: { before: 'page' } } },
    })
  })

  it('leaves skipped parameters and unknown values alone, and gives nothing for a factory-like source', () => {
    const styles: Record<string, StyleSource> = { text: { font: { size: 22 }, align: 'middle' }, quote: { margin: { top: 100 } } }
    expect(mapStyleSettings((role) => styles[role], { ...rtfUnits, skip: (role) => (role === 'quote' ? ['margin.top'] : []) })).toEqual({})
    expect(mapStyleSettings(() => { throw new Error('broken reader') }, rtfUnits)).toEqual({})
  })

  it('puts the picture role\'s font into its caption, from the image and figure styles', () => {
    const look = imageLook((role) => (role === 'image' ? { font: { size: 16 }, margin: { top: 0 } } : role === 'figure' ? { margin: { top: 240 }, align: 'left' } : null))
    expect(look).toEqual({ font: { size: 16 }, margin: { top: 240, bottom: undefined }, align: 'left' })
    expect(mapStyleSettings((role) => (role === 'image' ? look : null), rtfUnits)).toEqual({ image: { caption: { font: { size: 0.75 } }, margin: { top: 1.1 }, align: 'left' } })
    expect(imageLook(() => null)).toBeNull()
  })

  it('makes page settings from a paper and margins, snapped to the page schema', () => {
    expect(pageSettings(paperFromSize({ width: 842, height: 595.3 }), { top: 70.9, left: 1000 })).toEqual({ size: 'a4', orientation: 'landscape', margin: { top: 72, left: 144 } })
    expect(pageSettings(null, {})).toBeNull()
    expect(pageSettings(null, { bottom: 49 })).toEqual({ margin: { bottom: 48 } })
    expect(snapPageParam('margin.top', 13)).toBe(12)
    expect(snapPageParam('page.nothing', 13)).toBeNull()
  })
})
