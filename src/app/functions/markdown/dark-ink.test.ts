import { afterEach, describe, expect, it, vi } from 'vitest'
import { isDarkInkSvg, svgHasDarkInk } from './dark-ink'

describe('dark ink drawings', () => {
  afterEach(() => vi.unstubAllGlobals())

  it('passes only drawings whose every colour is a dark grey', () => {
    const cases: [string, boolean][] = [
      ['<svg viewBox="0 0 1 1"><path d="M0 0"/></svg>', true],
      ['<svg><path fill="#333" stroke="black"/><g style="fill: rgb(40, 40, 50) !important; stroke:none"/></svg>', true],
      ['<svg><path fill="#1d1d1fcc" stroke="currentColor"/></svg>', true],
      ['<svg><path fill="#777"/></svg>', false],
      ['<svg><path fill="#0000ff"/></svg>', false],
      ['<svg><path fill="red"/></svg>', false],
      ['<svg><defs><linearGradient id="g"/></defs><path fill="#000"/></svg>', false],
      ['<svg><image href="x.png"/></svg>', false],
      ['<svgx><path fill="#000"/></svgx>', false],
      ['not a drawing', false],
    ]
    for (const [text, dark] of cases) expect(svgHasDarkInk(text), text).toBe(dark)
  })

  it('fetches SVG pictures once and answers false for anything else or a failed fetch', async () => {
    const fetch = vi.fn(async (url: string) => {
      if (url.includes('broken')) throw new Error('offline')
      return new Response('<svg><path fill="#222"/></svg>')
    })
    vi.stubGlobal('fetch', fetch)
    expect(await isDarkInkSvg('asset://a.svg', 'pics/a.SVG')).toBe(true)
    expect(await isDarkInkSvg('asset://a.svg', 'pics/a.SVG')).toBe(true)
    expect(fetch).toHaveBeenCalledTimes(1)
    expect(await isDarkInkSvg('asset://b.png', 'pics/b.png')).toBe(false)
    expect(await isDarkInkSvg('asset://broken.svg', 'data:image/svg+xml;base64,AAAA')).toBe(false)
    expect(fetch).toHaveBeenCalledTimes(2)
  })
})
