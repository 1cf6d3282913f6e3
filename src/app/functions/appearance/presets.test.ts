import { describe, expect, it } from 'vitest'
import { contrastPercent, presetOverride, presetValues, resolvedPreset, themePair, toneLightness, type Plain } from './presets'
import { documentColors } from '@/config/document/colors'

describe('presets and own values', () => {
  const appearance: Plain = {
    topBars: { light: 'sharp', dark: 'straight' },
    tones: { light: 'paper', dark: 'no-such-tone' },
    palette: { light: 'duo', dark: 'vivid' },
    topBar: { light: { gradient: 40, buttons: 'none' } },
    tone: { dark: { tint: '#123456' } },
  }

  it.each([
    ['topBars', 'light', 'iconsContrast', 60],
    ['topBars', 'dark', 'iconsContrast', 40],
    ['topBars', 'dark', 'borderContrast', 50],
    ['tones', 'light', 'tint', '#d6a613'],
    ['tones', 'light', 'labelContrast', 23],
    // A name not in the table falls back to the first preset.
    ['tones', 'dark', 'secondaryBrightness', 26],
    ['tones', 'dark', 'scrollbarContrast', 5],
    ['palette', 'light', 'blocks', 'blue'],
    ['palette', 'dark', 'sidebarsRight', '#e72833'],
  ] as const)('%s for %s gives %s = %s', (kind, theme, key, value) => {
    expect(presetValues(appearance, kind, theme)[key]).toEqual(value)
  })

  it('lays own values over the preset, "none" reading as null', () => {
    const light = resolvedPreset(appearance, 'topBars', 'light')
    expect(light).toMatchObject({ gradient: 40, buttons: null, iconsContrast: 60 })
    expect(resolvedPreset(appearance, 'tones', 'dark').tint).toBe('#123456')
  })

  it.each([
    ['a value equal to the preset is not stored', 'gradient', 0, null],
    ['another value is stored', 'gradient', 30, 30],
    ['clearing a value the preset has stores "none"', 'buttons', null, 'none'],
  ])('%s', (_, key, value, stored) => {
    expect(presetOverride(appearance, 'topBars', 'light', key, value)).toEqual(stored)
  })

  it('clearing a tint stores "none" only where the preset has one', () => {
    expect(presetOverride(appearance, 'tones', 'light', 'tint', null)).toBe('none')
    expect(presetOverride({}, 'tones', 'light', 'tint', null)).toBeNull()
  })
})

describe('colour arithmetic', () => {
  it.each([
    ['light', 70, undefined, 0.958],
    ['light', 0, undefined, 0.86],
    ['dark', 26, undefined, 0.2106],
    ['dark', 100, 0.4, 0.4],
  ] as const)('toneLightness(%s, %s, %s) is %s', (theme, brightness, factor, expected) => {
    expect(toneLightness(theme, brightness, factor)).toBeCloseTo(expected, 4)
  })

  it.each([
    [25, 10, '32.5%'],
    [0, 5, '5%'],
    [100, 10, '100%'],
    [33, 5, '36.4%'],
  ])('contrastPercent(%s, %s) is %s', (contrast, floor, text) => {
    expect(contrastPercent(contrast, floor)).toBe(text)
  })

  it('pairs a named colour with its highlight and dark ink, any other colour with a transform', () => {
    expect(themePair('blue', 'x', documentColors)).toEqual(['oklch(from #2f7bff min(l, 0.72) c h)', '#409cff'])
    expect(themePair('#112233', 'calc(l + 0.12) c h', documentColors)).toEqual(['#112233', 'oklch(from #112233 calc(l + 0.12) c h)'])
  })
})
