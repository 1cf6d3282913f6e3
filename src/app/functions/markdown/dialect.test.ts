import { EditorState } from '@codemirror/state'
import { syntaxTree } from '@codemirror/language'
import type { SyntaxNode, Tree } from '@lezer/common'
import { describe, expect, it } from 'vitest'
import { toBlocks } from '../blocks'
import { parsed } from './parsed.test-support'
import {
  blockPicture,
  blocksParser,
  escapeAlt,
  escapeTitle,
  inlinePicture,
  isBareMarkLine,
  isCellPicture,
  isEmptyHeading,
  isLoneEmptyListItem,
  markdownDialect,
  parseSpanSettings,
  pictureReference,
  writeSpanSettings,
} from './dialect'

const editorParser = markdownDialect().language.parser

/** The tree as nested "Name@from-to" entries, leaving out the whole-document node. */
function treeText(tree: Tree): string {
  const out: string[] = []
  let depth = 0
  tree.iterate({
    enter(node) {
      if (node.name === 'Document') return
      out.push(`${'  '.repeat(depth)}${node.name}@${node.from}-${node.to}`)
      depth++
    },
    leave(node) {
      if (node.name !== 'Document') depth--
    },
  })
  return out.join('\n')
}

/** Only the named nodes, flat, in document order. */
function names(tree: Tree, keep: RegExp = /./): string[] {
  const found: string[] = []
  tree.iterate({ enter: (node) => void (node.name !== 'Document' && keep.test(node.name) && found.push(`${node.name}@${node.from}-${node.to}`)) })
  return found
}

/** The document's direct children. */
function topLevel(tree: Tree): string[] {
  const found: string[] = []
  for (let node = tree.topNode.firstChild; node; node = node.nextSibling) found.push(`${node.name}@${node.from}-${node.to}`)
  return found
}

const both = [
  ['blocks', (text: string) => blocksParser.parse(text)],
  ['editor', (text: string) => editorParser.parse(text)],
] as const

describe('front matter', () => {
  it.each(both)('%s: open, closed, and what is not front matter', (_name, parse) => {
    const cases: [string, string[]][] = [
      ['---\ntitle: A', ['Frontmatter@0-12']],
      ['---\ntitle: A\n---\nBody', ['Frontmatter@0-16', 'Paragraph@17-21']],
      ['--- \ntitle: A\n... \n\nBody', ['Frontmatter@0-18', 'Paragraph@20-24']],
      ['---\n\ntitle: A', ['HorizontalRule@0-3', 'Paragraph@5-13']],
      ['Intro\n\n---\ntitle: A\n---', ['Paragraph@0-5', 'HorizontalRule@7-10', 'SetextHeading2@11-23']],
      ['---\n- item', ['HorizontalRule@0-3', 'BulletList@4-10']],
    ]
    for (const [text, expected] of cases) expect(topLevel(parse(text)), text).toEqual(expected)
  })
})

describe('tables', () => {
  it.each(both)('%s: header, delimiter and rows with their cells', (_name, parse) => {
    expect(treeText(parse('| a | b |\n|---|:-:|\n| 1 |'))).toBe(
      [
        'Table@0-25',
        '  TableHeader@0-9',
        '    TableDelimiter@0-1',
        '    TableCell@2-3',
        '    TableDelimiter@4-5',
        '    TableCell@6-7',
        '    TableDelimiter@8-9',
        '  TableDelimiter@10-19',
        '  TableRow@20-25',
        '    TableDelimiter@20-21',
        '    TableCell@22-23',
        '    TableDelimiter@24-25',
      ].join('\n'),
    )
  })

  it.each(both)('%s: relaxed forms and their limits', (_name, parse) => {
    const rows = (text: string) => names(parse(text), /^(Table|TableHeader|TableRow|Paragraph)$|^TableDelimiter$/)
    const cases: [string, string[]][] = [
      // no header: the delimiter row comes first and every later line is a body row
      ['| --- | --- |\n| a | b |', ['Table@0-23', 'TableDelimiter@0-13', 'TableRow@14-23', 'TableDelimiter@14-15', 'TableDelimiter@18-19', 'TableDelimiter@22-23']],
      // header and delimiter rows of different cell counts
      ['a | b | c\n--- | ---', ['Table@0-19', 'TableHeader@0-9', 'TableDelimiter@2-3', 'TableDelimiter@6-7', 'TableDelimiter@10-19']],
      // a table after paragraph text needs equal header and delimiter counts
      ['text\na | b\n--|--', ['Paragraph@0-4', 'Table@5-16', 'TableHeader@5-10', 'TableDelimiter@7-8', 'TableDelimiter@11-16']],
      ['text\na | b | c\n--|--', ['Paragraph@0-20']],
      // one line is never a table; a second line that is no delimiter row makes none
      ['| --- |', ['Paragraph@0-7']],
      ['a | b\nc | d', ['Paragraph@0-11']],
      // escaped pipes neither start a table nor split cells
      ['a \\| b\n--|--', ['Paragraph@0-12']],
      // a later delimiter-like row stays a body row of the same table
      ['a | b\n-|-\nc | d\n-|-', ['Table@0-19', 'TableHeader@0-5', 'TableDelimiter@2-3', 'TableDelimiter@6-9', 'TableRow@10-15', 'TableDelimiter@12-13', 'TableRow@16-19', 'TableDelimiter@17-18']],
    ]
    for (const [text, expected] of cases) expect(rows(text), text).toEqual(expected)
  })

  it.each(both)('%s: cells span their non-blank text; blanks between pipes give no cell node', (_name, parse) => {
    const cells = (text: string) => names(parse(text), /^TableCell$/)
    expect(cells('|  a b  ||  c\\  |\n-|-|-')).toEqual(['TableCell@3-6', 'TableCell@12-15'])
  })

  it.each(both)('%s: rows inside a quote are the contents after the quote marks', (_name, parse) => {
    expect(names(parse('> a|b\n> -|-\n> c|d'), /^Table/)).toEqual([
      'Table@2-17', 'TableHeader@2-5', 'TableCell@2-3', 'TableDelimiter@3-4', 'TableCell@4-5',
      'TableDelimiter@8-11', 'TableRow@14-17', 'TableCell@14-15', 'TableDelimiter@15-16', 'TableCell@16-17',
    ])
  })
})

describe('spans and underline', () => {
  it.each(both)('%s: spans and their non-spans', (_name, parse) => {
    const spans = (text: string) => names(parse(text), /^(Span|SpanMark|SpanSettings|Link|Image|Emphasis)$/)
    const cases: [string, string[]][] = [
      ['[red]{color:red}', ['Span@0-16', 'SpanMark@0-1', 'SpanMark@4-5', 'SpanSettings@5-16']],
      ['[a *b*]{background:{ color:#ffd60a }}', ['Span@0-37', 'SpanMark@0-1', 'Emphasis@3-6', 'SpanMark@6-7', 'SpanSettings@7-37']],
      ['[x]{color:blue background:{ color:yellow }}', ['Span@0-43', 'SpanMark@0-1', 'SpanMark@2-3', 'SpanSettings@3-43']],
      ['[[l](u)]{color:red}', ['Span@0-19', 'SpanMark@0-1', 'Link@1-7', 'SpanMark@7-8', 'SpanSettings@8-19']],
      ['![x]{color:red}', ['Image@0-4']],
      ['[x] {color:red}', ['Link@0-3']],
      ['[x]{color:red', ['Link@0-3']],
      ['[x]{}', ['Link@0-3']],
      ['[x]{size:2}', ['Link@0-3']],
      ['[x]{color:nocolour}', ['Link@0-3']],
      ['[x]{color:"re\nd"}', ['Link@0-3']],
      // settings braces are looked for within 1000 characters
      [`[x]{color:red${' '.repeat(980)}}`, ['Span@0-994', 'SpanMark@0-1', 'SpanMark@2-3', 'SpanSettings@3-994']],
      [`[x]{color:red${' '.repeat(1000)}}`, ['Link@0-3']],
    ]
    for (const [text, expected] of cases) expect(spans(text), text).toEqual(expected)
  })

  it.each(both)('%s: underline tags pair up; anything else is not underline', (_name, parse) => {
    const marks = (text: string) => names(parse(text), /^(Underline|UnderlineMark|HTMLTag)$/)
    const cases: [string, string[]][] = [
      ['<u>a</u>', ['Underline@0-8', 'UnderlineMark@0-3', 'UnderlineMark@4-8']],
      ['<U>a</U>', ['Underline@0-8', 'UnderlineMark@0-3', 'UnderlineMark@4-8']],
      ['<u>a <u>b</u>', ['Underline@5-13', 'UnderlineMark@5-8', 'UnderlineMark@9-13']],
      ['<u>a', []],
      ['<u class=x>a</u>', ['HTMLTag@0-11']],
    ]
    for (const [text, expected] of cases) expect(marks(text), text).toEqual(expected)
  })

  it('marks up subscript, superscript and emoji only in the editor', () => {
    for (const text of ['~x~', '^x^', ':smile:']) {
      expect(names(blocksParser.parse(text)), text).toEqual(['Paragraph@0-' + text.length])
      expect(names(editorParser.parse(text), /^(Subscript|Superscript|Emoji)$/).length, text).toBe(1)
    }
  })

  it('reads and writes span settings', () => {
    expect(parseSpanSettings('color:Red')).toEqual({ color: 'red' })
    expect(parseSpanSettings('background:{ color:#FFD60A } color:blue')).toEqual({ color: 'blue', background: { color: '#ffd60a' } })
    expect(parseSpanSettings('color:"red"')).toEqual({ color: 'red' })
    for (const refused of ['', 'color:', 'background:{ }', 'color:red size:2', 'color:"red', '{color:red}', 'color:constructor']) expect(parseSpanSettings(refused), refused).toBeNull()
    expect(writeSpanSettings({ background: { color: 'yellow' }, color: 'red' })).toBe('{color:red background:{ color:yellow }}')
    expect(writeSpanSettings({})).toBe('')
  })
})

function stateOf(text: string): EditorState {
  return parsed(EditorState.create({ doc: text, extensions: markdownDialect() }))
}

function firstNode(state: EditorState, name: string | RegExp): SyntaxNode {
  let found: SyntaxNode | null = null
  syntaxTree(state).iterate({
    enter: (node) => {
      if (!found && (typeof name === 'string' ? node.name === name : name.test(node.name))) found = node.node
    },
  })
  if (!found) throw new Error(`no ${name}`)
  return found
}

describe('line helpers', () => {
  it('tells empty headings, lone empty list items and bare mark lines', () => {
    const cases: [string, boolean][] = [
      ['#', true],
      ['  ###', true],
      ['# ', false],
      ['# Title', false],
      ['-', true],
      ['1.', true],
      ['- ', false],
      ['- a', false],
      ['-\n-', false],
      ['text', false],
    ]
    for (const [text, bare] of cases) expect(isBareMarkLine(stateOf(text), 0), JSON.stringify(text)).toBe(bare)
    const state = stateOf('## \n\n#')
    expect(isEmptyHeading(state.doc, firstNode(state, 'ATXHeading2'))).toBe(false)
    expect(isEmptyHeading(state.doc, firstNode(state, 'ATXHeading1'))).toBe(true)
    const list = stateOf('*')
    expect(isLoneEmptyListItem(list.doc, firstNode(list, 'ListItem'))).toBe(true)
  })
})

describe('pictures', () => {
  it('reads the reference with escapes and percent-encoding undone', () => {
    const state = stateOf('![a \\[b\\] \\\\](<my%20pic.png> "say \\"hi\\"")')
    expect(pictureReference(state, firstNode(state, 'Image'))).toEqual({ path: 'my pic.png', alt: 'a [b] \\', title: 'say "hi"' })
    const bad = stateOf('![](100%.png)')
    expect(pictureReference(bad, firstNode(bad, 'Image'))).toEqual({ path: '100%.png', alt: '', title: '' })
    const noUrl = stateOf('![alt][ref]')
    expect(pictureReference(noUrl, firstNode(noUrl, 'Image'))).toBeNull()
  })

  it('reads the same path as the blocks model, escapes in the address undone (regression: the editor kept them)', () => {
    for (const address of ['a\\(1\\).png', '<my%20pic.png>', 'my%20pic.png', '100%.png', 'dir\\\\p.png', 'C:\\Users\\p.png']) {
      const text = `![p](${address})`
      const state = stateOf(text)
      const block = toBlocks(text, { images: true }).blocks[0] as { path?: string }
      expect(pictureReference(state, firstNode(state, 'Image'))?.path, address).toBe(block.path)
    }
  })

  it('writes alternative texts and titles back so they read the same', () => {
    const alt = 'a [b] \\ c'
    const title = 'say "hi" \\'
    const state = stateOf(`![${escapeAlt(alt)}](p.png "${escapeTitle(title)}")`)
    expect(pictureReference(state, firstNode(state, 'Image'))).toEqual({ path: 'p.png', alt, title })
  })

  it('tells block, inline and cell pictures', () => {
    const cases: [string, 'block' | 'inline' | 'cell'][] = [
      ['![a](p.png)', 'block'],
      ['> ![a](p.png)  ', 'block'],
      ['text ![a](p.png)', 'inline'],
      ['- ![a](p.png)', 'inline'],
      ['[![a](p.png)](http://x)', 'inline'],
      ['| ![a](p.png) |\n|-|', 'cell'],
      ['| [![a](p.png)](u) |\n|-|', 'cell'],
    ]
    for (const [text, kind] of cases) {
      const state = stateOf(text)
      const image = firstNode(state, 'Image')
      expect(blockPicture(state, image) !== null, text).toBe(kind === 'block')
      expect(inlinePicture(state, image) !== null, text).toBe(kind !== 'block')
      expect(isCellPicture(state, image), text).toBe(kind === 'cell')
    }
    const mixed = stateOf('| ![a](p.png) x |\n|-|')
    expect(isCellPicture(mixed, firstNode(mixed, 'Image'))).toBe(false)
  })
})
