import { describe, expect, it } from 'vitest'
import { accentColour, rootStyle, toolbarGradient } from './variables'

describe('root style of the appearance settings', () => {
  it('with defaults sets the original tones, no tint and no accent without a system colour', () => {
    const { variables, attributes } = rootStyle({ theme: 'auto', accent: 'system' }, null)
    expect(attributes['data-theme']).toBeNull()
    expect(variables['--accent']).toBeNull()
    expect(variables['--accent--dark']).toBeNull()
    expect(variables['--tint']).toBeNull()
    expect(Number(variables['--lightness--sidebar'])).toBeCloseTo(0.958, 6)
    expect(Number(variables['--lightness--sidebar--dark'])).toBeCloseTo(0.2106, 4)
    expect(variables['--labels--contrast']).toBe('32.5%')
    expect(variables['--handles--contrast']).toBe('28%')
    expect(variables['--handles--contrast--hover']).toBe('46%')
    expect(variables['--handles--contrast--dark']).toBe('9.8%')
    expect(variables['--handles--contrast--hover--dark']).toBe('19.3%')
    expect(variables['--scrollbar--contrast--dark']).toBe('5%')
    expect(variables['--shadows--shown']).toBe('1')
    expect(variables['--borders--shown']).toBe('0')
    expect(variables['--group--headings']).toBe('oklch(from #2f7bff min(l, 0.72) c h)')
    expect(variables['--group--headings--dark']).toBe('#409cff')
    expect(attributes['data-flat-inputs']).toBeNull()
  })

  it.each([
    ['system', '#0078d7', '#0078d7'],
    ['system', null, null],
    ['none', '#0078d7', null],
    ['#ff0000', '#0078d7', '#ff0000'],
  ])('accent %s with system colour %s is %s', (accent, system, colour) => {
    expect(accentColour(accent, system)).toBe(colour)
    const style = rootStyle({ accent }, system)
    expect(style.variables['--accent']).toBe(colour)
    expect(style.variables['--accent--dark']).toBe(colour && `oklch(from ${colour} calc(l + 0.12) calc(c * 0.9) h)`)
  })

  it('a tinted tone with flat dark inputs and sharp borders', () => {
    const { variables, attributes } = rootStyle(
      { theme: 'dark', tones: { light: 'paper', dark: 'slate' }, topBars: { light: 'sharp', dark: 'sharp' }, tone: { dark: { flatInputs: true } } },
      null,
    )
    expect(attributes['data-theme']).toBe('dark')
    expect(variables['--tint']).toBe('#d6a613')
    expect(variables['--tint--dark']).toBe('#5c88c5')
    expect(attributes['data-flat-inputs']).toBe('dark')
    expect(variables['--borders--shown']).toBe('1')
    expect(variables['--shadows--shown']).toBe('0')
    const L = 0.86 + 0.14 * 0.6
    expect(Number(variables['--borders--offset'])).toBeCloseTo(-2 * 0.45 * (0.472 * L - 0.321), 9)
    expect(Number(variables['--borders--offset--dark'])).toBeCloseTo(Math.sqrt(2) * Math.max(0.25 - 0.9 * 0.33 * Math.cbrt(0.3), 0.06), 9)
  })

  it('the light toolbar gradient is held at full lightness', () => {
    expect(toolbarGradient({ topBars: { light: 'smooth', dark: 'smooth' } }).light).toBe(1)
    expect(toolbarGradient({}).light).toBeCloseTo(0.958, 6)
  })
})
