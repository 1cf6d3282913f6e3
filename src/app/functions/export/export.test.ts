// @vitest-environment jsdom
import { describe, expect, it, vi } from 'vitest'
import { toBlocks } from '@/app/functions/blocks'
import { ImageStore } from '@/app/functions/pictures'
import { pngOf } from '@/app/functions/pictures/png'
import { setWordsLanguage } from '@/app/functions/words'
import { resolve } from '@/config/document/schema/looks'
import { exportDocument } from '.'
import { writeHtml } from './html'
import { writeText } from './text'

const png = pngOf({ width: 2, height: 1, channels: 4, data: new Uint8Array(8).fill(200) })
const decode = (bytes: unknown) => new TextDecoder().decode(bytes as Uint8Array)
const parse = (html: string) => new DOMParser().parseFromString(html, 'text/html')

describe('the export dispatcher', () => {
  it('writes "htm" exactly as "html", with the pictures the store holds', async () => {
    const text = '# Notes\n\n![cat](assets/cat.png "A cat")\n\nText.'
    const images = new ImageStore([['assets/cat.png', png]])
    const [htm, html] = await Promise.all(['htm', 'HTML'].map((format) => exportDocument(text, format, 'Notes', { images })))
    expect(htm).toEqual(html)
    const page = parse(decode(html))
    expect(page.querySelector('figure img')?.getAttribute('src')).toMatch(/^data:image\/png;base64,/)
    expect(page.querySelector('figcaption')?.textContent).toBe('A cat')
    expect(page.querySelector('meta[name=generator]')?.getAttribute('content')).toBe('Scrivelle')
  })

  it('never reads a picture for plain text, and writes it as UTF-8 without a byte-order mark', async () => {
    const readImage = vi.fn(async () => ({ bytes: png }))
    const bytes = await exportDocument('Grüße ![x](a.png)\n\n- a', 'txt', 'N', { readImage, images: new ImageStore([['a.png', png]]) })
    expect(readImage).not.toHaveBeenCalled()
    expect([...(bytes as Uint8Array).slice(0, 3)]).not.toEqual([0xef, 0xbb, 0xbf])
    expect(decode(bytes)).toBe('Grüße x\n\n• a')
  })

  it("reads a file's byte-order mark as no character: its front matter stays front matter", async () => {
    const page = parse(decode(await exportDocument('\uFEFF---\ntitle: Notes\n---\n# A', 'html', 'N', {})))
    expect(page.body.textContent?.trim()).toBe('A')
    expect(decode(await exportDocument('\uFEFFGrüße', 'txt', 'N'))).toBe('Grüße')
  })

  it('writes a missing picture as its alt text and fails no export for it', async () => {
    const page = parse(decode(await exportDocument('![The view](gone.png)', 'html', 'N', {})))
    expect(page.body.innerHTML.trim()).toBe('<p>The view</p>')
  })

  it('puts the document tones in place of "primary" and "secondary", in the model and the looks', async () => {
    const styles = resolve({ colors: { primary: { light: 'blue' }, secondary: { light: '#123456' } } })
    const html = decode(await exportDocument('<span style="color: secondary">x</span> y', 'html', 'N', { styles }))
    expect(html).toMatch(/body > p \{[^}]*color: #0040dd/)
    expect(html).toMatch(/body > blockquote \{[^}]*color: #123456/)
  })

  it('bundles the pictures the text uses, with their theme variants', async () => {
    const images = new ImageStore([['assets/a.png', png], ['assets/a.dark.png', png], ['assets/unused.png', png]])
    const result = await exportDocument('![a](assets/a.png)', 'textbundle', 'N', { images, imageThemes: { separate: true, light: '*', dark: '*.dark' } })
    expect('bundle' in result && result.bundle.images.map(([name]) => name).sort()).toEqual(['assets/a.dark.png', 'assets/a.png'])
  })

  it('says which formats it cannot write yet', async () => {
    setWordsLanguage('en')
    await expect(exportDocument('x', 'xyz', 'N')).rejects.toMatchObject({ kind: 'io', message: expect.stringContaining('XYZ') })
  })
})

describe('the HTML writer', () => {
  it('closes the wrapping division of a text-wrapped picture before the next table', () => {
    const pictures = new Map([['a.png', { type: 'image/png', bytes: png, width: 2, height: 1 }]])
    const text = '<!-- wrap:text align:left -->\n![a](a.png)\n\nBeside.\n\n| x | y |\n|---|---|\n| 1 | 2 |'
    const page = parse(writeHtml(toBlocks(text, { images: true }), 'T', text, { pictures }))
    const wrapping = page.querySelector('body > div.wrapping')
    expect([...wrapping!.children].map((child) => child.tagName)).toEqual(['FIGURE', 'P'])
    expect(wrapping!.querySelector('figure')!.className).toBe('wrap wrap-left')
    expect(wrapping!.nextElementSibling?.tagName).toBe('TABLE')
    expect(page.querySelector('style')!.textContent).toContain('figure.wrap-left { float: left;')
  })

  it.each([
    ['a block writes only what its own settings set', '<!-- align:center -->\nMiddle.', '<p style="text-align: center">Middle.</p>'],
    ['an own family in its fallback list, a size in pt', '<!-- font:{ family:Georgia size:1.5 } -->\n# Big', '<h1 style="font-family: &quot;Georgia&quot;, -apple-system, BlinkMacSystemFont, &quot;Segoe UI&quot;, Helvetica, Arial, sans-serif; font-size: 16.5pt">Big</h1>'],
    ['a link that is no address keeps its text only', '[go](vbscript:msgbox) [mail](mailto:a@b.c)', '<p>go <a href="mailto:a@b.c">mail</a></p>'],
    ['palette colours in their light values', 'A [red]{color:red background:{ color:yellow }} word', '<p>A <span style="color: #d70015; background-color: #ffd60a">red</span> word</p>'],
  ])('%s', (_name, text, body) => {
    const html = writeHtml(toBlocks(text), 'T', text)
    expect(html.slice(html.indexOf('<body>\n') + 7, html.indexOf('\n</body>'))).toBe(body)
  })

  it('sets a table with its own settings in its own face, size and colour', () => {
    const text = '<!-- font:{ family:Cantarell size:1.5 } color:red margin:{ left:2 } -->\n| Head |\n| --- |\n| cell |'
    const table = parse(writeHtml(toBlocks(text), 'T', text)).querySelector('table')!
    expect(table.style.fontFamily).toMatch(/^"?Cantarell"?,/)
    expect(table.style.fontSize).toBe('16.5pt')
    expect(table.style.color).toMatch(/#d70015|rgb\(215, 0, 21\)/)
    expect(table.style.marginLeft).toBe('22pt')
  })

  it('writes the head of an imported file in place of its own title, and only its title and named metas', () => {
    const head = '<title>Imported</title>\n<meta name="author" content="Ann">\n<script>alert(1)</script>\n<meta http-equiv="refresh" content="0">'
    const page = parse(writeHtml(toBlocks('x'), 'Mine', 'x', { properties: { head } }))
    expect(page.title).toBe('Imported')
    expect(page.querySelector('meta[name=author]')?.getAttribute('content')).toBe('Ann')
    expect(page.querySelectorAll('script, meta[http-equiv]')).toHaveLength(0)
  })

  // The body is also placed into the program's own page for printing, where a script could call the host.
  it('lets no document bring markup or script in through attributes, captions or font names', () => {
    const hostile = 'x" onload="alert(1)" <b>bold</b> </style><script>alert(1)</script>'
    const text = [
      `[link](javascript:alert(1)) [spaced](  JaVa\tScRiPt:alert(1)) [ok](https://example.com/?a="b") ![${hostile}](a.png "${hostile.replace(/"/g, '')}")`,
      '',
      `![${hostile}](a.png "t </style><b>x</b>")`,
    ].join('\n')
    const styles = resolve({ text: { font: { family: hostile } }, code: { block: { font: { family: hostile } } } })
    const pictures = new Map([['a.png', { type: 'image/png"><script>alert(1)</script>', bytes: png, width: 2, height: 1 }]])
    const html = writeHtml(toBlocks(text, { images: true }), `T ${hostile}`, text, { styles, pictures, fontNames: { text: hostile } })
    const page = parse(html)
    expect(page.querySelectorAll('script, b, [onload]')).toHaveLength(0)
    expect(page.querySelectorAll('style')).toHaveLength(1)
    expect([...page.body.children].map((child) => child.tagName)).toEqual(['P', 'FIGURE'])
    expect([...page.querySelectorAll('a')].map((a) => a.getAttribute('href'))).toEqual(['https://example.com/?a="b"'])
    expect(page.querySelector('figcaption')!.textContent).toBe('t </style><b>x</b>')
    expect(page.querySelector('style')!.textContent).not.toMatch(/<\/?(?:style|script)/)
  })
})
