import { describe, expect, it } from 'vitest'
import {
  documentCommentText,
  findSettingsComment,
  linesOfText,
  nestSettings,
  parseBlockSettingsComment,
  parseSettingsComment,
  readDocumentSettings,
  blockCommentPrefix,
  readSettings,
  tokenizeSettings,
  writeBlockSettingsComment,
  writeSettingsComment,
  type DocumentSettings,
} from './settings'

describe('settings text grammar', () => {
  it('reads pairs with dotted keys, quoted values and empty groups', () => {
    const cases: [string, [string, string | null][] | null][] = [
      ['', []],
      ['align:center', [['align', 'center']]],
      ['text:{ font:{ size:12 family:"Source Code Pro" } color:#ff0000 }', [['text.font.size', '12'], ['text.font.family', '"Source Code Pro"'], ['text.color', '#ff0000']]],
      ['text:{ }  page:{\n size:a4 }', [['text', null], ['page.size', 'a4']]],
      ['a:{ b:{ } c:1 }', [['a.b', null], ['a.c', '1']]],
      ['version:1.5', [['version', '1.5']]],
      ['family:"a \\" } b"', [['family', '"a \\" } b"']]],
      // ill formed: a stray brace, a missing colon or value, a dotted key, an open group or string
      ['align:center }', null],
      ['align center', null],
      ['align:', null],
      ['text.font:12', null],
      ['text:{ size:1', null],
      ['family:"open', null],
      ['"key":1', null],
      ['a:b:c', null],
    ]
    for (const [text, pairs] of cases) expect(readSettings(text), text).toEqual(pairs)
  })

  it('writes pairs nested by their leading keys in first-seen order', () => {
    expect(
      nestSettings([['text.font.size', '12'], ['page.size', 'a4'], ['text.color', 'red'], ['text.font.weight', '700'], ['quote', null], ['page.margin.top', '48']]),
    ).toEqual(['text:{ font:{ size:12 weight:700 } color:red }', 'page:{ size:a4 margin:{ top:48 } }', 'quote:{ }'])
  })

  it('splits texts of unmatched quotes and escapes as a plain scan from every quote would', () => {
    // The reference: each quote scans forward on its own for its closing quote.
    const reference = (text: string): string[] => {
      const tokens: string[] = []
      for (let at = 0; at < text.length; ) {
        if (text[at] === ' ') at++
        else if (text[at] === '"') {
          let end = at + 1
          while (end < text.length && text[end] !== '"') end += text[end] === '\\' ? 2 : 1
          tokens.push(end < text.length ? text.slice(at, end + 1) : '"')
          at = end < text.length ? end + 1 : at + 1
        } else {
          let end = at + 1
          while (end < text.length && !/[ "]/.test(text[end])) end++
          tokens.push(text.slice(at, end))
          at = end
        }
      }
      return tokens
    }
    let seed = 3
    const next = () => ((seed = (Math.imul(seed, 1103515245) + 12345) >>> 0) / 4294967296)
    const pieces = ['"', '\\', 'a', ' ']
    for (let round = 0; round < 2000; round++) {
      let text = ''
      for (let count = Math.floor(next() * 16); count > 0; count--) text += pieces[Math.floor(next() * pieces.length)]
      expect(tokenizeSettings(text).map((token) => token.text), JSON.stringify(text)).toEqual(reference(text))
    }
  })

  it('reads a text nested a thousand groups deep as ill formed instead of overflowing', () => {
    expect(readSettings('a:{ '.repeat(1000) + '}'.repeat(1000))).toBeNull()
  })
})

function comment(...lines: string[]): string {
  return lines.join('\n')
}

describe('finding the document settings comment', () => {
  it('finds it on line 1 or right after closed front matter', () => {
    const cases: [string, [number, number] | null][] = [
      ['<!-- scrivelle -->\ntext', [0, 0]],
      ['<!-- SCRIVELLE v1 -->', [0, 0]],
      ['<!--scrivelle v1\ntext:{ }\n-->  \nbody', [0, 2]],
      ['---\ntitle: A\n---\n<!-- scrivelle v1 -->', [3, 3]],
      ['--- \ntitle: A\n... \n<!-- scrivelle v1 -->', [3, 3]],
      // one blank line between front matter and comment, or unclosed front matter: none
      ['---\ntitle: A\n---\n\n<!-- scrivelle v1 -->', null],
      ['---\ntitle: A\n<!-- scrivelle v1 -->', null],
      ['text\n<!-- scrivelle -->', null],
      ['<!-- scrivelled -->', null],
      ['<!-- scrivelle --> text', null],
      ['<!-- scrivelle a --> b -->', null],
      [' <!-- scrivelle -->', null],
    ]
    for (const [text, lines] of cases) {
      const found = findSettingsComment(linesOfText(text))
      expect(found && [found.first, found.last], JSON.stringify(text)).toEqual(lines)
    }
  })

  it('needs the end within 100 lines of the start, and within the searched lines', () => {
    const body = Array.from({ length: 100 }, () => 'text:{ }')
    expect(findSettingsComment(linesOfText(['<!-- scrivelle v1', ...body.slice(0, 99), '-->'].join('\n')))?.last).toBe(100)
    expect(findSettingsComment(linesOfText(['<!-- scrivelle v1', ...body, '-->'].join('\n')))).toBeNull()
    expect(findSettingsComment(linesOfText('<!-- scrivelle v1\n\n-->'), 2)).toBeNull()
  })
})

describe('reading and writing the document settings comment', () => {
  const read = (text: string) => parseSettingsComment(text) as DocumentSettings

  it('reads versions, settings and refused entries', () => {
    expect(read('<!-- scrivelle -->')).toEqual({ version: 1, settings: {}, rest: [] })
    expect(read('<!-- scrivelle v7 text:{ } -->')).toEqual({ version: 7, settings: { text: {} }, rest: [] })
    expect(read(comment('<!-- scrivelle v1', 'text:{ font:{ size:12 family:"Source Code Pro" } }', 'heading:{ 2:{ margin:{ top:0.47 } } }', 'page:{ size:700x500 margin:{ left:60 } }', '-->'))).toEqual({
      version: 1,
      settings: {
        text: { font: { size: 12, family: 'Source Code Pro' } },
        heading: { 2: { margin: { top: 0.45 } } },
        page: { size: '700x500', margin: { left: 60 } },
      },
      rest: [],
    })
    expect(read(comment('<!-- scrivelle v1', 'text:{ font:{ size:abc } color:Blue }', 'garbage {', 'table:{ column:{ 2:{ color:red } } }', 'image:{ width:300 } page:{ size:huge }', '-->'))).toEqual({
      version: 1,
      settings: { text: { color: 'blue' } },
      rest: [['text.font.size', 'abc'], [null, 'garbage {'], ['table.column.2.color', 'red'], ['image.width', '300'], ['page.size', 'huge']],
    })
    expect(parseSettingsComment('<!-- other -->')).toBeNull()
  })

  it('writes one line per top-level key with refused pairs merged in and unreadable lines last', () => {
    const text = comment('<!-- scrivelle v3', 'garbage {', 'page:{ margin:{ top:40 } } text:{ font:{ size:abc } }', 'text:{ color:red }', 'table:{ column:{ 2:{ color:red } } }', '-->')
    expect(writeSettingsComment(read(text))).toBe(
      comment('<!-- scrivelle v1', 'text:{ color:red font:{ size:abc } }', 'page:{ margin:{ top:40 } }', 'table:{ column:{ 2:{ color:red } } }', 'garbage {', '-->'),
    )
    expect(writeSettingsComment({ version: 1, settings: {}, rest: [] })).toBe('<!-- scrivelle v1 -->')
  })

  it('writes back what it read byte for byte once in its own form', () => {
    const texts = [
      '<!-- scrivelle v1 -->',
      comment('<!-- scrivelle v1', 'colors:{ primary:{ light:#112233 } }', 'text:{ font:{ family:Inter size:11.5 } }', 'heading:{ 1:{ font:{ size:2 } } }', 'quote:{ }', 'page:{ size:a5 orientation:landscape }', '-->'),
      comment('<!-- scrivelle v1', 'text:{ font:{ family:"Source Code Pro" size:x } }', 'code:{ block:{ size:2 } }', '?? not settings', '-->'),
    ]
    for (const text of texts) expect(writeSettingsComment(read(text))).toBe(text)
  })

  it('writes values so that no value can close the comment early', () => {
    const row = '| a --> b | c |\n| --- | --- |'
    const written = writeSettingsComment({ version: 1, settings: { text: { font: { family: 'x-->y' } }, page: { header: { content: row } } }, rest: [] })
    expect(written).toBe(comment('<!-- scrivelle v1', 'text:{ font:{ family:"x--\\u003ey" } }', 'page:{ header:{ content:"| a --\\u003e b | c |\\n| --- | --- |" } }', '-->'))
    expect(written.indexOf('-->')).toBe(written.length - 3)
    expect(readDocumentSettings(written)?.settings).toEqual({ text: { font: { family: 'x-->y' } }, page: { header: { content: row } } })
  })

  it('removes the comment for empty settings only when nothing else keeps it', () => {
    expect(documentCommentText({}, [], false)).toBeNull()
    expect(documentCommentText({}, [], true)).toBe('<!-- scrivelle v1 -->')
    expect(documentCommentText({}, [[null, 'note']], false)).toBe('<!-- scrivelle v1\nnote\n-->')
    expect(documentCommentText({ quote: {} }, [], false)).toBe('<!-- scrivelle v1\nquote:{ }\n-->')
  })

  it('leaves out values from outside the schema that would not read back', () => {
    const settings = { text: { align: 'x -->', font: { size: 12 } }, page: { orientation: 'sideways -->' } }
    expect(writeSettingsComment({ version: 1, settings, rest: [] })).toBe(comment('<!-- scrivelle v1', 'text:{ font:{ size:12 } }', '-->'))
  })
})

describe('block settings comments', () => {
  it('reads a whole-line comment for a block key, or nothing at all', () => {
    const cases: [string, string, object | null][] = [
      ['<!-- align:center margin:{ top:1 } -->', 'text', { align: 'center', margin: { top: 1 } }],
      ['  > > <!--align:right-->  ', 'image', { align: 'right' }],
      ['<!-- header:{ font:{ weight:700 } } column:{ 2:{ color:Red } } -->', 'table', { header: { font: { weight: 700 } }, column: { 2: { color: 'red' } } }],
      ['<!-- width:300 wrap:text theme:{ light:"*-light" } -->', 'image', { width: 300, wrap: 'text', theme: { light: '*-light' } }],
      ['<!-- align:center size:2 -->', 'text', null],
      ['<!-- column:{ 02:{ color:red } } -->', 'table', null],
      ['<!-- column:{ 10000:{ color:red } } -->', 'table', null],
      ['<!-- -->', 'text', null],
      ['<!-- align:center --> text', 'text', null],
      ['<!-- color:red -->', 'bold', null],
      ['<!-- color:red -->', 'nothing', null],
    ]
    for (const [line, key, settings] of cases) expect(parseBlockSettingsComment(line, key), `${key}: ${line}`).toEqual(settings)
  })

  it('finds the prefix of a comment line among blanks and quote marks, and none on a long line of marks', () => {
    expect(blockCommentPrefix('> >\t> <!-- align:center -->')).toBe('> >\t> ')
    // Each "> " used to double the regular expression's backtracking: forty took hours.
    expect(blockCommentPrefix('>  '.repeat(40) + '<!-- align:center')).toBeNull()
    expect(blockCommentPrefix('>  '.repeat(40) + 'x <!-- a:1 -->')).toBeNull()
  })

  it('writes the values in schema order on one line, leaving out what would not read back', () => {
    // the parameter table lists margins before the alignment
    expect(writeBlockSettingsComment({ align: 'center', margin: { top: 1 } }, 'text')).toBe('<!-- margin:{ top:1 } align:center -->')
    expect(writeBlockSettingsComment({ column: { 10: { color: 'red' }, 2: { color: 'red' } }, header: { font: { weight: 700 } } }, 'table')).toBe(
      '<!-- header:{ font:{ weight:700 } } column:{ 2:{ color:red } 10:{ color:red } } -->',
    )
    expect(writeBlockSettingsComment({ align: 'center' }, 'image', '> ')).toBe('> <!-- align:center -->')
    expect(writeBlockSettingsComment({ font: { family: 'Source Code Pro' } }, 'code.block')).toBe('<!-- font:{ family:"Source Code Pro" } -->')
    expect(writeBlockSettingsComment({ font: { family: 'Inter' } }, 'quote')).toBe('<!-- font:{ family:Inter } -->')
    expect(writeBlockSettingsComment({ align: 'middle', size: 3 }, 'text')).toBeNull()
    expect(writeBlockSettingsComment({}, 'text')).toBeNull()
  })
})

describe('document settings comments from random text', () => {
  it('always write a comment that reads back to what was written', () => {
    let seed = 9
    const next = () => ((seed = (Math.imul(seed, 1103515245) + 12345) >>> 0) / 4294967296)
    const pieces = ['text', 'page', 'size', 'margin', 'top', ':', '{', '}', ' ', '\n', '"', '\\', '12', 'abc', '#ff0000', 'red', '.', '>', '--', 'heading', '2', 'column', 'x-y', '"a>b"', '\t']
    for (let round = 0; round < 500; round++) {
      let body = ''
      for (let count = Math.floor(next() * 30); count > 0; count--) body += pieces[Math.floor(next() * pieces.length)]
      const parsed = parseSettingsComment(`<!-- scrivelle ${body.replace(/-->/g, '')}\n-->`)
      if (!parsed) continue
      const written = writeSettingsComment(parsed)
      expect(written.indexOf('-->'), written).toBe(written.length - 3)
      const again = parseSettingsComment(written)!
      expect(again.settings, written).toEqual(parsed.settings)
      expect(writeSettingsComment(again), written).toBe(written)
    }
  })
})
