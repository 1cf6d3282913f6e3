import { describe, expect, it } from 'vitest'
import { applyPictureThemes, imageThemeVariants, pictureThemes, themePattern, themeVariantPaths, variantPath } from '.'

const on = { separate: true, light: '*', dark: '*.dark' }

describe('theme patterns and variant paths', () => {
  it.each([
    [' <*-dark>? ', '*-dark'],
    ['dark/*', 'dark/*'],
    ['a:b|*', 'ab*'],
    ['*-*', null],
    ['none', null],
    [7, null],
  ])('themePattern(%j) is %j', (value, pattern) => {
    expect(themePattern(value)).toBe(pattern)
  })

  it.each([
    ['chart.png', '*.dark', 'chart.dark.png'],
    ['assets/guide.ja.png', '*.dark', 'assets/guide.dark.ja.png'],
    ['chart.png', 'dark/*', 'dark/chart.png'],
    ['.hidden.png', '*-d', '.hidden-d.png'],
    ['noext', '*_dark', 'noext_dark'],
    ['chart.png', '$&-*', '$&-chart.png'],
    ['chart.png', '*', 'chart.png'],
    ['chart.png', null, 'chart.png'],
    ['HTTPS://x/chart.png', '*.dark', 'HTTPS://x/chart.png'],
    ['data:image/png;base64,AA', '*.dark', 'data:image/png;base64,AA'],
  ])('variantPath(%s, %s) is %s', (path, pattern, variant) => {
    expect(variantPath(path, pattern)).toBe(variant)
  })
})

describe('picture themes', () => {
  it.each([
    ['separate off', { theme: { separate: 'custom', dark: '*-d' } }, { ...on, separate: false }, null],
    ['no block settings', undefined, on, { light: '*', dark: '*.dark' }],
    ['a block without variants', { theme: { separate: 'none' } }, on, null],
    ['the application patterns', {}, on, { light: '*', dark: '*.dark' }],
    ['own patterns', { theme: { separate: 'custom', light: 'l/*', dark: '*-d' } }, on, { light: 'l/*', dark: '*-d' }],
    ['an invalid own pattern', { theme: { separate: 'custom', dark: '**' } }, on, { light: '*', dark: '*.dark' }],
    ['own patterns while not custom', { theme: { separate: 'default', dark: '*-d' } }, on, { light: '*', dark: '*.dark' }],
    ['invalid application patterns', {}, { separate: true, light: 'x', dark: '' }, { light: '*', dark: '*' }],
  ])('%s', (_, block, settings, themes) => {
    expect(pictureThemes(block, settings)).toEqual(themes)
  })

  it('points picture blocks in quotes and lists at their variants', () => {
    const blocks = [
      { type: 'image', path: 'a.png', settings: {} },
      { type: 'quote', blocks: [{ type: 'image', path: 'b.png', settings: { theme: { separate: 'custom', light: '*-l' } } }] },
      { type: 'list', items: [{ blocks: [{ type: 'image', path: 'c.png', settings: { theme: { separate: 'none' } } }] }] },
      { type: 'image', path: 'd.png' },
    ]
    applyPictureThemes(blocks, on, { withDark: true })
    expect(blocks).toEqual([
      { type: 'image', path: 'a.png', darkPath: 'a.dark.png', settings: {} },
      { type: 'quote', blocks: [{ type: 'image', path: 'b-l.png', darkPath: 'b.dark.png', settings: { theme: { separate: 'custom', light: '*-l' } } }] },
      { type: 'list', items: [{ blocks: [{ type: 'image', path: 'c.png', settings: { theme: { separate: 'none' } } }] }] },
      { type: 'image', path: 'd.png', darkPath: 'd.dark.png' },
    ])
  })

  const text = [
    '<!-- theme:{ separate:custom dark:"*-night" } -->',
    '> ![a](assets/a.png)',
    '',
    '<!-- width:120 -->',
    '![b](<assets/my b.png>)  ',
    '',
    '![c](assets/c.png) with words',
    '',
    '![e](assets/e.png)',
    '<!-- theme:{ separate:none } -->',
    '![d](assets/d.png)',
  ].join('\n')

  it('reads the variants of each picture line from the comment above it', () => {
    const off = { separate: false, light: '*', dark: '*.dark' }
    expect([...imageThemeVariants(text, off)]).toEqual([
      ['assets/a.png', [{ light: '*', dark: '*-night' }]],
      ['assets/my b.png', [{ light: '*', dark: '*.dark' }]],
      ['assets/e.png', [{ light: '*', dark: '*.dark' }]],
    ])
    expect([...imageThemeVariants(text, off, { isWritten: true }).keys()]).toEqual(['assets/a.png'])
  })

  it('lists the variant paths of the asked shades', () => {
    expect(themeVariantPaths(text, on)).toEqual(['assets/a-night.png', 'assets/my b.dark.png', 'assets/e.dark.png'])
    expect(themeVariantPaths(text, on, { shades: ['light'] })).toEqual([])
  })
})
