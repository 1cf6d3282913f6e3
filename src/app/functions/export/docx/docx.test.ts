import { strFromU8, unzipSync } from 'fflate'
import { describe, expect, it } from 'vitest'
import { toBlocks } from '@/app/functions/blocks'
import { type Picture } from '@/app/functions/pictures'
import { pngOf } from '@/app/functions/pictures/png'
import { resolve } from '@/config/document/schema/looks'
import { escapeXml, writeDocx } from '.'
import type { WriterOptions } from '../paged'

function parts(markdown: string, options: WriterOptions & { now?: Date } = {}): Record<string, string> {
  const files = unzipSync(writeDocx(toBlocks(markdown, { images: true }), 'Doc', markdown, options))
  return Object.fromEntries(Object.entries(files).map(([name, bytes]) => [name, name.startsWith('word/media/') ? `${bytes.length} bytes` : strFromU8(bytes)]))
}

const png = pngOf({ width: 2, height: 1, channels: 3, data: new Uint8Array(6) })
const pngPicture: Picture = { kind: 'png', type: 'image/png', extension: 'png', bytes: png, width: 200, height: 100 }
const svgPicture: Picture = {
  kind: 'svg',
  type: 'image/svg+xml',
  extension: 'svg',
  bytes: new TextEncoder().encode('<svg xmlns="http://www.w3.org/2000/svg" width="20" height="10"/>'),
  width: 20,
  height: 10,
  png: { bytes: png, width: 40, height: 20 },
}

const firstHeader = '<!-- scrivelle v1\npage:{ header:{ first:"| {{page.number}} of {{page.count}} |\\n| --- |" } }\n-->\n'

describe('DOCX package', () => {
  it('writes the factory page, defaults and styles', () => {
    const { 'word/document.xml': document, 'word/styles.xml': styles } = parts('text')
    expect(document).toContain('<w:pgSz w:w="11900" w:h="16840"/>')
    expect(document).toContain('<w:pgMar w:top="960" w:right="1280" w:bottom="960" w:left="1280" w:header="400" w:footer="400" w:gutter="0"/>')
    expect(styles).toMatch(/<w:rPrDefault><w:rPr><w:rFonts w:ascii="Calibri" w:hAnsi="Calibri" w:eastAsia="Calibri" w:cs="Calibri"\/><w:sz w:val="22"\/>/)
    expect(styles).toMatch(/<w:pPrDefault><w:pPr><w:spacing w:before="99" w:after="99" w:line="320" w:lineRule="auto"\/>/)
    for (const id of ['Normal', 'Heading1', 'Heading6', 'Quote', 'ListParagraph', 'ListNumber', 'ListBullet', 'TaskList', 'Figure', 'ImageCaption', 'TableText', 'SourceCode', 'HorizontalRule', 'Header', 'Footer', 'DefaultParagraphFont', 'VerbatimChar', 'Hyperlink', 'TableNormal']) {
      expect(styles).toContain(`w:styleId="${id}"`)
    }
    expect(styles).toMatch(/w:styleId="Heading1"><w:name w:val="heading 1"\/><w:basedOn w:val="Normal"\/><w:next w:val="Normal"\/><w:uiPriority w:val="9"\/>.*?<w:keepNext\/>.*?<w:outlineLvl w:val="0"\/>.*?<w:b\/><w:bCs\/>/)
  })

  it('writes a landscape paper with its orientation', () => {
    expect(parts('x', { paper: { width: 842, height: 595 } })['word/document.xml']).toContain('<w:pgSz w:w="16840" w:h="11900" w:orient="landscape"/>')
  })

  it('keeps a numbering part without entries when there are no lists, and numbers each list from its start', () => {
    expect(parts('text')['word/numbering.xml']).not.toContain('<w:num ')
    const numbering = parts('9. nine\n10. ten\n    - inner')['word/numbering.xml']
    expect(numbering).toContain('<w:lvl w:ilvl="0"><w:start w:val="9"/><w:numFmt w:val="decimal"/><w:lvlText w:val="%1."/>')
    expect(numbering).toMatch(/<w:lvl w:ilvl="1"><w:start w:val="1"\/><w:numFmt w:val="bullet"\/><w:lvlText w:val="◦"\/>/)
    expect(numbering).toContain('<w:num w:numId="1"><w:abstractNumId w:val="1"/></w:num>')
  })

  it('gives list items their numbering and the list edges their margins', () => {
    const document = parts('- a\n- b\n- c')['word/document.xml']
    const paragraphs = document.match(/<w:p>.*?<\/w:p>/g) ?? []
    expect(paragraphs[0]).toMatch(/<w:pStyle w:val="ListBullet"\/><w:numPr><w:ilvl w:val="0"\/><w:numId w:val="1"\/><\/w:numPr><w:spacing w:before="99" w:after="44"\/><w:contextualSpacing w:val="0"\/>/)
    expect(paragraphs[1]).toContain('<w:spacing w:before="0" w:after="44"/>')
    expect(paragraphs[2]).toContain('<w:spacing w:before="0" w:after="99"/>')
  })

  it('writes a block’s own settings as direct formatting over its style', () => {
    const document = parts('<!-- align:center font:{ size:2 weight:400 } -->\n# Big')['word/document.xml']
    expect(document).toMatch(/<w:pStyle w:val="Heading1"\/><w:spacing w:before="\d+" w:after="\d+"\/><w:jc w:val="center"\/><\/w:pPr><w:r><w:rPr><w:b w:val="0"\/><w:bCs w:val="0"\/>(<w:spacing w:val="0"\/>)?<w:sz w:val="44"\/>/)
  })

  it('writes a borderless table with its header row repeated and its columns aligned', () => {
    const document = parts('<!-- border:{ style:none } -->\n| a | b |\n|:-:|--:|\n| c | d |')['word/document.xml']
    expect(document).toContain('<w:tblBorders><w:top w:val="nil"/>')
    expect(document).toContain('<w:tr><w:trPr><w:tblHeader/></w:trPr>')
    expect(document).toMatch(/<w:pStyle w:val="TableText"\/>(<w:spacing[^>]*>)?<w:jc w:val="center"\/>.*?>a</)
    expect(document).toMatch(/<w:tbl>.*<\/w:tbl><w:p><w:pPr><w:spacing w:before="0" w:after="0" w:line="\d+" w:lineRule="exact"\/>/)
  })

  it('writes an SVG as itself and as the PNG copy Word shows', () => {
    const files = parts('![p](a.svg)', { pictures: new Map([['a.svg', svgPicture]]) })
    expect(Object.keys(files)).toEqual(expect.arrayContaining(['word/media/image1.svg', 'word/media/image1.png']))
    expect(files['word/document.xml']).toContain('<a:blip r:embed="rIdImage1Png"><a:extLst><a:ext uri="{96DAC541-7B7A-43D3-8B79-37D633B846F1}"><asvg:svgBlip')
    expect(files['word/_rels/document.xml.rels']).toContain('Id="rIdImage1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/image" Target="media/image1.svg"')
    expect(files['[Content_Types].xml']).toContain('<Default Extension="svg" ContentType="image/svg+xml"/>')
  })

  it('gives a picture its shadow preset as an outer shadow with room for it, but not inside lists', () => {
    const document = parts('<!-- shadow:narrow -->\n![p](a.png)', { pictures: new Map([['a.png', pngPicture]]) })['word/document.xml']
    expect(document).toContain('<wp:effectExtent l="76200" t="57150" r="76200" b="95250"/>')
    expect(document).toContain('<a:effectLst><a:outerShdw blurRad="76200" dist="19050" dir="5400000" algn="ctr" rotWithShape="0"><a:srgbClr val="000000"><a:alpha val="35000"/></a:srgbClr></a:outerShdw></a:effectLst>')
    const listed = parts('- item\n\n  <!-- shadow:narrow -->\n  ![p](a.png)', { pictures: new Map([['a.png', pngPicture]]) })['word/document.xml']
    expect(listed).toContain('<w:drawing>')
    expect(listed).not.toContain('outerShdw')
  })

  it('writes a missing picture as its alt text', () => {
    const document = parts('![the alt](gone.png)')['word/document.xml']
    expect(document).toContain('the alt')
    expect(document).not.toContain('<w:drawing>')
  })

  it('gives a first-page header alone first-type parts and the title page flag', () => {
    const files = parts(firstHeader + 'text')
    const document = files['word/document.xml']
    expect(document).toContain('<w:headerReference w:type="first" r:id="rIdRunning1"/><w:footerReference w:type="first" r:id="rIdRunning2"/>')
    expect(document).not.toContain('w:type="default"')
    expect(document).toContain('<w:titlePg/>')
    expect(files['word/header1.xml']).toContain('<w:fldSimple w:instr=" PAGE ">')
    expect(files['word/header1.xml']).toContain('<w:fldSimple w:instr=" NUMPAGES ">')
    expect(files['word/footer1.xml']).not.toContain('<w:tbl>')
    expect(files['word/footer1.xml']).toContain('<w:p>')
    expect(files['word/_rels/header1.xml.rels']).toBeDefined()
  })

  it('writes the heading variable as a STYLEREF to the level-2 headings when there are some', () => {
    const header = parts('<!-- scrivelle v1\npage:{ header:{ content:"| {{page.heading}} {{title}} |\\n| --- |" } }\n-->\n# One\n\n## Two')['word/header1.xml']
    expect(header).toContain('<w:fldSimple w:instr=" STYLEREF &quot;heading 2&quot; "><w:r><w:t xml:space="preserve">Two</w:t></w:r></w:fldSimple>')
    expect(header).toContain('One')
  })

  it('breaks pages relative to the style: the first block switches a breaking style off', () => {
    const document = parts('a\n\nb', { styles: resolve({ text: { break: { before: 'page' } } }) })['word/document.xml']
    const paragraphs = document.match(/<w:p>.*?<\/w:p>/g) ?? []
    expect(paragraphs[0]).toContain('<w:pageBreakBefore w:val="0"/>')
    expect(paragraphs[1]).not.toContain('pageBreakBefore')
    const headings = parts('# a\n\n# b', { styles: resolve({ heading: { 1: { break: { before: 'page' } } } }) })['word/document.xml'].match(/<w:p>.*?<\/w:p>/g) ?? []
    expect(headings[0]).toContain('<w:pageBreakBefore w:val="0"/>')
    expect(headings[1]).not.toContain('pageBreakBefore')
  })

  it('sizes the caption box of a text-wrapped picture by its lines', () => {
    const title = 'x'.repeat(80)
    const markdown = `text\n\n<!-- wrap:text align:left width:100 -->\n![p](a.png "${title}")`
    const styles = resolve({ text: { font: { size: 10 } }, image: { caption: { font: { size: 1 } } } })
    const document = parts(markdown, { styles, pictures: new Map([['a.png', pngPicture]]) })['word/document.xml']
    expect(document).toContain('<wp:anchor ')
    expect(document).toContain('name="Text Box 2"')
    // 4 lines of 10 pt at the text's line height of 1.6: 64 pt high, 100 pt wide.
    expect(document).toContain(`<wp:extent cx="${100 * 12700}" cy="${64 * 12700}"/>`)
    const untitled = parts('<!-- wrap:text align:right -->\n![p](a.png)', { pictures: new Map([['a.png', pngPicture]]) })['word/document.xml']
    expect(untitled).toContain('<wp:align>right</wp:align>')
    expect(untitled).not.toContain('Text Box')
  })

  it('escapes link targets, alt texts and titles', () => {
    const files = parts('[x](http://a.org/?a=1&b="2") ![a & b](p.png "t <1>")', { pictures: new Map([['p.png', pngPicture]]) })
    expect(files['word/_rels/document.xml.rels']).toContain('Target="http://a.org/?a=1&amp;b=&quot;2&quot;"')
    expect(files['word/document.xml']).toContain('descr="a &amp; b" title="t &lt;1&gt;"')
  })

  it('writes imported properties back unchanged instead of new core properties', () => {
    const app = '<?xml version="1.0"?><Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties"/>'
    const files = parts('x', { properties: { 'docProps/app.xml': app, meta: '<x/>' } })
    expect(files['docProps/app.xml']).toBe(app)
    expect(files['docProps/core.xml']).toBeUndefined()
    expect(files['_rels/.rels']).toContain('Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties" Target="docProps/app.xml"')
    const core = parts('x', { now: new Date('2024-05-01T10:20:30.456Z') })['docProps/core.xml']
    expect(core).toContain('<dc:title>Doc</dc:title><dcterms:created xsi:type="dcterms:W3CDTF">2024-05-01T10:20:30Z</dcterms:created>')
  })
})

describe('escapeXml', () => {
  it.each([
    ['markup characters', 'a & b < c > "d"', 'a &amp; b &lt; c &gt; &quot;d&quot;'],
    ['characters XML forbids', 'a\u0000\u0008\u000B\u000C\u001F\uFFFE\uFFFFb', 'ab'],
    ['tabs, line feeds and returns stay', 'a\tb\nc\rd', 'a\tb\nc\rd'],
  ])('%s', (_name, text, escaped) => {
    expect(escapeXml(text)).toBe(escaped)
  })
})
