import { describe, expect, it } from 'vitest'
import {
  factoryPaperValue,
  pageOfPaper,
  paperFromSize,
  paperLabel,
  paperOfPage,
  paperOfSize,
  paperSizeKey,
  textWidth,
} from './paper'

describe('paper of page settings', () => {
  it.each([
    ['nothing', {}, { format: 'a4', width: 595, height: 842 }],
    ['a listed size', { size: 'letter' }, { format: 'letter', width: 612, height: 792 }],
    ['landscape', { size: 'a5', orientation: 'landscape' }, { format: 'a5', width: 595, height: 420 }],
    ['a custom size equal to A4', { size: '595x842' }, { format: 'a4', width: 595, height: 842 }],
    ['the same turned', { size: '842x595' }, { format: 'a4', width: 842, height: 595 }],
    ['a custom size', { size: '700x500' }, { format: 'custom', width: 700, height: 500 }],
    ['a decimal custom size', { size: '500.5x700' }, { format: 'custom', width: 500.5, height: 700 }],
    ['an unknown size', { size: 'quarto', orientation: 'landscape' }, { format: 'a4', width: 842, height: 595 }],
  ])('%s', (_name, page, paper) => {
    expect(paperOfPage(page)).toEqual(paper)
  })

  it('stores a paper as the keys it needs and reads it back', () => {
    expect(pageOfPaper(paperOfPage({ size: '700x500' }))).toEqual({ size: '700x500' })
    expect(pageOfPaper(paperOfPage({ size: '842x595' }))).toEqual({ size: 'a4', orientation: 'landscape' })
    expect(pageOfPaper(factoryPaperValue)).toEqual({ size: 'a4' })
    expect(paperSizeKey(paperOfPage({ size: '700x500' }))).toBe('500x700')
    expect(paperOfSize('500x700', 'landscape')).toEqual({ format: 'custom', width: 700, height: 500 })
  })

  it('matches measured sizes to listed papers within the tolerance, else clamps', () => {
    expect(paperFromSize({ width: 612.4, height: 791 })).toEqual({ format: 'letter', width: 612, height: 792 })
    expect(paperFromSize({ width: 50.4, height: 3000 })).toEqual({ format: 'custom', width: 144, height: 1440 })
  })

  it('labels papers and measures the text width', () => {
    expect(paperLabel('500x700')).toBe('500 × 700 pt')
    expect(paperLabel('a4', (key) => (key === 'page.size.a4' ? 'A4' : null))).toBe('A4')
    expect(paperLabel('a4')).toBe('a4')
    expect(textWidth(factoryPaperValue, { margin: { left: 64, right: 64 } })).toBe(467)
  })
})
