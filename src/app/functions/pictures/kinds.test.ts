import { describe, expect, it } from 'vitest'
import { blockSize, inlineSize, pictureOf } from '.'

function bytesOf(length: number, writes: [at: number, values: number[] | string][]): Uint8Array {
  const out = new Uint8Array(length)
  for (const [at, values] of writes) {
    const list = typeof values === 'string' ? [...values].map((c) => c.charCodeAt(0)) : values
    out.set(list, at)
  }
  return out
}

const u16le = (n: number) => [n & 255, n >> 8]
const u32le = (n: number) => [n & 255, (n >> 8) & 255, (n >> 16) & 255, n >>> 24]
const u16be = (n: number) => [n >> 8, n & 255]
const u32be = (n: number) => [n >>> 24, (n >> 16) & 255, (n >> 8) & 255, n & 255]
const svg = (text: string) => new TextEncoder().encode(text)

const png = bytesOf(33, [[0, [137, 80, 78, 71, 13, 10, 26, 10]], [16, u32be(640)], [20, u32be(480)]])
const gif = bytesOf(13, [[0, 'GIF89a'], [6, u16le(32)], [8, u16le(16)]])
const bmp = bytesOf(54, [[0, 'BM'], [18, u32le(100)], [22, u32le(-50 >>> 0)]])
const webp = (chunk: string, writes: [number, number[]][]) => bytesOf(40, [[0, 'RIFF'], [8, 'WEBP'], [12, chunk], ...writes])
// SOI, an APP0 segment of length 16, then a baseline frame header.
const jpeg = bytesOf(40, [[0, [255, 216, 255, 224, ...u16be(16)]], [20, [255, 192, ...u16be(17), 8, ...u16be(200), ...u16be(300)]]])

describe('picture kinds and sizes', () => {
  it.each([
    ['png', png, 'png', 'image/png', 'png', 640, 480],
    ['gif', gif, 'gif', 'image/gif', 'gif', 32, 16],
    ['bmp with a bottom-up height', bmp, 'bmp', 'image/bmp', 'bmp', 100, 50],
    ['webp VP8', webp('VP8 ', [[26, u16le(0xc000 | 300)], [28, u16le(200)]]), 'webp', 'image/webp', 'webp', 300, 200],
    ['webp VP8L', webp('VP8L', [[21, u32le((99 << 14) | 199)]]), 'webp', 'image/webp', 'webp', 200, 100],
    ['webp VP8X', webp('VP8X', [[24, [0x3f, 0x01, 0]], [27, [0x1f, 0, 0]]]), 'webp', 'image/webp', 'webp', 320, 32],
    ['jpeg after an APP0 segment', jpeg, 'jpeg', 'image/jpeg', 'jpg', 300, 200],
    ['svg with units', svg('<?xml version="1.0"?>\n<svg xmlns="x" width="1in" height="72pt">'), 'svg', 'image/svg+xml', 'svg', 96, 96],
    ['svg with only a viewBox', svg('<svg viewBox="0 0 40 20"></svg>'), 'svg', 'image/svg+xml', 'svg', 40, 20],
    ['svg with a width and a viewBox', svg("<svg width='2in' viewBox='0,0,40,20'/>"), 'svg', 'image/svg+xml', 'svg', 192, 96],
    ['svg with a height and a viewBox', svg('<svg height="10mm" viewBox="0 0 40 20">'), 'svg', 'image/svg+xml', 'svg', 2 * 96 / 2.54, 96 / 2.54],
    ['svg with only a width', svg('<svg width="50">'), 'svg', 'image/svg+xml', 'svg', 50, 150],
    ['svg with a percentage and nothing else', svg('<svg width="100%">'), 'svg', 'image/svg+xml', 'svg', 300, 150],
  ])('%s', (_, bytes, kind, type, extension, width, height) => {
    const picture = pictureOf(bytes)
    expect(picture).toMatchObject({ kind, type, extension, bytes })
    expect(picture!.width).toBeCloseTo(width)
    expect(picture!.height).toBeCloseTo(height)
  })

  it.each([
    ['a jpeg whose first segment does not begin with 255', bytesOf(40, [[0, [255, 216, 0, 224]]])],
    ['a jpeg without a frame header', bytesOf(40, [[0, [255, 216, 255, 224, ...u16be(16)]], [20, [255, 196, ...u16be(4)]]])],
    ['a webp whose first chunk is none of the three', webp('ALPH', [])],
    ['a png of width 0', bytesOf(33, [[0, [137, 80, 78, 71]], [20, u32be(4)]])],
    ['a png too short to hold its size', bytesOf(24, [[0, [137, 80, 78, 71]]])],
    ['a gif too short', bytesOf(10, [[0, 'GIF89a']])],
    ['an svg tag after the first 4096 bytes', svg(' '.repeat(4096) + '<svg width="10" height="10">')],
    ['an svgz-like tag name', svg('<svgx width="10" height="10">')],
    ['plain text', svg('just words')],
    ['nothing', new Uint8Array()],
  ])('%s is no picture', (_, bytes) => {
    expect(pictureOf(bytes)).toBeNull()
  })
})

describe('drawn sizes', () => {
  const picture = { width: 400, height: 200 }
  it.each([
    [null, 1000, { width: 300, height: 150 }],
    [{ width: 100 }, 1000, { width: 100, height: 50 }],
    [{ width: 500 }, 200, { width: 200, height: 100 }],
    [null, 100, { width: 100, height: 50 }],
  ])('a block picture with settings %j in %d pt', (settings, maxWidth, size) => {
    expect(blockSize(picture, settings, maxWidth)).toEqual(size)
  })

  it('an inline picture is 1.25 lines high', () => {
    expect(inlineSize(picture, 12)).toEqual({ width: 30, height: 15 })
  })
})
