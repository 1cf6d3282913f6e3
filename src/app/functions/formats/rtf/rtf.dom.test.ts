// @vitest-environment jsdom
import { describe, expect, it } from 'vitest'
import { readRtf } from './index'

const rtf = (body: string, head = '') =>
  new Uint8Array([...`{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Helvetica;}{\\f1\\fmodern Courier New;}}${head}\n${body}}`].map((c) => c.charCodeAt(0)))
const html = (body: string, head = '') => (readRtf(rtf(body, head)).body as HTMLElement).innerHTML

describe('readRtf', () => {
  it.each([
    ['\\uc1\\u8226?\\par', '<p>•</p>'],
    ['\\uc0\\u8226?\\par', '<p>•?</p>'],
    ['\\u-10179?\\u-8704?\\par', '<p>😀</p>'],
    ["caf\\'e9 \\{a\\\\b\\}\\par", '<p>café {a\\b}</p>'],
    ['a\\line b\\tab c\\par', '<p>a<br>b\tc</p>'],
    ['{\\b bold} {\\i it}\\par', '<p><strong>bold</strong> <em>it</em></p>'],
    ["{\\upr{a\\'3f b}{\\*\\ud{a\\u12354? b}}} c\\par", '<p>a\u3042 b c</p>'],
    ['{\\f1 code()}\\par{\\f1 more}\\par', '<pre><code>code()\nmore</code></pre>'],
    ['{\\f1 const x = 1\\line\nlog(x)}\\par', '<pre><code>const x = 1\nlog(x)</code></pre>'],
    ['{\\field{\\*\\fldinst HYPERLINK "https://x.org/?a=1&b=\\}"}{\\fldrslt link}}\\par', '<p><a href="https://x.org/?a=1&amp;b=}">link</a></p>'],
  ])('%s', (body, expected) => expect(html(body)).toBe(expected))

  it('decodes bytes in the document\'s code page when the font names no charset, else in the font\'s', () => {
    const cyrillic = "\\'cf\\'f0\\'e8\\'e2\\'e5\\'f2"
    const read = (text: string) => (readRtf(new Uint8Array([...text].map((c) => c.charCodeAt(0)))).body as HTMLElement).innerHTML
    expect(read(`{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0 Arial;}}\\f0 ${cyrillic}\\par}`)).toBe('<p>Привет</p>')
    expect(read(`{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0\\fcharset204 Arial;}{\\f1\\fcharset0 Arial;}}\\f0 ${cyrillic} \\f1 caf\\'e9\\par}`)).toBe('<p>Привет café</p>')
  })

  it('skips exactly the bytes of \\bin, even when they hold braces', () => {
    expect(html('{\\*\\blob\\bin4 }}{{}before\\par after\\par')).toBe('<p>before</p><p>after</p>')
  })

  it('reads past groups nested beyond the depth bound without failing', () => {
    expect(html(`${'{'.repeat(5000)}deep${'}'.repeat(5000)}\\par ok\\par`)).toContain('<p>ok</p>')
  })

  it('guesses headings from sizes when no style names them', () => {
    expect(html('\\fs32 Title\\par\\fs24 Body text here.\\par\\b Note:\\b0\\par')).toBe(
      '<h1>Title</h1><p>Body text here.</p><p><strong>Note:</strong></p>')
  })

  it('takes headings from style names', () => {
    const head = '{\\stylesheet{\\s0 Normal;}{\\s1\\b\\fs28 heading 1;}{\\*\\cs10 Default Paragraph Font;}}'
    expect(html('\\pard\\s1 Intro\\par\\pard\\s0 Text\\par', head)).toBe('<h1>Intro</h1><p>Text</p>')
  })

  it('builds lists from list texts, nested by level', () => {
    const body = '{\\listtext 1.\\tab}\\ls1 One\\par{\\listtext 2.\\tab}Two\\par\\ilvl1{\\listtext \\u8226?\\tab} Sub\\par\\pard After\\par'
    expect(html(body)).toBe('<ol><li>One</li><li>Two<ul><li>Sub</li></ul></li></ol><p>After</p>')
  })

  it('builds tables, filling cells with their paragraphs', () => {
    expect(html('\\trowd\\cellx1000\\cellx2000\\pard\\intbl a\\cell b\\cell\\row\\pard\\intbl c\\cell\\cell\\row\\pard x\\par')).toBe(
      '<table><tbody><tr><td>a</td><td>b</td></tr><tr><td>c</td><td></td></tr></tbody></table><p>x</p>'.replace('<tbody>', '').replace('</tbody>', ''))
  })

  it('keeps one picture of a word processor that writes each twice, and drops others as lost', () => {
    const png = '89504e470d0a1a0a0000000d4948445200000001000000010806000000'
    const result = readRtf(rtf(`{\\*\\shppict{\\pict\\pngblip\\picw1\\pich1 ${png}}}{\\nonshppict{\\pict\\wmetafile8 0102}}\\par`))
    expect([...result.lost]).toEqual([])
    expect(result.images!.length).toBe(1)
    expect((result.body as HTMLElement).innerHTML).toMatch(/^<p><img src="[^"]+\.png" alt=""><\/p>$/)
    expect([...readRtf(rtf('{\\pict\\emfblip 0102}\\par')).lost]).toEqual(['images'])
  })

  it('reports text in footnotes, comments and running rows as lost', () => {
    const result = readRtf(rtf('{\\header head}a{\\footnote note}{\\*\\annotation remark}\\par'))
    expect([...result.lost].sort()).toEqual(['comments', 'footnotes', 'running'])
    expect((result.body as HTMLElement).innerHTML).toBe('<p>a</p>')
  })

  it('keeps a page-number field of a footer out of the body', () => {
    const result = readRtf(rtf('{\\footer\\pard{\\field{\\*\\fldinst PAGE}{\\fldrslt 2}}\\par}\\pard Body\\par'))
    expect((result.body as HTMLElement).innerHTML).toBe('<p>Body</p>')
    expect([...result.lost]).toEqual(['running'])
  })

  it('keeps headings that an outline list numbers without a visible number', () => {
    const head = '{\\stylesheet{\\s0 Normal;}{\\s1\\b\\fs32 Heading 1;}{\\s2\\b\\fs28 Heading 2;}}'
    const body = '\\pard\\s1\\outlinelevel0{\\listtext\\pard\\plain \\tab}\\ls1 One\\par\\pard\\s2\\outlinelevel1{\\listtext\\pard\\plain \\tab}\\ls1\\ilvl1 Two\\par\\pard\\s0 Text\\par'
    expect(html(body, head)).toBe('<h1>One</h1><h2>Two</h2><p>Text</p>')
  })

  it('leaves out text that a tracked change deleted, as DOCX and ODT do', () => {
    expect(html('Kept {\\deleted\\revauthdel1 gone}text {\\revised added}\\par')).toBe('<p>Kept text added</p>')
  })

  it('refuses what is not RTF', () => {
    expect(() => readRtf(new TextEncoder().encode('hello'))).toThrow(expect.objectContaining({ message: 'It is not an RTF file.' }))
  })
})
