import { describe, expect, it } from 'vitest'
import { cellFont, cellLines, cellTextMeasure, type TableFonts } from './table-measure'
import { widthVariables } from './table-rendering'

const fonts: TableFonts = {
  textSize: 16,
  family: 'Body',
  size: 1,
  weight: '400',
  letterSpacing: 0,
  headerFamily: null,
  headerWeight: null,
  headerSize: null,
  headerLetterSpacing: null,
  boldWeight: null,
  tableBold: null,
}
const family = (name: string) => `"${name}"`

describe('cell text for measuring', () => {
  it.each([
    ['**bold** and *it* `code`', ['bold and it code']],
    ['a<br>longer line<BR/>b', ['a', 'longer line', 'b']],
    ['[link](http://a.b) ![alt](p.png) <u>under</u>', ['link alt under']],
    ['a \\| b \\*star\\*', ['a | b *star*']],
  ])('%s', (text, lines) => {
    expect(cellLines(text)).toEqual(lines)
  })

  it('measures the widest line with letter spacing per character', () => {
    const measure = (_font: string, text: string) => text.length * 10
    expect(cellTextMeasure({ ...fonts, letterSpacing: 0.1 }, family, 'ab<br>abcd', { own: {}, look: null, isHeader: false }, measure)).toBeCloseTo(40 + 4 * 1.6)
    expect(cellTextMeasure(fonts, family, 'ab', { own: {}, look: null, isHeader: false }, () => null)).toBeNull()
  })
})

describe('cell fonts', () => {
  it.each([
    ['a body cell in the table font', {}, null, false, '400 16px Body'],
    ['a header cell in bold', {}, null, true, '650 16px Body'],
    ['a header cell of a table with its own weight: 300 more, at most 900', { font: { weight: 700 } }, null, true, '900 16px Body'],
    ['the table size and family of its own settings', { font: { size: 1.5, family: 'Own' } }, null, false, '400 24px "Own"'],
    ['a cell look before the table settings', { font: { family: 'Own' } }, { font: { family: 'Cell', weight: 300 } }, false, '300 16px "Cell"'],
  ])('%s', (_name, own, look, isHeader, font) => {
    expect(cellFont(fonts, family, { own, look, isHeader }).font).toBe(font)
  })
})

describe('column width variables', () => {
  const W = '(100% - var(--table-start, 1rem) - var(--table-end, 1rem))'
  it.each([
    ['default widths: none', [3, 3], null, ''],
    ['dash counts as parts of 60', [10, 20], null, `--table-width: calc(${W} * 0.5); --w-0: 16.667%; --w-1: 33.333%`],
    ['fit columns without a measure: none', [1, 20], null, ''],
    ['every column fit', [1, 1], [30, 90], `--table-width: min(120px, ${W}); --w-0: min(30px, 25%); --w-1: min(90px, 75%)`],
    ['a fit column beside a column of 30 dashes', [1, 30], [50, null],
      `--table-width: min(min(${W} * 0.5, max(${W} - 50px, ${W} * 0.25)) + min(50px, ${W} * 0.75), ${W}); --w-0: min(50px, 75%); --w-1: calc(min(50%, max(100% - 50px, 25%)) * 1)`],
  ])('%s', (_name, dashes, fit, want) => {
    expect(widthVariables(dashes, dashes.length, fit)).toBe(want)
  })
})
