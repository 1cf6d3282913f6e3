import { describe, expect, it } from 'vitest'
import { dataUrlBytes, imageLinks, replaceImageLinks } from '.'

describe('picture links', () => {
  it('reads decoded paths once each, in order', () => {
    const text = [
      '![a](<my picture.png>) and ![b](my%20picture.png "title")',
      '![c](  assets/x.png) ![](assets/x.png)',
      '![d](100%.png) [not a picture](y.png) ![e]',
      '![broken\n](z.png)',
    ].join('\n')
    expect(imageLinks(text)).toEqual(['my picture.png', 'assets/x.png', '100%.png'])
  })

  it('points links at new paths and keeps the rest of each link', () => {
    const text = '![a](assets/old.png "T") ![b](<assets/old.png>) ![c](assets/old%2Epng) ![d](other.png)'
    const map = new Map([['assets/old.png', 'assets/new.png']])
    expect(replaceImageLinks(text, map))
      .toBe('![a](assets/new.png "T") ![b](<assets/new.png>) ![c](assets/new.png) ![d](other.png)')
  })

  it('writes a new path with blanks in angle brackets so that it reads back', () => {
    const replaced = replaceImageLinks('![a](a.png)', new Map([['a.png', 'my (1) <photo>.png']]))
    expect(replaced).toBe('![a](<my (1) %3Cphoto%3E.png>)')
    expect(imageLinks(replaced)).toEqual(['my (1) <photo>.png'])
  })
})

describe('data URLs', () => {
  it.each([
    ['data:image/png;base64,AQID', [1, 2, 3]],
    ['data:image/png;base64, AQ\nID ', [1, 2, 3]],
    ['DATA:image/svg+xml,%3Csvg%3E', [...new TextEncoder().encode('<svg>')]],
    ['data:image/svg+xml;utf8,<svg>é', [...new TextEncoder().encode('<svg>é')]],
  ])('%s', (url, bytes) => {
    expect([...dataUrlBytes(url)!]).toEqual(bytes)
  })

  it.each(['data:text/plain,hi', 'data:image/png;base64,***', 'data:image/svg+xml,%E0%A4%A', 'assets/a.png'])('%s is no picture', (url) => {
    expect(dataUrlBytes(url)).toBeNull()
  })
})
