import { describe, expect, it } from 'vitest'
import { copyName, relativePath, resolvePath, withoutExtension } from './paths'

describe('picture paths', () => {
  it.each([
    ['pics/cat.png', '/home/me/Notes.md', '/home/me/pics/cat.png'],
    ['./pics/../cat.png', '/home/me/Notes.md', '/home/me/cat.png'],
    ['../../../../cat.png', '/home/Notes.md', '/cat.png'],
    ['/abs/cat.png', null, '/abs/cat.png'],
    ['C:\\pics\\cat.png', null, 'C:\\pics\\cat.png'],
    ['cat.png', null, null],
    ['https://example.com/cat.png', '/home/me/Notes.md', null],
    ['data:image/png;base64,AAAA', '/home/me/Notes.md', null],
    ['pics\\cat.png', 'C:\\docs\\Notes.md', 'C:/docs/pics/cat.png'],
  ])('resolvePath(%s, %s) = %s', (link, document, file) => {
    expect(resolvePath(link, document)).toBe(file)
  })

  it.each([
    ['/home/me/docs/pics/cat.png', '/home/me/docs/Notes.md', 'pics/cat.png'],
    ['/home/me/docs/pics/cat.png', '/home/me/other/Notes.md', '../docs/pics/cat.png'],
    // A file directly in the parent folder, or beside a document under the root, keeps its whole path.
    ['/home/me/cat.png', '/home/me/other/Notes.md', '/home/me/cat.png'],
    ['/docs/pics/cat.png', '/other/Notes.md', '/docs/pics/cat.png'],
    ['/x/cat.png', null, '/x/cat.png'],
  ])('relativePath(%s, %s) = %s', (file, document, link) => {
    expect(relativePath(file, document)).toBe(link)
  })

  it.each([['Notes.md', 'Notes'], ['a.b.md', 'a.b'], ['.notes', '.notes'], ['plain', 'plain']])('withoutExtension(%s)', (name, stem) => {
    expect(withoutExtension(name)).toBe(stem)
  })
})

describe('copy names', () => {
  const date = new Date(2026, 11, 19, 15, 30, 5)
  it.each([
    ['* - YYMMDD - HHmmss', 'Notes - 261219 - 153005'],
    ['YYYY-MM-DD *', '2026-12-19 Notes'],
    ['  HH:mm <*>  ', '1530 Notes'],
    ['a/b\\c?"|', 'abc'],
  ])('%s gives %s', (pattern, name) => {
    expect(copyName('Notes', date, pattern)).toBe(name)
  })
})
