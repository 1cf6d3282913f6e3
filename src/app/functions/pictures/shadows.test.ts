import { describe, expect, it } from 'vitest'
import { pictureOf } from './kinds'
import { dropShadowCss, shadowBitmap, shadowCss, shadowPixels, shadowPreset, shadowPresets, shadowRoom } from './shadows'

describe('shadows', () => {
  it('names its presets and their room', () => {
    expect(shadowPreset({ shadow: 'wide' })).toBe(shadowPresets.wide)
    expect(shadowPreset({ shadow: 'none' })).toBeNull()
    expect(shadowRoom(shadowPresets.narrow)).toBe(9)
    expect(shadowRoom(shadowPresets.wide)).toBe(24)
  })

  it.each([
    [shadowPresets.narrow, false, '0 1.5pt 6pt rgb(0 0 0 / 0.35)'],
    [shadowPresets.wide, true, '0 4pt 16pt rgb(0 0 0 / calc(0.35 + 0.15 * var(--image-shadow-dark, 0)))'],
    [null, false, 'none'],
  ])('box shadow %#', (preset, withDark, css) => {
    expect(shadowCss(preset, withDark)).toBe(css)
  })

  it('a drop shadow blurs half as far', () => {
    expect(dropShadowCss(shadowPresets.wide)).toBe('drop-shadow(0 4pt 8pt rgb(0 0 0 / 0.35))')
    expect(dropShadowCss(null)).toBe('none')
  })

  it('a shadow bitmap is the box with room around it, darkest inside and clear at its edge', async () => {
    const bitmap = await shadowBitmap(shadowPresets.narrow, 40, 20)
    expect([bitmap.width, bitmap.height]).toEqual([58, 38])
    expect(pictureOf(bitmap.bytes)).toMatchObject({ kind: 'png', width: 58, height: 38 })
    const { width, data } = shadowPixels(shadowPresets.narrow, 40, 20)
    const alpha = (x: number, y: number) => data[(y * width + x) * 4 + 3]
    expect(alpha(29, 19)).toBe(89)
    expect(alpha(0, 0)).toBe(0)
    expect(alpha(9, 19)).toBeGreaterThan(30)
    expect(alpha(9, 19)).toBeLessThan(60)
    expect(data[(19 * width + 29) * 4]).toBe(0)
  })
})
