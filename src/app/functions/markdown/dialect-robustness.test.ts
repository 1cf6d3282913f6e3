import { TreeFragment, type Tree } from '@lezer/common'
import type { MarkdownParser } from '@lezer/markdown'
import { createRequire } from 'node:module'
import { describe, expect, it } from 'vitest'
import { blocksParser, markdownDialect } from './dialect'
import { withLibraryPairing } from './dialect-delimiters'
import { seededRandom as random } from './seeded.test-support'

const { tests: examples } = createRequire(import.meta.url)('commonmark-spec') as { tests: { markdown: string; number: number }[] }

const parsers: [string, MarkdownParser][] = [
  ['blocks', blocksParser],
  ['editor', markdownDialect().language.parser as MarkdownParser],
]

function shape(tree: Tree): string {
  const out: string[] = []
  tree.iterate({ enter: (node) => void out.push(`${node.name}@${node.from}-${node.to}`), leave: () => void out.push(')') })
  return out.join(' ')
}

function covers(tree: Tree, text: string): boolean {
  return tree.length === text.length && tree.topNode.from === 0 && tree.topNode.to === text.length
}

/** Parses `text` again after replacing [from, to) by `insert`, reusing the old tree's fragments. */
function reparsed(parser: MarkdownParser, text: string, tree: Tree, from: number, to: number, insert: string) {
  const next = text.slice(0, from) + insert + text.slice(to)
  const fragments = TreeFragment.applyChanges(TreeFragment.addTree(tree), [{ fromA: from, toA: to, fromB: from, toB: from + insert.length }])
  return { next, incremental: parser.parse(next, fragments), fresh: parser.parse(next) }
}


describe.each(parsers)('%s parser on the CommonMark examples', (_name, parser) => {
  it('parses every example into a tree that covers the whole input', () => {
    for (const example of examples) {
      const text = example.markdown.replace(/→/g, '\t')
      expect(covers(parser.parse(text), text), `example ${example.number}`).toBe(true)
    }
  })

  it('re-parses a one-character edit incrementally to the same tree as a fresh parse', () => {
    const next = random(7)
    for (const example of examples) {
      const text = example.markdown.replace(/→/g, '\t')
      const tree = parser.parse(text)
      const at = Math.floor(next() * (text.length + 1))
      const edits: [number, number, string][] = [[at, at, 'x'], [at, at, '\n'], [at, Math.min(text.length, at + 1), '']]
      for (const [from, to, insert] of edits) {
        const { incremental, fresh } = reparsed(parser, text, tree, from, to, insert)
        expect(shape(incremental), `example ${example.number}, edit at ${from}`).toBe(shape(fresh))
      }
    }
  })
})

const fragments = [
  '---\n', 'title: A\n', '...\n', '| a | b |\n', '|---|:-:|\n', 'a | b\n', '--|--\n', '> ', '- ', '1. ', '- [ ] ',
  '# ', '```\n', '    code\n', '[x]{color:red}', '[x]{', '{', '}', '"', '\\', '<u>', '</u>', '<U>', '<!-- ', ' -->',
  '<!-- scrivelle v1\n', '![a](b "t")', '[l](u)', '*', '**', '~~', '~', '^', ':smile:', '|', '\n', '\n\n', ' ', '\t', 'word',
]

describe.each(parsers)('%s parser on fuzzed input', (_name, parser) => {
  it('never throws on random bytes or random Markdown fragments, and reuses its trees safely', () => {
    const next = random(20261221)
    for (let round = 0; round < 300; round++) {
      let text = ''
      if (round % 2) {
        const length = Math.floor(next() * 200)
        for (let i = 0; i < length; i++) text += String.fromCharCode(Math.floor(next() * 256))
      } else {
        const count = Math.floor(next() * 40)
        for (let i = 0; i < count; i++) text += fragments[Math.floor(next() * fragments.length)]
      }
      const tree = parser.parse(text)
      expect(covers(tree, text), JSON.stringify(text)).toBe(true)
      const from = Math.floor(next() * (text.length + 1))
      const insert = fragments[Math.floor(next() * fragments.length)]
      const { incremental, fresh } = reparsed(parser, text, tree, from, from, insert)
      expect(shape(incremental), JSON.stringify(text) + ` +${JSON.stringify(insert)}@${from}`).toBe(shape(fresh))
    }
  })
})

describe.each(parsers)('%s parser on deep nesting', (_name, parser) => {
  const count = (tree: Tree, name: string) => {
    let found = 0
    tree.iterate({ enter: (node) => void (node.name === name && found++) })
    return found
  }

  it.each([
    ['bullets', '- '.repeat(20000) + 'a', 'ListItem', 32, 64],
    ['numbers in bullets', '1. - '.repeat(20000) + 'a', 'ListItem', 32, 16 * 5],
    ['quotes', '>'.repeat(20000) + ' a', 'Blockquote', 63, 63],
  ])('opens %s to a fixed depth and reads the rest of the line as a paragraph', (_kind, text, container, depth, restFrom) => {
    const tree = parser.parse(text)
    expect(covers(tree, text)).toBe(true)
    expect(count(tree, container)).toBe(depth)
    const paragraph = tree.resolveInner(text.length - 1, -1)
    expect([paragraph.name, paragraph.from, paragraph.to]).toEqual(['Paragraph', restFrom, text.length])
  })

  it('re-parses an edit inside deep nesting to the same tree as a fresh parse', () => {
    const text = '> - '.repeat(40) + 'a\n' + '> '.repeat(40) + 'b\n\nc'
    const tree = parser.parse(text)
    for (const at of [3, 90, text.length - 4]) {
      const { incremental, fresh } = reparsed(parser, text, tree, at, at, '- ')
      expect(shape(incremental), `edit at ${at}`).toBe(shape(fresh))
    }
  })
})

describe.each(parsers)('%s parser on links that end at their bracket', (_name, parser) => {
  const library = parser.configure({ remove: ['UnclosedLink'] })
  const pieces = ['[', ']', '](', '(', ')', '![', '<', '>', '"', "'", '\\', ' ', '\n', 'a', '*', '`', '[x]{color:red}', '<u>', '\t']

  it('are read as the library reads them, on the CommonMark examples and on random links', () => {
    for (const example of examples) {
      const text = example.markdown.replace(/→/g, '\t')
      expect(shape(parser.parse(text)), `example ${example.number}`).toBe(shape(library.parse(text)))
    }
    // Labels are read within a thousand characters.
    for (const length of [998, 999, 1000]) {
      const text = `[a][${'b'.repeat(length)}] [c](${'('.repeat(length)}`
      expect(shape(parser.parse(text)), `label of ${length}`).toBe(shape(library.parse(text)))
    }
    // Plain destinations are answered without the tables within a few hundred characters.
    for (const length of [254, 255, 256, 257]) {
      for (const text of [`[a](${'x'.repeat(length)})`, `[a](${'x'.repeat(length)} "t")`, `[a](${'x'.repeat(length)}`]) {
        expect(shape(parser.parse(text)), `destination of ${length}`).toBe(shape(library.parse(text)))
      }
    }
    const next = random(4242)
    for (let round = 0; round < 3000; round++) {
      let text = ''
      for (let count = Math.floor(next() * 24); count > 0; count--) text += pieces[Math.floor(next() * pieces.length)]
      expect(shape(parser.parse(text)), JSON.stringify(text)).toBe(shape(library.parse(text)))
    }
  })
})

describe.each(parsers)('%s parser pairing emphasis marks', (_name, parser) => {
  const pieces = ['*', '**', '***', '_', '__', '~~', '~', '^', 'a', ' ', '<u>', '</u>', '[', '](b)', '`', '\\*', '\n', '!', '.', '*a', 'a*']

  it('pairs them as the library does, on the CommonMark examples, random marks and long runs of unmatched ones', () => {
    const texts = examples.map((example) => example.markdown.replace(/→/g, '\t'))
    const next = random(1227)
    for (let round = 0; round < 3000; round++) {
      let text = ''
      for (let count = Math.floor(next() * 30); count > 0; count--) text += pieces[Math.floor(next() * pieces.length)]
      texts.push(text)
    }
    // Every other mark of these finds no opener: each once looked back through the whole paragraph.
    for (const unit of ['*a', '~~a', '_a_b*c', '**a*', '<u>a*']) texts.push(unit.repeat(300))
    for (const text of texts) expect(shape(parser.parse(text)), JSON.stringify(text)).toBe(withLibraryPairing(() => shape(parser.parse(text))))
  })
})

describe.each(parsers)('%s parser on addresses, comments and declarations in angle brackets', (_name, parser) => {
  const library = parser.configure({ remove: ['UnclosedAngleLink'] })
  const pieces = ['<', '>', 'http:', 'a.b+c-d_1:', 'x:', 'h', ':', '//', 'a', 'A', ' ', '\t', '\n', '\u00a0', '@', 'b.org', '!', '!--', '-', '-->', '?', '?>', '![CDATA[', ']]>', ']', '!DOCTYPE', '/', 'u>', '"', "'", '=', '`', '*', '[', '(', ')', '\\']

  it('are read as the library reads them, on the CommonMark examples, random pieces and long runs of unclosed ones', () => {
    const texts = examples.map((example) => example.markdown.replace(/→/g, '\t'))
    const next = random(1228)
    for (let round = 0; round < 3000; round++) {
      let text = ''
      for (let count = Math.floor(next() * 24); count > 0; count--) text += pieces[Math.floor(next() * pieces.length)]
      texts.push(text)
    }
    // Each of these once scanned to the end of the paragraph for every "<".
    for (const unit of ['<http://', '<a.b:c', 'x <mailto:a@b', '<http://a> <b:c ', '<!--', '<!-- a --> <!--', '<?', '<!A', '<![CDATA[', '<!a@b.c> <?x@y.z> <?']) texts.push('a ' + unit.repeat(300))
    // The shortest of each kind, with nothing after it that could close another.
    texts.push('a <??>', 'a <!-->', 'a <!--->', 'a <!A>', 'a <![CDATA[]]>', 'a <x:y>', 'a <x:>')
    for (const text of texts) expect(shape(parser.parse(text)), JSON.stringify(text)).toBe(shape(library.parse(text)))
  })
})
