import { describe, expect, it } from 'vitest'
import {
  applyTextChange,
  findFrontMatter,
  frontMatterEntries,
  frontMatterValueSource,
  frontMatterValues,
  removeFrontMatterEntry,
  renameFrontMatterEntry,
  setFrontMatterEntry,
  variableNameOf,
} from './front-matter'

describe('findFrontMatter', () => {
  it.each([
    ['closed by ---', '---\ntitle: A\n---\nbody', { end: 13, to: 16 }],
    ['closed by ... with trailing blanks', '---\ntitle: A\n...  \nbody', { end: 13, to: 18 }],
    ['carriage returns', '---\r\ntitle: A\r\n---\r\nbody', { end: 15, to: 18 }],
  ])('%s', (_name, text, expected) => {
    expect(findFrontMatter(text)).toMatchObject(expected)
  })

  it.each([
    ['never closed', '---\ntitle: A\nbody'],
    ['blank second line (a thematic break)', '---\n\ntitle: A\n---'],
    ['not on line 1', '\n---\ntitle: A\n---'],
    ['second line without a name', '---\n- x\n---'],
  ])('no block when %s', (_name, text) => {
    expect(findFrontMatter(text)).toBeNull()
  })

  it('gives the lines between without carriage returns', () => {
    expect(findFrontMatter('---\r\na: 1\r\nb: 2\r\n---')?.lines).toEqual([
      { text: 'a: 1', from: 5, to: 9 },
      { text: 'b: 2', from: 11, to: 15 },
    ])
  })
})

describe('front matter entries and values', () => {
  const text = [
    '---',
    'title: "A: B"',
    "quote: 'It''s'",
    'tags:',
    '  - x',
    'notes: |',
    '  long',
    'glued:value',
    'author:',
    'empty:   ',
    'plain: a b  ',
    'title: second',
    '---',
    'body',
  ].join('\n')

  it('reads names and values, skipping nested blocks, block scalars and malformed lines', () => {
    expect(frontMatterEntries(text).map((entry) => [entry.name, entry.value])).toEqual([
      ['title', 'A: B'],
      ['quote', "It's"],
      ['author', ''],
      ['empty', ''],
      ['plain', 'a b'],
      ['title', 'second'],
    ])
  })

  it('keeps non-empty values, the first of a repeated name', () => {
    expect(frontMatterValues(text)).toEqual({
      title: 'A: B',
      author: null,
      meta: { title: 'A: B', quote: "It's", plain: 'a b' },
    })
  })

  it('reads nothing from an unclosed block', () => {
    expect(frontMatterValues('---\ntitle: A\n')).toEqual({ title: null, author: null, meta: {} })
  })
})

describe('frontMatterValueSource', () => {
  it.each([
    ['plain', 'plain'],
    ['a # b', '"a # b"'],
    ['a: b', '"a: b"'],
    ['ends:', '"ends:"'],
    [' lead', '" lead"'],
    ['-dash', '"-dash"'],
    ["'q", '"\'q"'],
    ['@at', '"@at"'],
    ['a#b', 'a#b'],
    ['two\nlines', '"two\\nlines"'],
    ['---\nx', '"---\\nx"'],
  ])('%j is written %s', (value, written) => {
    expect(frontMatterValueSource(value)).toBe(written)
  })
})

describe('changing entries', () => {
  const doc = '---\ntitle: A\nnote: old\n---\nbody'
  const set = (text: string, name: string, value: string) => applyTextChange(text, setFrontMatterEntry(text, name, value))

  it.each([
    ['replaces an entry', doc, 'note', 'a # b', '---\ntitle: A\nnote: "a # b"\n---\nbody'],
    ['adds before the closing line', doc, 'author', 'plain', '---\ntitle: A\nnote: old\nauthor: plain\n---\nbody'],
    ['writes an empty value bare', doc, 'note', '', '---\ntitle: A\nnote:\n---\nbody'],
    ['starts a block when there is none', 'body', 'title', 'T', '---\ntitle: T\n---\nbody'],
    ['starts a block before an unclosed one', '---\ntitle: A\n', 'x', 'y', '---\nx: y\n---\n---\ntitle: A\n'],
    ['keeps the carriage returns of the text', '---\r\na: 1\r\n---\r\n', 'b', '2', '---\r\na: 1\r\nb: 2\r\n---\r\n'],
  ])('%s', (_name, text, name, value, expected) => {
    expect(set(text, name, value)).toBe(expected)
  })

  it('replaces a nested block of that name instead of adding a second key', () => {
    expect(set('---\ntags:\n  - a\n  - b\nx: 1\n---\n', 'tags', 'c')).toBe('---\ntags: c\nx: 1\n---\n')
  })

  it('keeps a value with a line break inside the block (regression: it could close it early)', () => {
    const text = set(doc, 'note', 'first\n---\nlast')
    expect(frontMatterValues(text).meta.note).toBe('first\n---\nlast')
    expect(text.endsWith('---\nbody')).toBe(true)
    expect(findFrontMatter(text)?.lines).toHaveLength(2)
  })

  it('refuses a name that no entry can have', () => {
    expect(setFrontMatterEntry(doc, 'a b', 'x')).toBeNull()
  })

  it.each([
    ['removes one of two entries', doc, 'note', '---\ntitle: A\n---\nbody'],
    ['removes the whole block with its last entry', '---\ntitle: A\n\n---\nbody', 'title', 'body'],
    ['leaves the text without such an entry', doc, 'author', doc],
  ])('%s', (_name, text, name, expected) => {
    expect(applyTextChange(text, removeFrontMatterEntry(text, name))).toBe(expected)
  })

  it.each([
    ['renames the entry', doc, 'note', 'memo', '---\ntitle: A\nmemo: old\n---\nbody'],
    ['refuses a name already in use (regression: duplicate key)', doc, 'note', 'title', doc],
    ['refuses a name that heads a nested block', '---\na: 1\ntags:\n  - x\n---\n', 'a', 'tags', '---\na: 1\ntags:\n  - x\n---\n'],
    ['no entry of that name', doc, 'nope', 'x', doc],
  ])('%s', (_name, text, name, newName, expected) => {
    expect(applyTextChange(text, renameFrontMatterEntry(text, name, newName))).toBe(expected)
  })
})

describe('variableNameOf', () => {
  it.each([
    ['  my  var ', 'my-var'],
    ['Größe!', 'Größe'],
    ['a.b/c', 'abc'],
  ])('%j gives %j', (typed, name) => {
    expect(variableNameOf(typed)).toBe(name)
  })
})
