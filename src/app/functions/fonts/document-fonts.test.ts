import { describe, expect, it, vi } from 'vitest'
import type { Host } from '@/host'
import { createDocumentFonts, isFontFile, type FaceSource } from './document-fonts'
import { serifFamilyKey, systemMonospaceFamily } from './stacks'
import * as realTables from './tables'

/** Bytes that name what they stand for, so a test can tell which file went where. */
const named = (name: string) => new TextEncoder().encode(name)
/** A bundled file as the page fetches it: a TrueType signature, then its name. */
const bundled = (name: string) => new Uint8Array([0, 1, 0, 0, ...named(name)])
const nameOf = (bytes: Uint8Array) => new TextDecoder().decode(isFontFile(bytes) ? bytes.subarray(4) : bytes)

function setUp({ isApp = true, isMac = false, tracking = null as ((size: number) => number) | null } = {}) {
  const host = {
    fontWeights: vi.fn(async (family: string) => (family === 'Narrow' ? [] : [300, 500])),
    fontFile: vi.fn(async (family: string, weight: number, italic: boolean) => named(`${family} ${weight} ${italic}`)),
    instanceFont: vi.fn(async (bytes: Uint8Array, weight: number) => named(`${nameOf(bytes)}@${weight}`)),
  }
  const fetch = vi.fn(async (url: string | URL | Request) => {
    const name = String(url).match(/files\/([^/]+)\.ttf$/)![1]
    if (name === 'Missing') return new Response(null, { status: 404 })
    // The host answers a file it does not carry with the entry page.
    if (name === 'Unshipped') return new Response('<!doctype html><title>Scrivelle</title>')
    return new Response(bundled(name))
  })
  const faces: FaceSource[] = []
  const tables = async () =>
    ({
      ...realTables,
      coverageOf: (bytes: Uint8Array) => (code: number) => nameOf(bytes).includes(String.fromCodePoint(code)),
      lineFactorOf: () => 1.25,
      ascentOf: () => 0.9,
      trackingOf: () => tracking,
      withoutTracking: (bytes: Uint8Array) => named(`${nameOf(bytes)} untracked`),
    }) as typeof realTables
  const fonts = createDocumentFonts({
    host: host as unknown as Host,
    isApp,
    isMac,
    fetch: fetch as typeof globalThis.fetch,
    addFace: async (face) => void faces.push(face),
    tables,
  })
  return { fonts, host, fetch, faces }
}

const filesOf = (files: Record<string, Uint8Array>) => Object.fromEntries(Object.entries(files).map(([k, v]) => [k, nameOf(v)]))

describe('fontWeightsOf', () => {
  it.each([
    { family: 'Inter', weights: [100, 200, 300, 400, 500, 600, 700, 800, 900] },
    { family: 'Source Code Pro', weights: [400, 700] },
    { family: systemMonospaceFamily, weights: [400, 700] },
    { family: 'Fira Sans', weights: [300, 500] },
    { family: 'Narrow', weights: [400, 700] },
  ])('$family', async ({ family, weights }) => {
    expect(await setUp().fonts.fontWeightsOf(family)).toEqual(weights)
  })

  it('asks the host once per family, and again after a failure', async () => {
    const { fonts, host } = setUp()
    await Promise.all([fonts.fontWeightsOf('Fira Sans'), fonts.fontWeightsOf('Fira Sans')])
    expect(host.fontWeights).toHaveBeenCalledTimes(1)
    host.fontWeights.mockRejectedValueOnce(new Error('gone'))
    await expect(fonts.fontWeightsOf('Other')).rejects.toThrow('gone')
    expect(await fonts.fontWeightsOf('Other')).toEqual([300, 500])
  })
})

describe('fontFilesFor', () => {
  it('takes an installed family from the host, with the normal face’s metrics', async () => {
    const files = await setUp().fonts.fontFilesFor('Fira Sans', 300, 600)
    expect(filesOf(files.files)).toEqual({
      normal: 'Fira Sans 300 false',
      bold: 'Fira Sans 600 false',
      italics: 'Fira Sans 300 true',
      bolditalics: 'Fira Sans 600 true',
    })
    expect([files.has('F'.codePointAt(0)!), files.has('Z'.codePointAt(0)!), files.lineFactor, files.ascent]).toEqual([true, false, 1.25, 0.9])
  })

  it('the empty family is the host’s interface font', async () => {
    const files = await setUp().fonts.fontFilesFor('')
    expect(nameOf(files.files.normal)).toBe(' 400 false')
  })

  it.each([
    { what: 'static files at 400 and 700', family: 'Inter', weight: 400, bold: 700, normal: 'Inter-Regular', boldFile: 'Inter-Bold', italics: 'Inter-Italic', bolditalics: 'Inter-BoldItalic' },
    { what: 'an instance for other upright weights', family: 'Inter', weight: 500, bold: 800, normal: 'InterVariable@500', boldFile: 'InterVariable@800', italics: 'Inter-Italic', bolditalics: 'Inter-BoldItalic' },
    { what: 'a tie goes to the regular file', family: 'Source Code Pro', weight: 550, bold: 600, normal: 'SourceCodePro-Regular', boldFile: 'SourceCodePro-Bold', italics: 'SourceCodePro-Italic', bolditalics: 'SourceCodePro-BoldItalic' },
  ])('built-in families: $what', async ({ family, weight, bold, normal, boldFile, italics, bolditalics }) => {
    const { fonts, host } = setUp()
    const files = await fonts.fontFilesFor(family, weight, bold)
    expect(filesOf(files.files)).toEqual({ normal, bold: boldFile, italics, bolditalics })
    expect(host.fontFile).not.toHaveBeenCalled()
  })

  it('falls back to the nearer static file when the instance fails, and outside the program', async () => {
    const { fonts, host } = setUp()
    host.instanceFont.mockRejectedValue(new Error('no instance'))
    expect(filesOf((await fonts.fontFilesFor('Inter', 300, 600)).files)).toMatchObject({ normal: 'Inter-Regular', bold: 'Inter-Bold' })
    const browser = setUp({ isApp: false })
    expect(nameOf((await browser.fonts.fontFilesFor('Inter', 600, 900)).files.normal)).toBe('Inter-Bold')
    expect(browser.host.instanceFont).not.toHaveBeenCalled()
  })

  it('shares one load per key and forgets a failed one', async () => {
    const { fonts, host } = setUp()
    await Promise.all([fonts.fontFilesFor('Fira Sans'), fonts.fontFilesFor('Fira Sans')])
    expect(host.fontFile).toHaveBeenCalledTimes(4)
    host.fontFile.mockRejectedValueOnce(new Error('The font “Gone” was not found.'))
    await expect(fonts.fontFilesFor('Gone')).rejects.toThrow('was not found')
    await fonts.fontFilesFor('Gone')
    expect(host.fontFile).toHaveBeenCalledTimes(12)
  })
})

describe('builtInFontBytes', () => {
  it('fails with a message naming the file when the response is not successful or no font', async () => {
    const { fonts } = setUp()
    await expect(fonts.builtInFontBytes('Missing' as never)).rejects.toThrow('The font Missing could not be loaded.')
    await expect(fonts.builtInFontBytes('Unshipped' as never)).rejects.toThrow('The font Unshipped could not be loaded.')
    expect(nameOf(await fonts.builtInFontBytes('Inter-Bold'))).toBe('Inter-Bold')
  })
})

describe('loadDocumentFont', () => {
  it('registers the built-in faces once and nothing for other families', async () => {
    const { fonts, faces } = setUp()
    await Promise.all([fonts.loadDocumentFont('Inter'), fonts.loadDocumentFont('Inter'), fonts.loadDocumentFont('Fira Sans')])
    expect(faces.map((f) => [f.family, String(f.source).split('/').pop(), f.weight, f.style])).toEqual([
      ['Inter', 'InterVariable.ttf', '100 900', 'normal'],
      ['Inter', 'Inter-Italic.ttf', '400', 'italic'],
      ['Inter', 'Inter-BoldItalic.ttf', '700', 'italic'],
    ])
    await fonts.loadDocumentFont('Source Code Pro')
    expect(faces.slice(3).map((f) => [f.weight, f.style])).toEqual([
      ['400', 'normal'], ['700', 'normal'], ['400', 'italic'], ['700', 'italic'],
    ])
  })
})

describe('loadSystemFaceAlias', () => {
  it('registers the system faces without their tracking under the alias', async () => {
    const tracking = (size: number) => -size / 1000
    const { fonts, faces } = setUp({ tracking })
    expect(await fonts.loadSystemFaceAlias('', 400, 700)).toBe(tracking)
    expect(faces.map((f) => [f.family, nameOf(f.source as Uint8Array), f.weight, f.style])).toEqual([
      ['Scrivelle System', ' 400 false untracked', '400', 'normal'],
      ['Scrivelle System', ' 700 false untracked', '700', 'normal'],
      ['Scrivelle System', ' 400 true untracked', '400', 'italic'],
      ['Scrivelle System', ' 700 true untracked', '700', 'italic'],
    ])
  })

  it.each([
    { what: 'a font without tracking', options: {}, family: '' },
    { what: 'a family that is not a system face', options: { tracking: () => 0 }, family: 'Inter' },
    { what: 'the browser', options: { isApp: false, tracking: () => 0 }, family: '' },
    { what: 'the serif key off the Mac', options: { tracking: () => 0 }, family: serifFamilyKey },
  ])('is null for $what', async ({ options, family }) => {
    const { fonts, faces } = setUp(options)
    expect(await fonts.loadSystemFaceAlias(family)).toBeNull()
    expect(faces).toEqual([])
  })
})
