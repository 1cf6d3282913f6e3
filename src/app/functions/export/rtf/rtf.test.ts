import { describe, expect, it } from 'vitest'
import { toBlocks } from '@/app/functions/blocks'
import { type Picture } from '@/app/functions/pictures'
import { pngOf } from '@/app/functions/pictures/png'
import { resolve } from '@/config/document/schema/looks'
import type { WriterOptions } from '../paged'
import { escapeRtf, fieldAddress, writeRtf } from '.'

const rtf = (markdown: string, options: WriterOptions = {}) => writeRtf(toBlocks(markdown, { images: true }), 'Doc', markdown, options)

const png = pngOf({ width: 2, height: 1, channels: 3, data: new Uint8Array(6) })
const pictures = new Map<string, Picture | null>([['a.png', { kind: 'png', type: 'image/png', extension: 'png', bytes: png, width: 20, height: 10 }]])

describe('RTF document', () => {
  it('begins with the header, is plain ASCII and ends with a closing brace and a new line', () => {
    const text = rtf('# Grüße 😀\n\n- a\n\n> quote')
    expect(text.startsWith('{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1')).toBe(true)
    expect(/^[\x00-\x7f]*$/.test(text)).toBe(true)
    expect(text.endsWith('}\n')).toBe(true)
  })

  it('starts the colour table with the three fixed colours, and writes list tables only for lists', () => {
    const plain = rtf('text')
    expect(plain).toContain('{\\colortbl;\\red0\\green0\\blue0;\\red5\\green99\\blue193;\\red110\\green110\\blue110;}')
    expect(plain).not.toContain('listtable')
    const listed = rtf('3. three\n4. four')
    expect(listed).toContain('{\\*\\listtable{\\list\\listtemplateid1\\listhybrid{\\listlevel\\levelnfc0\\levelnfcn0\\leveljc0\\levelstartat3\\levelfollow0{\\leveltext\\\'02\\\'00.;}{\\levelnumbers\\\'01;}\\fi-360\\li720}')
    expect(listed).toContain('{\\*\\listoverridetable{\\listoverride\\listid1\\listoverridecount0\\ls1}}')
    expect(listed).toContain('\\ls1\\ilvl0\\fi-360')
    expect(listed).toContain('{\\listtext\\f0 4.\\tab}')
  })

  it('writes the page and the style sheet names', () => {
    const text = rtf('x')
    expect(text).toContain('\\paperw11900\\paperh16840\\margl1280\\margr1280\\margt960\\margb960\\widowctrl')
    for (const name of ['Normal;', 'heading 1;', 'heading 6;', 'Quote;', 'Source Code;', 'Horizontal Rule;', 'Verbatim Char;', 'Hyperlink;', 'Figure;', 'Image Caption;']) expect(text).toContain(name)
  })

  it('lowers an inline picture of a 12 pt paragraph, 15 pt high, by \\dn6', () => {
    const text = rtf('a ![p](a.png) b', { pictures, styles: resolve({ text: { font: { size: 12 } } }) })
    expect(text).toMatch(/\{\\dn6\{\\pict\{\\\*\\picprop\{\\sp\{\\sn wzDescription\}\{\\sv p\}\}\}\\pngblip\\picw20\\pich10\\picwgoal600\\pichgoal300\n[0-9a-f\n]+\}\}/)
  })

  it('keeps the group nesting of a link whose address holds braces and backslashes', () => {
    const text = rtf('[x](http://a.org/a}b{c\\\\d"e)')
    expect(text).toContain('{\\field{\\*\\fldinst{HYPERLINK "http://a.org/a%7Db%7Bc%5Cd%22e"}}{\\fldrslt{\\cs11\\ul\\cf2 x}}}')
  })

  it('gives an own code font Courier New as its alternative', () => {
    const text = rtf('<!-- font:{ family:"Mono Own" } -->\n```\ncode\n```', { fontNames: { 'own code.block 400 Mono Own': 'Mono Own' } })
    expect(text).toMatch(/\{\\f\d+\\fnil\\fcharset0 Mono Own\{\\\*\\falt Courier New\};\}/)
  })

  it('writes an imported info group back only when it is one whole group', () => {
    expect(rtf('x', { properties: { info: '{\\info{\\title T}}' } })).toContain('\n{\\info{\\title T}}\n')
    expect(rtf('x', { properties: { info: '{\\info{\\title T}}}' } })).not.toContain('\\info')
  })

  it('writes table rows with padding, a repeated header, cell edges and aligned cells', () => {
    const text = rtf('| a | b |\n|---|---:|\n| c | d |')
    expect(text).toMatch(/\\trowd\\trgaph120\\trpaddl120\\trpaddr120\\trpaddfl3\\trpaddfr3\\trpaddt60\\trpaddb60\\trpaddft3\\trpaddfb3\\trleft0\\trhdr\\clbrdrt\\brdrs\\brdrw10.*\\cellx4670.*\\cellx9340\n/)
    expect(text).toMatch(/\\pard\\plain\\intbl[^ ]*\\qr[^ ]* d\\cell/)
    expect(text).toContain('\\row\n\\pard\\plain')
  })

  it('writes a missing picture as its alt text', () => {
    expect(rtf('![the alt](gone.png)')).toContain(' the alt\\par')
  })
})

describe('escapeRtf', () => {
  it.each([
    ['braces and backslashes', '{a\\b}', '\\{a\\\\b\\}'],
    ['a character beyond the basic plane', '😀', '\\u-10179?\\u-8704?'],
    ['latin letters', 'é', '\\u233?'],
    ['a tab, and control characters dropped', 'a\tb\u0001\n', 'a\\tab b'],
  ])('%s', (_name, text, escaped) => {
    expect(escapeRtf(text)).toBe(escaped)
  })

  it('percent-encodes what a field address cannot hold', () => {
    expect(fieldAddress('http://a.org/ä b?q="1"&x={}')).toBe('http://a.org/%C3%A4%20b?q=%221%22&x=%7B%7D')
  })
})
