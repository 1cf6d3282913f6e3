import { Tree, TreeFragment } from '@lezer/common'
import type { MarkdownParser } from '@lezer/markdown'
import { describe, expect, it } from 'vitest'
import { blocksParser, markdownDialect } from './dialect'

const parsers: [string, MarkdownParser][] = [
  ['blocks', blocksParser],
  ['editor', markdownDialect().language.parser as MarkdownParser],
]

const section = (index: number): string =>
  [
    `# Chapter ${index}`,
    '',
    `Some *emphasis*, **strong**, \`code\`, a [link](u${index}) and [a span]{color:red}.`,
    '',
    '- [x] done',
    '- item',
    '  1. nested',
    '',
    '> A quote',
    '> over two lines',
    '',
    '| a | b |',
    '|---|--:|',
    '| 1 | 2 |',
    '',
    '```js',
    'const x = 1',
    '```',
    '',
    '    indented code',
    '',
    '<!-- a note -->',
    '<div>html</div>',
    '',
  ].join('\n')

const text = '---\ntitle: A\n---\n<!-- scrivelle v1\ntext:{ size:12 }\n-->\n\n' + Array.from({ length: 150 }, (_, index) => section(index)).join('\n')

/** The named nodes in document order with their ranges: what every reader of the tree sees. */
function shape(tree: Tree): string {
  const out: string[] = []
  tree.iterate({ enter: (node) => void out.push(`${node.name}@${node.from}-${node.to}`), leave: () => void out.push(')') })
  return out.join(' ')
}

/** The deepest chain of trees, grouping nodes included. */
function depth(tree: Tree): number {
  let deepest = 0
  for (const child of tree.children) if (child instanceof Tree) deepest = Math.max(deepest, depth(child))
  return deepest + 1
}

function random(seed: number): () => number {
  let state = seed >>> 0
  return () => {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0
    return state / 4294967296
  }
}

// Pieces that open or close blocks far from where they are typed, besides plain typing.
const pieces = ['x', ' ', '\n', '\n\n', '```\n', '~~~', '<!-- ', '-->', '> ', '- ', '1. ', '    ', '# ', '---\n', '| c |\n', '<div>\n', '[', ']{', '*']

describe.each(parsers)('%s parser re-parsing a long document', (_name, parser) => {
  // Two hundred and forty parses of a long text: slow on a busy machine, hence a bound of its own.
  it('gives the tree of a fresh parse after a run of edits anywhere, each reusing the last tree', () => {
    const next = random(20261226)
    let current = text
    let tree = parser.parse(current)
    for (let edit = 0; edit < 120; edit++) {
      const from = Math.floor(next() * current.length)
      const to = next() < 0.3 ? Math.min(current.length, from + Math.floor(next() * 40)) : from
      const insert = to > from && next() < 0.5 ? '' : pieces[Math.floor(next() * pieces.length)]
      const fragments = TreeFragment.applyChanges(TreeFragment.addTree(tree), [{ fromA: from, toA: to, fromB: from, toB: from + insert.length }])
      current = current.slice(0, from) + insert + current.slice(to)
      tree = parser.parse(current, fragments)
      expect(shape(tree), `edit ${edit}: ${JSON.stringify(insert)} over ${from}-${to}`).toBe(shape(parser.parse(current)))
    }
    // The grouping nodes stay balanced: at most twice as deep as a fresh parse's.
    expect(depth(tree)).toBeLessThanOrEqual(2 * depth(parser.parse(current)))
  }, 120_000)

  // Tight lists have no blank line before an edit; pieces that turn an item's line into
  // something else, or the line below it into an underline or a table's delimiter row.
  const listText =
    '# A list\n\n' +
    Array.from({ length: 120 }, (_, index) =>
      [`- item ${index} with *marks*`, '  - nested', `  lazy line ${index}`, `1. number`, `2) other`, `> - quoted item`, `- [ ] task`, '  ```', '  - code', '  ```'].join('\n'),
    ).join('\n') +
    '\n'
  const listPieces = ['- ', '  - ', '1. ', '2. ', '\n', '\n- ', '---', '===', '  ---', '|---|', '| a |', '> ', '```', '    ', 'x', '']
  it.each([1, 2, 3, 4, 5, 6])('gives the tree of a fresh parse after edits in a tight list (seed %i)', (seed) => {
    const next = random(seed * 7919)
    let current = listText
    let tree = parser.parse(current)
    for (let edit = 0; edit < 60; edit++) {
      // Mostly at a line's start or end, where the block structure turns.
      const line = current.lastIndexOf('\n', Math.floor(next() * current.length)) + 1
      const from = next() < 0.5 ? line : Math.min(current.length, line + Math.floor(next() * 12))
      const to = next() < 0.3 ? Math.min(current.length, from + Math.floor(next() * 6)) : from
      const insert = listPieces[Math.floor(next() * listPieces.length)]
      const fragments = TreeFragment.applyChanges(TreeFragment.addTree(tree), [{ fromA: from, toA: to, fromB: from, toB: from + insert.length }])
      current = current.slice(0, from) + insert + current.slice(to)
      tree = parser.parse(current, fragments)
      expect(shape(tree), `edit ${edit}: ${JSON.stringify(insert)} over ${from}-${to}`).toBe(shape(parser.parse(current)))
    }
  })

  // A list item runs on over blank lines into an indented line, so reuse may not stop right
  // after the last item before an edit below it, whether taken alone or in a group of items.
  const items = (count: number, mark = '-') => Array.from({ length: count }, (_, index) => `${mark === '1.' ? `${index + 1}.` : mark} item ${index}`).join('\n')
  it.each([
    ['a short list', `${items(2)}\n\n\nx\n`, 'x', '  '],
    ['a long list', `${items(300)}\n\n\nx\n`, 'x', '  '],
    ['a long numbered list', `${items(300, '1.')}\n\n\nx\n`, 'x', '   '],
    ['a long list in a quote', `${items(300, '> -')}\n>\n>\n> x\n`, 'x', '  '],
    ['a long list before indented code', `${items(300)}\n\n\n    code\n`, 'code', '  '],
  ])('gives the tree of a fresh parse when a line after %s is indented into its last item', (_case, before, at, insert) => {
    const tree = parser.parse(before)
    const from = before.lastIndexOf(at)
    const after = before.slice(0, from) + insert + before.slice(from)
    const fragments = TreeFragment.applyChanges(TreeFragment.addTree(tree), [{ fromA: from, toA: from, fromB: from, toB: from + insert.length }])
    expect(shape(parser.parse(after, fragments))).toBe(shape(parser.parse(after)))
  })

  // The editor parses in slices: a parse stopped at a line goes on from the stopped tree.
  it.each([37, 2900])('gives the tree of a fresh parse when parsed in slices of %i characters', (slice) => {
    for (const whole of [text.slice(0, 40_000), listText]) {
      let fragments: readonly TreeFragment[] = []
      let tree: Tree | null = null
      for (let parsed = 0; ; ) {
        const parse = parser.startParse(whole, fragments)
        const target = parsed + slice
        let done: Tree | null = null
        while (!(done = parse.advance())) if (parse.stoppedAt == null && parse.parsedPos >= target) parse.stopAt(parse.parsedPos)
        tree = done
        if (parse.stoppedAt == null || tree.length >= whole.length) break
        parsed = parse.stoppedAt
        fragments = TreeFragment.addTree(tree, fragments, true)
      }
      expect(shape(tree)).toBe(shape(parser.parse(whole)))
    }
  })

  it('keeps the grouping nodes of the old tree before an edit instead of taking its blocks one by one', () => {
    const tree = parser.parse(text)
    const old = new Set<Tree>()
    const collect = (node: Tree) => {
      for (const child of node.children) {
        if (!(child instanceof Tree)) continue
        if (child.type.isAnonymous) old.add(child)
        collect(child)
      }
    }
    collect(tree)
    const at = text.length - 10
    const fragments = TreeFragment.applyChanges(TreeFragment.addTree(tree), [{ fromA: at, toA: at, fromB: at, toB: at + 1 }])
    const again = parser.parse(text.slice(0, at) + 'x' + text.slice(at), fragments)
    // The length of text inside grouping nodes taken over whole from the old tree.
    let kept = 0
    const walk = (node: Tree) => {
      for (const child of node.children) {
        if (!(child instanceof Tree)) continue
        if (old.has(child)) kept += child.length
        else walk(child)
      }
    }
    walk(again)
    expect(kept).toBeGreaterThan(text.length / 2)
  })
})
