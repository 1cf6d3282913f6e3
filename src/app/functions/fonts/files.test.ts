/**
 * The interface's own font files as the build makes them (scripts/font-files.py): every name
 * the interface asks for is a real font of the right family and face, and each region's CJK
 * file holds every character the PDF writer sets in it.
 */
import { readFileSync } from 'node:fs'
import { fileURLToPath } from 'node:url'
import { describe, expect, it } from 'vitest'
import * as fontkit from 'fontkit'
import { covers, type CjkRegion } from '@/app/functions/export/pdf/cjk'
import { builtInFontNames, bundledFontUrl, isFontFile, keyCapRange, type BuiltInFontName } from './document-fonts'

/** The key-cap faces are carried inline in the script, not as files. */
const fileNames = builtInFontNames.filter((name) => !name.startsWith('Keyboard-'))

/** The family name inside a file: the CJK files keep the collection's regional family names. */
const familyOf = (name: string) =>
  name.startsWith('NotoSans') ? `Noto Sans CJK ${name.slice(8, 10)}` : name.startsWith('Inter') ? 'Inter' : 'Source Code Pro'

const bytesOf = (name: BuiltInFontName) => new Uint8Array(readFileSync(fileURLToPath(bundledFontUrl(name))))
const fontOf = (name: BuiltInFontName) => fontkit.create(Buffer.from(bytesOf(name))) as fontkit.Font

describe('built-in font files', () => {
  it.each(fileNames)('%s is a font of its family and face', (name) => {
    const bytes = bytesOf(name)
    expect(isFontFile(bytes)).toBe(true)
    const font = fontOf(name)
    expect(font.familyName).toBe(familyOf(name))
    const os2 = (font as unknown as { 'OS/2': { usWeightClass: number; fsSelection: { italic: boolean } } })['OS/2']
    if (name !== 'InterVariable' && name !== 'InterKeys') expect(os2.usWeightClass).toBe(/Bold/.test(name) ? 700 : 400)
    expect(os2.fsSelection.italic).toBe(/Italic/.test(name))
  })

  it('gives Inter its variable form over weights 100 to 900', () => {
    expect(fontOf('InterVariable').variationAxes.wght).toMatchObject({ min: 100, max: 900 })
  })

  it('cuts the key-cap face from the variable form with every key-cap character and its weight axis', () => {
    const keys = fontOf('InterKeys')
    const full = fontOf('InterVariable')
    expect(keys.variationAxes.wght).toMatchObject({ min: 100, max: 900 })
    const points = keyCapRange.split(',').flatMap((part) => {
      const [first, last = first] = part.trim().slice(2).split('-').map((hex) => parseInt(hex, 16))
      return Array.from({ length: last - first + 1 }, (_, i) => first + i)
    })
    expect(points).toHaveLength(15)
    for (const point of points) {
      expect(keys.hasGlyphForCodePoint(point), `U+${point.toString(16)}`).toBe(true)
      expect(keys.glyphForCodePoint(point).advanceWidth).toBe(full.glyphForCodePoint(point).advanceWidth)
    }
    expect(keys.hasGlyphForCodePoint(0x41)).toBe(false)
    expect(bytesOf('InterKeys').length).toBeLessThan(bytesOf('InterVariable').length / 20)
  })

  const regions: CjkRegion[] = ['JP', 'KR', 'SC', 'TC']
  it.each(regions)('Noto Sans %s has a glyph for every character of its coverage, in both weights', (region) => {
    for (const weight of ['Regular', 'Bold']) {
      const font = fontOf(`NotoSans${region}-${weight}` as BuiltInFontName)
      const missing: string[] = []
      for (let c = 0x1100; c <= 0xffef; c++) if (covers(region, c) && !font.hasGlyphForCodePoint(c)) missing.push(c.toString(16))
      expect(missing.slice(0, 10)).toEqual([])
      expect(font.hasGlyphForCodePoint(0x41)).toBe(true)
    }
  })
})
