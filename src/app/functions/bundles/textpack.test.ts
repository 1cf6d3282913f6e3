import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { unzipSync, zipSync, type UnzipFileInfo } from 'fflate'
import { afterEach, describe, expect, it } from 'vitest'
import { bundleInfo, isAssetPath, readTextpack, writeTextpack } from '.'
import { withClaimedSize } from '@/app/functions/formats/claimed-size'

const encode = (text: string) => new TextEncoder().encode(text)
const picture = Uint8Array.from({ length: 3000 }, (_, i) => (i * 7919) % 256)

describe('TextPack archives', () => {
  let folder: string | null = null
  afterEach(() => {
    if (folder) rmSync(folder, { recursive: true, force: true })
    folder = null
  })

  it('writes the bundle folder of the file name and reads it back from disk unchanged', async () => {
    const images: [string, Uint8Array][] = [['assets/a.png', picture], ['assets/sub/b c.jpg', encode('jpeg')]]
    folder = mkdtempSync(join(tmpdir(), 'textpack-'))
    const file = join(folder, 'Notes.textpack')
    writeFileSync(file, await writeTextpack('# Title\n\nGrüße', images, 'Notes'))
    const bytes = new Uint8Array(readFileSync(file))

    const methods: Record<string, number> = {}
    unzipSync(bytes, { filter: (entry: UnzipFileInfo) => ((methods[entry.name] = entry.compression), true) })
    expect(methods).toEqual({
      'Notes.textbundle/info.json': 8,
      'Notes.textbundle/text.md': 8,
      'Notes.textbundle/assets/a.png': 0,
      'Notes.textbundle/assets/sub/b c.jpg': 0,
    })
    expect(new TextDecoder().decode(unzipSync(bytes)['Notes.textbundle/info.json'])).toBe(bundleInfo)
    expect(await readTextpack(bytes)).toEqual({ text: '# Title\n\nGrüße', images })
  })

  it('finds the text in any case and leaves out Finder litter', async () => {
    const bytes = zipSync({
      '__MACOSX/Notes.textbundle/._text.md': encode('junk'),
      'Notes.textbundle/assets/': new Uint8Array(),
      'Notes.textbundle/assets/.DS_Store': encode('junk'),
      'Notes.textbundle/assets/p.png': picture,
      'Notes.textbundle/assets/.hidden.png': encode('hidden'),
      'Notes.textbundle/TEXT.MD': encode('body'),
      'Notes.textbundle/sub/text.markdown': encode('longer path'),
      'elsewhere/assets/q.png': picture,
    })
    expect(await readTextpack(bytes)).toEqual({ text: 'body', images: [['assets/p.png', picture]] })
  })

  it('takes the first of equally short text entries', async () => {
    const bytes = zipSync({ 'b/text.txt': encode('first'), 'a/text.mdx': encode('second') })
    expect((await readTextpack(bytes)).text).toBe('first')
  })

  it.each([
    ['assets/../../x', 'The TextPack holds a picture outside its assets folder.'],
    ['assets/sub/../../../x.png', 'The TextPack holds a picture outside its assets folder.'],
    ['assets//x.png', 'The TextPack holds a picture outside its assets folder.'],
    ['assets/a\\..\\..\\x.png', 'The TextPack holds a picture outside its assets folder.'],
  ])('refuses an archive holding %s', async (path, message) => {
    const bytes = zipSync({ 'text.md': encode('t'), [path]: picture })
    await expect(readTextpack(bytes)).rejects.toEqual({ kind: 'notDocument', message })
  })

  it.each([
    ['bytes that are no archive', encode('not a zip at all'), 'It is not a TextPack.'],
    ['an archive without text', zipSync({ 'assets/a.png': picture, 'text.': encode('') }), 'The TextPack holds no text.'],
    ['an archive that claims to unpack into gigabytes', withClaimedSize(zipSync({ 'text.md': encode('t') }), 0xfffffff0), 'It is not a TextPack.'],
  ])('refuses %s', async (_, bytes, message) => {
    await expect(readTextpack(bytes)).rejects.toEqual({ kind: 'notDocument', message })
  })

  it('reads a text that is not UTF-8 with every character, as a text file is read', async () => {
    const cases: [string, Uint8Array, string][] = [
      ['Windows-1252', Uint8Array.from([0x63, 0x61, 0x66, 0xe9, 0x20, 0x80, 0x0a]), 'caf\u00e9 \u20ac\n'],
      ['UTF-16 with its mark', Uint8Array.from([0xff, 0xfe, 0x68, 0x00, 0xe9, 0x00]), '\ufeffh\u00e9'],
      ['UTF-16 big-endian with its mark', Uint8Array.from([0xfe, 0xff, 0x00, 0x68, 0x00, 0xe9]), '\ufeffh\u00e9'],
      ['UTF-8 with its mark, which is kept', Uint8Array.from([0xef, 0xbb, 0xbf, 0x68, 0xc3, 0xa9]), '\ufeffh\u00e9'],
    ]
    for (const [label, text, read] of cases) {
      const pack = await readTextpack(zipSync({ 'N.textbundle/text.md': text }))
      expect(pack.text, label).toBe(read)
    }
  })

  it('refuses to write a picture name that leaves the assets folder', async () => {
    await expect(writeTextpack('t', [['assets/../x.png', picture]], 'N')).rejects.toMatchObject({ kind: 'io' })
  })
})

describe('picture paths of a bundle', () => {
  it.each([
    ['assets/a.png', true],
    ['assets/sub/b c.png', true],
    ['assets/写真.png', true],
    ['assets', false],
    ['assets/', false],
    ['a.png', false],
    ['other/a.png', false],
    ['/assets/a.png', false],
    ['assets/../a.png', false],
    ['assets/./a.png', false],
    ['assets/.hidden.png', false],
    ['assets/sub//a.png', false],
    ['assets/a\\b.png', false],
    ['assets/a\0.png', false],
  ])('%j is allowed: %s', (path, allowed) => {
    expect(isAssetPath(path)).toBe(allowed)
  })
})
