import { describe, expect, it } from 'vitest'
import { hashOf, ImageStore, readImages } from '.'

const bytes = (...values: number[]) => new Uint8Array(values)

describe('picture names', () => {
  it.each([
    ['Größe Übersicht.PNG', 'assets/gro-e-ubersicht.png'],
    ['写真.png', 'assets/image.png'],
    ['photo', 'assets/photo.png'],
    ['My..Holiday - .final.JPEG', 'assets/my.holiday.final.jpeg'],
    ['--.x.--.gif', 'assets/x.gif'],
    ['ＡＢＣ.png', 'assets/abc.png'],
    // The extension can carry no separator or dot into the name.
    ['evil.png/../../x', 'assets/evil.png.x'],
    ['shot.J~P/G', 'assets/shot.jpg'],
    ['shot.P N\\G', 'assets/shot.png'],
    ['shot.写真', 'assets/shot.png'],
  ])('%s is stored as %s', (fileName, name) => {
    expect(new ImageStore().add(bytes(1), fileName)).toBe(name)
  })

  it('numbers a name the store or the taken set already holds', () => {
    const store = new ImageStore()
    expect(store.add(bytes(1), 'Photo.JPG')).toBe('assets/photo.jpg')
    expect(store.add(bytes(2), 'Photo.JPG')).toBe('assets/photo-2.jpg')
    expect(store.add(bytes(3), 'photo.jpg', new Set(['assets/photo-3.jpg']))).toBe('assets/photo-4.jpg')
    expect(new ImageStore().add(bytes(1), 'photo.jpg', new Set(['assets/photo.jpg']))).toBe('assets/photo-2.jpg')
    expect([...store.images.keys()]).toEqual(['assets/photo.jpg', 'assets/photo-2.jpg', 'assets/photo-4.jpg'])
  })

  it.each([
    ['a.PNG', 'image/png'], ['a.jpeg', 'image/jpeg'], ['a.Tif', 'image/tiff'], ['a.heic', 'image/heic'],
    ['a.svg', 'image/svg+xml'], ['a.txt', 'application/octet-stream'], ['dir.png/a', 'application/octet-stream'],
    ['a.constructor', 'application/octet-stream'],
  ])('typeOf %s is %s', (name, type) => {
    expect(ImageStore.typeOf(name)).toBe(type)
  })
})

describe('pictures in use', () => {
  const store = new ImageStore([
    ['assets/a.png', bytes(1)],
    ['assets/my photo.png', bytes(2)],
    ['assets/unused.png', bytes(3)],
    ['assets/extra.png', bytes(4)],
  ])

  it('keeps names in the text, decoded link paths and extras', () => {
    const text = 'See assets/a.png in prose.\n![p](assets/my%20photo.png)'
    expect(store.inUse(text, ['assets/extra.png']).map(([name]) => name))
      .toEqual(['assets/a.png', 'assets/my photo.png', 'assets/extra.png'])
  })

  it('keeps a name that the text spells with percent signs outside a picture link', () => {
    for (const text of ['[it](assets/my%20photo.png)', '<img src="assets/my%20photo.png">', '[ref]: assets/my%20photo.png']) {
      expect(store.inUse(text).map(([name]) => name), text).toEqual(['assets/my photo.png'])
    }
  })

  it('finds and keeps a picture whose name the text writes in another Unicode form', () => {
    const decomposed = 'assets/Gru\u0308ße.png'
    const unicode = new ImageStore([[decomposed, bytes(5)], ['assets/other.png', bytes(6)]])
    for (const text of ['![](assets/Grüße.png)', '![](assets/Gr%C3%BC%C3%9Fe.png)', 'see assets/Grüße.png']) {
      expect(unicode.inUse(text).map(([name]) => name), text).toEqual([decomposed])
    }
    expect(unicode.get('assets/Grüße.png')).toEqual(bytes(5))
    expect(new ImageStore([['assets/Grüße.png', bytes(7)]]).get(decomposed)).toEqual(bytes(7))
    expect(unicode.get('assets/Grusse.png')).toBeUndefined()
  })

  it('copies into an independent store', () => {
    const copy = store.copy()
    copy.delete('assets/a.png')
    copy.put('assets/new.png', bytes(9))
    expect(store.size).toBe(4)
    expect(store.get('assets/a.png')).toEqual(bytes(1))
    expect(copy.get('assets/new.png')).toEqual(bytes(9))
  })
})

describe('collected pictures', () => {
  it('gives equal bytes one name and different bytes their own', () => {
    const images = readImages()
    expect(images.add(bytes(1, 2), 'a.png')).toBe('assets/a.png')
    expect(images.add(bytes(1, 2), 'b.png')).toBe('assets/a.png')
    expect(images.add(bytes(1, 3), 'a.png')).toBe('assets/a-2.png')
    expect(images.entries().length).toBe(2)
  })

  it('keeps two pictures apart whose length and hash agree', () => {
    const first = new TextEncoder().encode('p0007wzx')
    const second = new TextEncoder().encode('p000a6cd')
    expect(hashOf(first)).toBe(hashOf(second))
    const images = readImages()
    expect(images.add(first, 'x.png')).toBe('assets/x.png')
    expect(images.add(second, 'x.png')).toBe('assets/x-2.png')
    expect(images.entries().map(([, held]) => new TextDecoder().decode(held))).toEqual(['p0007wzx', 'p000a6cd'])
  })
})
