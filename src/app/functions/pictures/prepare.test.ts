import { describe, expect, it } from 'vitest'
import { pictureOf, picturesOf, type DrawPicture } from '.'
import { pngOf } from './png'

const png = pngOf({ width: 2, height: 1, channels: 3, data: new Uint8Array(6) })
const svg = new TextEncoder().encode('<svg width="10" height="5"></svg>')
const gif = new Uint8Array(16).fill(0)
gif.set([71, 73, 70, 56, 57, 97, 3, 0, 4, 0])

const files: Record<string, Uint8Array> = { 'a.png': png, 'b.svg': svg, 'c.gif': gif, 'junk.bin': new Uint8Array([1, 2]), 'd.heic': new Uint8Array([0, 0, 0, 24, ...new TextEncoder().encode('ftypheic')]), 'scan.dat': new Uint8Array([0x49, 0x49, 42, 0, 8, 0, 0, 0]) }
const readImage = async (path: string) => {
  if (!(path in files)) throw new Error('missing')
  return { bytes: files[path] }
}
const drawn: { type: string; width: number; height: number }[] = []
const draw: DrawPicture = async (_, type, width, height) => {
  drawn.push({ type, width, height })
  return { width, height, data: new Uint8Array(width * height * 4) }
}

describe('pictures prepared for a format', () => {
  it('reads, sniffs and re-encodes what the format does not take', async () => {
    drawn.length = 0
    const dataUrl = `data:image/png;base64,${btoa(String.fromCharCode(...png))}`
    const pictures = await picturesOf(['a.png', 'c.gif', 'b.svg', 'junk.bin', 'missing.png', dataUrl], readImage, {
      kinds: ['png', 'svg'], svgPng: true, draw,
    })
    expect(pictures.get('a.png')).toMatchObject({ kind: 'png', width: 2, height: 1, bytes: png })
    expect(pictures.get(dataUrl)).toMatchObject({ kind: 'png', width: 2, height: 1 })
    expect(pictures.get('c.gif')).toMatchObject({ kind: 'png', width: 3, height: 4, original: { bytes: gif, type: 'image/gif' } })
    expect(pictures.get('b.svg')).toMatchObject({ kind: 'svg', width: 10, height: 5, png: { width: 20, height: 10 } })
    expect(pictureOf(pictures.get('b.svg')!.png!.bytes)).toMatchObject({ kind: 'png', width: 20, height: 10 })
    expect(pictures.get('junk.bin')).toBeNull()
    expect(pictures.get('missing.png')).toBeNull()
    expect(drawn).toEqual([{ type: 'image/gif', width: 3, height: 4 }, { type: 'image/svg+xml', width: 20, height: 10 }])
  })

  it('decodes HEIC through the given decoder and keeps the original bytes', async () => {
    const decode = async () => ({ width: 1, height: 1, channels: 3 as const, data: new Uint8Array(3) })
    const pictures = await picturesOf(['d.heic'], readImage, { kinds: ['png'], decode, draw })
    expect(pictures.get('d.heic')).toMatchObject({ kind: 'png', width: 1, original: { type: 'image/heic', bytes: files['d.heic'] } })
    expect((await picturesOf(['d.heic'], readImage, { kinds: ['png'], draw })).get('d.heic')).toBeNull()
  })

  it('tells TIFF by its bytes, not by its name', async () => {
    const decode = async () => ({ width: 2, height: 1, channels: 4 as const, data: new Uint8Array(8) })
    const pictures = await picturesOf(['scan.dat'], readImage, { kinds: ['png'], decode, draw })
    expect(pictures.get('scan.dat')).toMatchObject({ kind: 'png', width: 2, original: { type: 'image/tiff' } })
  })

  it('maps a picture that cannot be drawn to null', async () => {
    const pictures = await picturesOf(['c.gif', 'a.png'], readImage, { kinds: ['png'], draw: async () => null })
    expect(pictures.get('c.gif')).toBeNull()
    expect(pictures.get('a.png')).toMatchObject({ kind: 'png' })
  })
})
