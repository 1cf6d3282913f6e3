// @vitest-environment jsdom
import { describe, expect, it } from 'vitest'
import { htmlToMarkdown } from './index'
import { readHtml } from '../html'
import { readRtf } from '../rtf'

const fromHtml = (html: string) => htmlToMarkdown(readHtml(new TextEncoder().encode(html)).body as HTMLElement)
const fromRtf = (body: string) => htmlToMarkdown(readRtf(new Uint8Array([...`{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Helvetica;}}{\\colortbl;\\red255\\green0\\blue0;\\red255\\green255\\blue0;}\n${body}}`].map((c) => c.charCodeAt(0)))).body as HTMLElement)

describe('htmlToMarkdown', () => {
  it.each([
    ['headings and marks', '<h2>Title <b>bold</b></h2><p>a <strong>b</strong> <em>c</em> <s>d</s> <u>e</u> <code>f</code></p>',
      '## Title bold\n\na **b** *c* ~~d~~ <u>e</u> `f`\n'],
    ['lists with a start and tasks', '<ol start="9"><li>nine</li><li>ten</li></ol><ul><li><input type="checkbox" checked> done</li><li><input type="checkbox"> open</li></ul>',
      '9. nine\n10. ten\n\n- [x] done\n- [ ] open\n'],
    ['a nested list', '<ul><li>a<ul><li>b</li></ul></li></ul>', '- a\n  - b\n'],
    ['a short table row filled, bars escaped', '<table><tr><td>a|b</td></tr><tr><td>c</td><td>d</td></tr></table>',
      '| a\\|b |  |\n| --- | --- |\n| c | d |\n'],
    ['a table inside a cell as its words', '<table><tr><td>cell<table><tr><td>nested</td><td>two</td></tr><tr><td>three</td></tr></table></td><td>b</td></tr><tr><td>c</td><td>d</td></tr></table>',
      '| cell nested two three | b |\n| --- | --- |\n| c | d |\n'],
    ['code blocks', '<pre>let a = 1<br>let b = 2</pre>', '```\nlet a = 1\nlet b = 2\n```\n'],
    ['a picture with a caption', '<p><img src="a b.png" alt="[x]"></p><p class="caption">The cap</p>', '![\\[x\\]](<a b.png> "The cap")\n'],
    ['empty paragraphs between and at the end', '<p>a</p><p></p><p>b</p><p></p><p></p>', 'a\n\n\n\nb\n'],
    ['a coloured span', '<p><span style="color: rgb(255, 0, 0)">red</span> and <mark>marked</mark></p>',
      '[red]{color:#ff0000} and [marked]{background:{ color:yellow }}\n'],
    ['a palette colour', '<p><span style="color:#d70015">red</span></p>', '[red]{color:red}\n'],
    ['near-black text is no colour', '<p><span style="color:#111">dark</span></p>', 'dark\n'],
    ['escapes', '<p>1. not a list *star* a_b _c [x](y) &lt;div&gt;</p>', '1\\. not a list \\*star\\* a_b \\_c \\[x\\](y) \\<div>\n'],
    ['typed boxes', '<p>☐ open</p><p>☑ done</p>', '- [ ] open\n\n- [x] done\n'],
    ['a link without an address', '<p><a>plain</a></p>', 'plain\n'],
  ])('%s', (_, html, markdown) => expect(fromHtml(html)).toBe(markdown))

  it('gives the empty text for an empty body', () => expect(fromHtml('<p></p>')).toBe(''))

  it('reads a file that names no charset and is no UTF-8 as Windows-1252, as browsers do', () => {
    const bytes = (text: string) => new Uint8Array([...text].map((c) => c.charCodeAt(0)))
    expect(htmlToMarkdown(readHtml(bytes('<p>Gr\xfc\xdfe aus K\xf6ln</p>')).body as HTMLElement)).toBe('Grüße aus Köln\n')
    expect(fromHtml('<p>Grüße</p>')).toBe('Grüße\n')
  })

  it('leaves out what a browser does not show', () => {
    expect(fromHtml('<p>shown</p><p hidden>attribute</p><div style="color: red; display : none">style</div><template><p>tpl</p></template><p>end</p>')).toBe('shown\n\nend\n')
  })

  it('leaves out control characters, which no Markdown file holds, and keeps tabs in code', () => {
    expect(fromRtf("a\\'00b\\'07c\\u1?d\\par")).toBe('abcd\n')
    expect(fromHtml('<p>a\u0007b\u0001c</p><pre>x\ty</pre>')).toBe('abc\n\n```\nx\ty\n```\n')
  })
})

describe('readHtml', () => {
  it('reports foreign styles and scripts as lost and drops the script with its text', () => {
    const result = readHtml(new TextEncoder().encode('<style>p{}</style><p style="font-size:20px">a</p><script>alert("boom")</script><video></video>'))
    expect([...result.lost].sort()).toEqual(['media', 'scripts', 'styles'])
    expect(htmlToMarkdown(result.body as HTMLElement)).toBe('a\n')
  })

  it('brings the program\'s own text-wrapped pictures back as block settings', () => {
    const own = '<html><head><meta name="generator" content="Scrivelle"><style>body{}</style></head><body>'
      + '<div class="wrapping"><figure class="wrap wrap-right"><img src="assets/p.png" alt="P" style="width:120pt"></figure><p>Text</p></div></body></html>'
    const result = readHtml(new TextEncoder().encode(own))
    expect([...result.lost]).toEqual([])
    expect(htmlToMarkdown(result.body as HTMLElement)).toBe('<!-- align:right wrap:text width:120 -->\n![P](assets/p.png)\n\nText\n')
  })

  it('stores data-address pictures and decodes by the charset a meta names', () => {
    const png = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg=='
    const bytes = new Uint8Array([...`<meta charset="windows-1252"><p>caf\xe9</p><p><img src="data:image/png;base64,${png}"></p><p><img src="data:image/png;base64,AAAA"></p>`].map((c) => c.charCodeAt(0)))
    const result = readHtml(bytes)
    expect(result.images!.map(([name]) => name)).toEqual([expect.stringMatching(/\.png$/)])
    expect(htmlToMarkdown(result.body as HTMLElement)).toMatch(/^café\n\n!\[\]\([^)]+\.png\)\n$/)
  })
})

describe('RTF to Markdown', () => {
  it.each([
    ['a size heading over a body', '\\fs32 Big\\par\\fs24 Body.\\par', '# Big\n\nBody.\n'],
    ['colours and highlights as spans', '{\\cf1 red} {\\highlight2 hi}\\par', '[red]{color:#ff0000} [hi]{background:{ color:#ffff00 }}\n'],
    ['an empty paragraph', 'a\\par\\par b\\par', 'a\n\n\n\nb\n'],
  ])('%s', (_, body, markdown) => expect(fromRtf(body)).toBe(markdown))
})
