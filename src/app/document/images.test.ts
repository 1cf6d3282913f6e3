import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { setWordsLanguage } from '@/app/functions/words'
import { pngOf } from '@/app/functions/pictures/png'
import type { Host, ImageSizeQuestion } from '@/host'
import { DocumentImages, type ImagesEditor } from './images'
import { DocumentSaving } from './saving'

const png = pngOf({ width: 2, height: 1, channels: 4, data: new Uint8Array(8) })
const other = pngOf({ width: 1, height: 1, channels: 4, data: new Uint8Array(4) })

/** A document's pictures over a host double that answers from a table of files. */
function setUp(text = '', document: { path?: string | null; format?: string | null } = {}) {
  const files = new Map<string, { bytes: Uint8Array; modified: number }>()
  const calls: { name: string; args: unknown[] }[] = []
  const answers = { bundle: 'markdown' as 'textpack' | 'markdown' | 'cancel', size: null as unknown, held: [] as string[] }
  const record = (name: string, ...args: unknown[]) => void calls.push({ name, args })
  const host = {
    readBytes: async (path: string) => {
      record('readBytes', path)
      const file = files.get(path)
      if (!file) throw { kind: 'io', message: 'No such file' }
      return { path, name: path.split('/').pop(), bytes: file.bytes, modified: file.modified }
    },
    fileModified: async (path: string) => files.get(path)?.modified ?? null,
    watchImages: async (paths: string[]) => record('watchImages', paths),
    askToBundle: async (name: string) => {
      record('askToBundle', name)
      await Promise.resolve()
      return answers.bundle
    },
    heldBeside: async (path: string) => (record('heldBeside', path), answers.held),
    askImageSize: async (question: ImageSizeQuestion) => (record('askImageSize', question), answers.size),
    tell: async (title: string, body: string) => record('tell', title, body),
    pickImages: async () => [],
    fetchUrl: async () => png,
  } as unknown as Host
  const saving = new DocumentSaving({ host, getText: () => editorText.text })
  const editorText = { text }
  saving.load({ path: document.path ?? null, name: 'Notes.md', text, format: document.format ?? null })
  const changed: string[][] = []
  const inserted: string[][] = []
  const editor: ImagesEditor = {
    fileText: () => editorText.text,
    insertImages: (paths) => void inserted.push([...paths]),
    setImagePath: () => {},
    picturesChanged: (paths) => void changed.push([...paths]),
    // The editor rewrites the links and reports the change as its update listener does.
    relinkImages: (moved) => {
      for (const [from, to] of moved) editorText.text = editorText.text.replaceAll(`](${from})`, `](${to})`)
      saving.edited()
    },
  }
  let made = 0
  const images = new DocumentImages({
    host, saving, getEditor: () => editor, getColumn: () => 600, storage: null,
    makeUrl: () => `blob:${++made}`, revokeUrl: (url) => record('revoke', url),
  })
  const callsOf = (name: string) => calls.filter((call) => call.name === name).map((call) => call.args)
  return { images, saving, files, answers, callsOf, changed, inserted, editorText }
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0))

beforeEach(() => setWordsLanguage('en'))
afterEach(() => vi.unstubAllGlobals())

describe('where pictures go', () => {
  it('a paste into a never-saved document goes into the store without asking', async () => {
    const { images, saving, callsOf } = setUp('Some text')
    expect(await images.keep([{ name: 'Photo.PNG', bytes: png }])).toEqual(['assets/photo.png'])
    expect(saving.images.get('assets/photo.png')).toBe(png)
    expect(callsOf('askToBundle')).toHaveLength(0)
  })

  it('a file dropped onto a saved Markdown file that links pictures is linked by its relative path', async () => {
    const { images, saving, callsOf } = setUp('![](old.png)', { path: '/docs/Notes.md' })
    const paths = await images.keep([{ name: 'cat.png', bytes: png, path: '/docs/pictures/cat.png' }, { name: 'dog.png', bytes: png, path: '/elsewhere/dog.png' }])
    expect(paths).toEqual(['pictures/cat.png', '/elsewhere/dog.png'])
    expect(saving.images.size).toBe(0)
    expect(callsOf('askToBundle')).toHaveLength(0)
  })

  it('a never-saved document links a dropped file by its whole path with forward slashes', async () => {
    const { images } = setUp('')
    expect(await images.keep([{ name: 'cat.png', bytes: png, path: 'C:\\Pictures\\cat.png' }])).toEqual(['C:/Pictures/cat.png'])
  })

  it('a saved Markdown file without pictures asks once for concurrent insertions', async () => {
    const { images, answers, callsOf, saving } = setUp('Text', { path: '/docs/Notes.md' })
    answers.held = ['assets/photo.png']
    const both = await Promise.all([images.keep([{ name: 'photo.png', bytes: png }]), images.keep([{ name: 'photo.png', bytes: other }])])
    expect(callsOf('askToBundle')).toHaveLength(1)
    // The name already beside the file is taken.
    expect(both).toEqual([['assets/photo-2.png'], ['assets/photo-3.png']])
    expect(saving.images.size).toBe(2)
  })

  it('cancelling the question inserts nothing', async () => {
    const { images, answers, saving } = setUp('Text', { path: '/docs/Notes.md' })
    answers.bundle = 'cancel'
    expect(await images.keep([{ name: 'photo.png', bytes: png }])).toBeNull()
    expect(saving.images.size).toBe(0)
  })

  it('a TextPack keeps even a file from disk in its store', async () => {
    const { images, callsOf } = setUp('', { path: '/docs/Notes.textpack', format: 'textpack' })
    expect(await images.keep([{ name: 'cat.png', bytes: png, path: '/docs/cat.png' }])).toEqual(['assets/cat.png'])
    expect(callsOf('askToBundle')).toHaveLength(0)
  })

  it('dropped paths that cannot be read insert nothing and say so', async () => {
    const { images, files, inserted, callsOf } = setUp('')
    files.set('/docs/cat.png', { bytes: png, modified: 1 })
    await images.addPaths(['/docs/cat.png', '/docs/missing.png'])
    expect(inserted).toEqual([])
    expect(callsOf('tell')[0][0]).toBe('The image could not be opened.')
  })
})

describe('the shrink offer', () => {
  function withBitmaps() {
    vi.stubGlobal('createImageBitmap', async (blob: Blob) => {
      const width = Number(blob.type === 'image/png' ? 1300 : 900)
      return { width, height: 100, close: () => {} }
    })
  }

  it('offers a picture wider than twice the column, the 2× option preselected', async () => {
    withBitmaps()
    const { images, answers, callsOf } = setUp('')
    answers.size = null
    expect(await images.offerShrink([{ name: 'wide.png', bytes: png }], false)).toBeNull()
    const [question] = callsOf('askImageSize')[0] as [ImageSizeQuestion]
    expect(question.title).toBe('Shrink “wide.png”?')
    expect(question.options).toEqual(['1× – 600 px wide', '2× – 1200 px wide', '3× – 1800 px wide', 'Original size'])
    expect(question.selected).toBe('2× – 1200 px wide')
  })

  it('keeps pictures within twice the column without asking, and says so when asked from the menu', async () => {
    withBitmaps()
    const { images, callsOf } = setUp('')
    const picture = { name: 'narrow.jpg', bytes: png }
    expect(await images.offerShrink([picture], false)).toEqual([picture])
    expect(callsOf('askImageSize')).toHaveLength(0)
    expect(await images.offerShrink([{ name: 'anim.gif', bytes: png, type: 'image/gif' }], true)).toBeNull()
    expect(callsOf('tell')[0]).toEqual(['“anim.gif” cannot be made smaller.', 'Its kind of picture is kept as it is.'])
  })

  it('"Original size" keeps the pictures as they are', async () => {
    withBitmaps()
    const { images, answers } = setUp('')
    answers.size = 'Original size'
    const picture = { name: 'wide.png', bytes: png }
    expect(await images.offerShrink([picture], false)).toEqual([picture])
  })
})

describe('addresses and watching', () => {
  it('makes a store picture’s address once, and a data URL is its own address', () => {
    const { images, saving } = setUp('![](assets/a.png)')
    saving.images.put('assets/a.png', png)
    expect(images.url('assets/a.png')).toBe('blob:1')
    expect(images.url('assets/a.png')).toBe('blob:1')
    expect(images.url('data:image/png;base64,AAAA')).toBe('data:image/png;base64,AAAA')
    expect(images.holds('assets/a.png')).toBe(true)
    expect(images.holds('b.png')).toBe(false)
  })

  it('reads a linked file once, watches all linked files in one call, and has no address for an unsaved document', async () => {
    const { images, files, callsOf } = setUp('', { path: '/docs/Notes.md' })
    files.set('/docs/a.png', { bytes: png, modified: 5 })
    files.set('/docs/b.png', { bytes: png, modified: 5 })
    const [a, again, b] = [images.url('a.png'), images.url('a.png'), images.url('b.png')]
    expect(again).toBe(a)
    await expect(a).resolves.toBe('blob:1')
    await b
    await settle()
    expect(callsOf('readBytes')).toEqual([['/docs/a.png'], ['/docs/b.png']])
    expect(callsOf('watchImages')).toEqual([[['/docs/a.png', '/docs/b.png']]])
    const { images: unsaved } = setUp('')
    expect(unsaved.url('a.png')).toBeNull()
  })

  it('shows a linked file whose name holds a "#", and none for a link to a file that is no picture', async () => {
    const { images, files } = setUp('', { path: '/docs/Notes.md' })
    files.set('/docs/a#1.png', { bytes: png, modified: 5 })
    files.set('/docs/notes.txt', { bytes: png, modified: 5 })
    await expect(images.url('a#1.png')).resolves.toMatch(/^blob:/)
    expect(images.url('notes.txt')).toBeNull()
  })

  it('redraws a linked picture whose file time changed, not one whose time is the same', async () => {
    const { images, files, changed, callsOf } = setUp('', { path: '/docs/Notes.md' })
    files.set('/docs/a.png', { bytes: png, modified: 5 })
    await images.url('a.png')
    await images.filesChanged(['/docs/a.png', '/docs/unwatched.png'])
    expect(changed).toEqual([])
    files.set('/docs/a.png', { bytes: other, modified: 6 })
    await images.filesChanged(['/docs/a.png'])
    expect(changed).toEqual([['a.png']])
    expect(callsOf('revoke')).toEqual([['blob:1']])
    await expect(images.url('a.png')).resolves.toBe('blob:2')
  })

  it('takes a TextBundle’s changed picture file into the store and leaves equal ones alone', async () => {
    const { images, files, saving, changed } = setUp('', { path: '/docs/Notes.textbundle', format: 'textbundle' })
    saving.images.put('assets/a.png', png)
    images.url('assets/a.png')
    files.set('/docs/Notes.textbundle/assets/a.png', { bytes: png.slice(), modified: 1 })
    await images.filesChanged(['/docs/Notes.textbundle/assets/a.png'])
    expect(changed).toEqual([])
    files.set('/docs/Notes.textbundle/assets/a.png', { bytes: other, modified: 2 })
    await images.filesChanged(['/docs/Notes.textbundle/assets/a.png'])
    expect(changed).toEqual([['assets/a.png']])
    expect(saving.images.get('assets/a.png')).toBe(other)
  })

  it('keeps a TextBundle’s picture in the store when its file was removed, so undoing its deletion finds it', async () => {
    const { images, files, saving, changed } = setUp('', { path: '/docs/Notes.textbundle', format: 'textbundle' })
    saving.images.put('assets/a.png', png)
    images.url('assets/a.png')
    await images.filesChanged(['/docs/Notes.textbundle/assets/a.png'])
    expect(changed).toEqual([])
    expect(saving.images.get('assets/a.png')).toBe(png)
    files.set('/docs/Notes.textbundle/assets/a.png', { bytes: other, modified: 2 })
    await images.filesChanged(['/docs/Notes.textbundle/assets/a.png'])
    expect(changed).toEqual([['assets/a.png']])
    expect(saving.images.get('assets/a.png')).toBe(other)
  })

  it('after a Save As draws a link anew from the file it names now, and stops watching the old bundle’s files', async () => {
    const { images, files, saving, changed, callsOf } = setUp('', { path: '/docs/Book.textbundle', format: 'textbundle' })
    saving.images.put('assets/a.png', png)
    files.set('/docs/linked.png', { bytes: other, modified: 1 })
    images.url('assets/a.png')
    // Relinked while the document still was the bundle, the link is looked for inside it.
    await expect(images.url('linked.png')).rejects.toBeTruthy()
    await settle()
    saving.load({ path: '/docs/Book.md', name: 'Book.md', text: '', images: saving.images })
    images.rebased()
    expect(changed).toEqual([['linked.png']])
    expect(callsOf('watchImages').at(-1)).toEqual([[]])
    await expect(images.url('linked.png')).resolves.toMatch(/^blob:/)
    expect(callsOf('readBytes').at(-1)).toEqual(['/docs/linked.png'])
    images.rebased()
    expect(changed).toHaveLength(1)
  })

  it('after a Save As into another bundle watches the bundle’s pictures there', async () => {
    const { images, saving, callsOf } = setUp('', { path: '/docs/Book.textbundle', format: 'textbundle' })
    saving.images.put('assets/a.png', png)
    images.url('assets/a.png')
    await settle()
    saving.load({ path: '/else/Copy.textbundle', name: 'Copy.textbundle', text: '', format: 'textbundle', images: saving.images })
    images.rebased()
    await settle()
    expect(callsOf('watchImages').at(-1)).toEqual([['/else/Copy.textbundle/assets/a.png']])
  })

  it('keeping an opened HTML file’s web pictures relinks its text without making it edited', async () => {
    const text = '![](http://example.org/x.png)\n'
    const { images, saving, editorText } = setUp(text, { path: '/docs/page.html', format: 'html' })
    await images.keepWeb()
    expect(editorText.text).toBe('![](assets/x.png)\n')
    expect([saving.isEdited, saving.isUnsaved(), saving.savedText]).toEqual([false, false, '![](assets/x.png)\n'])
  })

  it('forget revokes every address and stops the watch', async () => {
    const { images, files, saving, callsOf } = setUp('', { path: '/docs/Notes.md' })
    saving.images.put('assets/a.png', png)
    files.set('/docs/b.png', { bytes: png, modified: 5 })
    images.url('assets/a.png')
    await images.url('b.png')
    await settle()
    images.forget()
    await settle()
    expect(callsOf('revoke').flat().sort()).toEqual(['blob:1', 'blob:2'])
    expect(callsOf('watchImages').at(-1)).toEqual([[]])
  })

  it('the bytes of a path that is neither the document’s nor beside it are refused', async () => {
    const { images } = setUp('')
    await expect(images.bytes('photo.png')).rejects.toThrow('It is not the document’s, nor a file next to it.')
    const svg = await images.bytes('data:image/svg+xml,%3Csvg%2F%3E')
    expect(svg.name).toBe('image.svg')
  })
})
