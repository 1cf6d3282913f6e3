import { strFromU8, unzipSync } from 'fflate'
import { describe, expect, it } from 'vitest'
import { toBlocks } from '@/app/functions/blocks'
import { type Picture } from '@/app/functions/pictures'
import { pngOf } from '@/app/functions/pictures/png'
import { resolve } from '@/config/document/schema/looks'
import { writeOdt, type OdtOptions } from '.'
import { odfText, paragraphStart } from './text'

function write(markdown: string, options: OdtOptions = {}): Uint8Array {
  return writeOdt(toBlocks(markdown, { images: true }), 'Doc', markdown, options)
}

function parts(markdown: string, options: OdtOptions = {}): Record<string, string> {
  return Object.fromEntries(Object.entries(unzipSync(write(markdown, options))).map(([name, bytes]) => [name, name.startsWith('Pictures/') ? '' : strFromU8(bytes)]))
}

const png = pngOf({ width: 2, height: 1, channels: 3, data: new Uint8Array(6) })
const pictures = new Map<string, Picture | null>([['a.png', { kind: 'png', type: 'image/png', extension: 'png', bytes: png, width: 200, height: 100 }]])

describe('ODT package', () => {
  it('stores the mimetype first and uncompressed, then the manifest of version 1.3', () => {
    const bytes = write('text')
    const view = new DataView(bytes.buffer, bytes.byteOffset)
    expect(view.getUint32(0, true)).toBe(0x04034b50)
    expect(view.getUint16(8, true)).toBe(0)
    const nameLength = view.getUint16(26, true)
    expect(strFromU8(bytes.subarray(30, 30 + nameLength))).toBe('mimetype')
    const extra = view.getUint16(28, true)
    expect(strFromU8(bytes.subarray(30 + nameLength + extra, 30 + nameLength + extra + 39))).toBe('application/vnd.oasis.opendocument.text')
    const files = parts('text')
    expect(Object.keys(files)).toEqual(['mimetype', 'META-INF/manifest.xml', 'content.xml', 'styles.xml', 'meta.xml'])
    expect(files['META-INF/manifest.xml']).toContain('manifest:version="1.3"')
  })

  it('writes the factory page on the master page', () => {
    const styles = parts('text')['styles.xml']
    expect(styles).toContain('<style:page-layout-properties fo:page-width="595pt" fo:page-height="842pt" style:print-orientation="portrait" fo:margin-top="48pt" fo:margin-bottom="48pt" fo:margin-left="64pt" fo:margin-right="64pt"/>')
    expect(styles).toContain('<style:master-page style:name="Standard" style:page-layout-name="pm1">')
  })

  it('gives a list of one item its first-and-last edge style', () => {
    const content = parts('- only')['content.xml']
    expect(content).toContain('<text:p text:style-name="Bulleted_20_List_FirstLast">only</text:p>')
    expect(content).toContain('style:name="Bulleted_20_List_FirstLast"')
    const two = parts('1. a\n2. b')['content.xml']
    expect(two).toMatch(/Numbered_20_List_First">a<.*Numbered_20_List_Last">b</)
  })

  it('puts a block’s own settings and page breaks into shared automatic styles', () => {
    const content = parts('<!-- align:center -->\na\n\n<!-- align:center -->\nb\n\n# H', { styles: resolve({ heading: { 1: { break: { before: 'page' } } } }) })['content.xml']
    expect(content).toMatch(/<style:style style:name="P1" style:family="paragraph" style:parent-style-name="Text_20_body"><style:paragraph-properties [^>]*fo:text-align="center"/)
    expect(content).toContain('<text:p text:style-name="P1">a</text:p><text:p text:style-name="P1">b</text:p>')
    expect(content).toContain('<text:h text:style-name="Heading_20_1" text:outline-level="1">H</text:h>')
    const first = parts('# H\n\ntext', { styles: resolve({ heading: { 1: { break: { before: 'page' } } } }) })['content.xml']
    expect(first).toMatch(/style:parent-style-name="Heading_20_1"><style:paragraph-properties fo:break-before="auto"\/>/)
  })

  it('writes a table of equal columns as one repeated column without column styles', () => {
    const content = parts('| a | b | c |\n| --- | --- | --- |\n| 1 | 2 | 3 |')['content.xml']
    expect(content).toContain('<table:table-column table:number-columns-repeated="3"/>')
    expect(content).not.toContain('table-column-properties')
    expect(content).toContain('<table:table-header-rows>')
    const unequal = parts('| a | b |\n| - | --------- |\n| 1 | 2 |')['content.xml']
    expect(unequal).toMatch(/style:rel-column-width="\d+\*"/)
  })

  it('floats a text-wrapped picture itself, or a frame with a text box when it has a title', () => {
    const plain = parts('<!-- wrap:text align:left -->\n![p](a.png)', { pictures })['content.xml']
    expect(plain).toMatch(/<draw:frame draw:style-name="Float1" draw:name="Image1" text:anchor-type="paragraph"/)
    expect(plain).not.toContain('draw:text-box')
    const titled = parts('<!-- wrap:text align:right -->\n![p](a.png "The title")', { pictures })['content.xml']
    expect(titled).toMatch(/<draw:frame draw:style-name="Float1" draw:name="Frame\d+" text:anchor-type="paragraph"[^>]*><draw:text-box fo:min-height=/)
    expect(titled).toContain('style:horizontal-pos="right"')
  })

  it('writes the imported meta part unchanged, else one whose creation time keeps its "Z"', () => {
    const meta = '<?xml version="1.0"?><office:document-meta xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"/>'
    expect(parts('x', { properties: { meta } })['meta.xml']).toBe(meta)
    const made = parts('x', { now: new Date('2024-05-01T10:20:30.500Z') })['meta.xml']
    expect(made).toContain('<dc:title>Doc</dc:title><meta:creation-date>2024-05-01T10:20:30Z</meta:creation-date>')
  })

  it('escapes link targets', () => {
    expect(parts('[x](http://a.org/?a=1&b="2")')['content.xml']).toContain('xlink:href="http://a.org/?a=1&amp;b=&quot;2&quot;"')
  })

  it('writes page fields in the running rows', () => {
    const styles = parts('<!-- scrivelle v1\npage:{ footer:{ content:"| {{page.number}} / {{page.count}} |\\n| :---: |" } }\n-->\n# H')['styles.xml']
    expect(styles).toContain('<text:p text:style-name="Footer_Center"><text:page-number text:select-page="current">1</text:page-number> / <text:page-count>1</text:page-count></text:p>')
  })
})

describe('blanks and tabs', () => {
  it.each([
    ['two blanks at the start', '  ab', '<text:s text:c="2"/>ab'],
    ['two blanks between letters', 'a  b', 'a <text:s/>b'],
    ['one blank between letters', 'a b', 'a b'],
    ['a blank after a tab', 'a\t b', 'a<text:tab/><text:s/>b'],
    ['escaped text', 'a<b', 'a&lt;b'],
  ])('%s', (_name, text, xml) => {
    expect(odfText(text, paragraphStart())).toBe(xml)
  })
})

describe('ODT own looks of quotes, lists and tables', () => {
  /** The face and colour the paragraph holding the words is set in, through its automatic style. */
  function lookOf(content: string, words: string): { face: string; color: string } {
    const style = new RegExp(`<text:p text:style-name="([^"]+)">(?:<text:span[^>]*>)?${words}<`).exec(content)?.[1] ?? ''
    const props = new RegExp(`<style:style style:name="${style}"[^>]*>(?:(?!</style:style>).)*<style:text-properties ([^>]*)/>`).exec(content)?.[1] ?? ''
    const faceName = /style:font-name="([^"]+)"/.exec(props)?.[1] ?? ''
    const face = new RegExp(`<style:font-face style:name="${faceName}" svg:font-family="'([^']+)'`).exec(content)?.[1] ?? ''
    return { face, color: /fo:color="([^"]+)"/.exec(props)?.[1] ?? '' }
  }

  it('sets a quote, a list and a table with a settings comment in their own face and colour', () => {
    const cases = [
      ['<!-- font:{ family:"Inter" } color:purple -->\n> Quoted words', 'Quoted words'],
      ['<!-- font:{ family:"Inter" } color:purple -->\n- Listed words\n    - Nested words', 'Nested words'],
      ['<!-- font:{ family:"Inter" } color:purple -->\n7. Numbered words', 'Numbered words'],
      ['<!-- font:{ family:"Inter" } color:purple -->\n| Head |\n| --- |\n| Cell words |', 'Cell words'],
    ]
    for (const [markdown, words] of cases) {
      expect(lookOf(parts(markdown)['content.xml'], words), words).toEqual({ face: 'Inter', color: '#8944ab' })
    }
  })
})

describe('ODT page breaks', () => {
  it('breaks before a heading whose level breaks, also when the text breaks before pages too', () => {
    const styles = resolve({ text: { break: { before: 'page' } }, heading: { 1: { break: { before: 'page' } } } })
    const files = parts('first\n\n# Second', { styles })
    const name = /<text:h text:style-name="([^"]+)"[^>]*>Second</.exec(files['content.xml'])?.[1] ?? ''
    const own = new RegExp(`style:name="${name}"[^>]*>(?:(?!</style:style>).)*`).exec(files['content.xml'] + files['styles.xml'])?.[0] ?? ''
    expect(own).toContain('fo:break-before="page"')
  })
})
