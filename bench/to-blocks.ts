/**
 * How long `toBlocks` takes for a 1 MB document of mixed Markdown, beside a plain parse of the
 * same text by the Markdown library, and how long the kept model takes for a first text, for the
 * first edit after it and for later one-character edits: the median of several runs, after a few
 * warm-up runs. The
 * reference line is the fastest JavaScript CommonMark parser measured on this text
 * (commonmark.js, ahead of markdown-it), building its own tree without rendering it. Run with
 * `npx vite-node bench/to-blocks.ts`. Beside `toBlocks` it prints the model built from a tree the
 * editor has parsed already, which skips the parse: that line is the build alone.
 */
import { ensureSyntaxTree } from '@codemirror/language'
import { EditorState } from '@codemirror/state'
import { TreeFragment } from '@lezer/common'
import { Parser as CommonmarkParser } from 'commonmark'
import { GFM, parser as plainParser } from '@lezer/markdown'
import { createBlocksModeler, toBlocks, toBlocksFromTree } from '../src/app/functions/blocks/index'
import { blocksParser, markdownDialect } from '../src/app/functions/markdown/dialect'

const section = (index: number): string =>
  [
    `# Chapter ${index}`,
    '',
    `Some *emphasis*, **strong text**, \`code\`, a [link](https://example.com/${index}) and [a reference][ref].`,
    'A second line with <u>underline</u>, ~~strike~~ and [a span]{color:red background:{ color:yellow }}.',
    '',
    '- [x] done',
    '- [ ] open',
    '- plain item',
    '  1. nested',
    '  2. list',
    '',
    '> A quote with a ![picture](images/p%20one.png "title")',
    '> over two lines.',
    '',
    '| Name | Value | Note |',
    '|:-----|------:|:----:|',
    '| a | 1 | x |',
    '| b | 2 | {{title}} |',
    '',
    '```js',
    'const x = 1',
    '```',
    '',
    '',
    '',
    '---',
    '',
  ].join('\n')

const head = '---\ntitle: Bench\n---\n<!-- scrivelle v1\npage:{ header:{ content:"| {{title}} | | {{page.number}} |\\n| :--- | :---: | ---: |" } }\n-->\n'
let text = head
for (let index = 0; text.length < 1_000_000; index++) text += section(index) + '\n'
text += '\n[ref]: https://example.com/ref\n'

/** The median, fastest and slowest of `runs` timed calls of `work` (each given its run number), after two warm-up calls. */
function timed(name: string, work: (run: number) => void, runs = 7): void {
  for (let warm = 0; warm < 2; warm++) work(-1 - warm)
  const times: number[] = []
  for (let run = 0; run < runs; run++) {
    const start = performance.now()
    work(run)
    times.push(performance.now() - start)
  }
  times.sort((a, b) => a - b)
  console.log(`${name.padEnd(44)} median ${times[runs >> 1].toFixed(1).padStart(7)} ms (fastest ${times[0].toFixed(1)} ms, slowest ${times[runs - 1].toFixed(1)} ms)`)
}

/**
 * Like `timed` for several works at once, taken in turns within each run, so that every line
 * meets the same state of the shared machine and of the garbage collector.
 */
function timedTogether(works: [string, () => void][], runs = 7): void {
  for (let warm = 0; warm < 2; warm++) for (const [, work] of works) work()
  const times = works.map((): number[] => [])
  for (let run = 0; run < runs; run++) {
    works.forEach(([, work], index) => {
      const start = performance.now()
      work()
      times[index].push(performance.now() - start)
    })
  }
  works.forEach(([name], index) => {
    const sorted = times[index].sort((a, b) => a - b)
    console.log(`${name.padEnd(44)} median ${sorted[runs >> 1].toFixed(1).padStart(7)} ms (fastest ${sorted[0].toFixed(1)} ms, slowest ${sorted[runs - 1].toFixed(1)} ms)`)
  })
}

const model = toBlocks(text, { images: true })
console.log(`${(text.length / 1e6).toFixed(2)} MB, ${model.blocks.length} top-level blocks`)
const gfmParser = plainParser.configure(GFM)
const reference = new CommonmarkParser()
timedTogether([
  ['reference parse (commonmark.js)', () => reference.parse(text)],
  ['plain parse (@lezer/markdown, CommonMark)', () => plainParser.parse(text)],
  ['plain parse (@lezer/markdown with GFM)', () => gfmParser.parse(text)],
  ['parse with the dialect', () => blocksParser.parse(text)],
  ['toBlocks', () => toBlocks(text, { images: true })],
  // The kept model's first text does what `toBlocks` does and keeps what its next edit reuses.
  ['kept model of a first text', () => createBlocksModeler({ images: true }).model(text)],
])

// What an export of the open document costs: the editor has parsed the text already, so the
// model is built from its finished tree; this line is the build alone, without any parse.
const editorTree = ensureSyntaxTree(EditorState.create({ doc: text, extensions: [markdownDialect()] }), text.length, 60_000)!
timed("model from the editor's finished tree", () => toBlocksFromTree(text, editorTree, { images: true }))

// One character typed in the middle of the text, at a new place each run, after the model of
// the text before it: the kept model re-parses from the old tree and reuses unchanged blocks.
const typedAt = (current: string, run: number) => current.indexOf('\n', Math.floor(current.length * (0.3 + 0.02 * (run + 3)))) - 3
// The first edit after a first text makes the blocks after it follow their node's offset, once.
const firstEdits: number[] = []
for (let run = 0; run < 7; run++) {
  const first = createBlocksModeler({ images: true })
  first.model(text)
  const at = typedAt(text, run)
  const start = performance.now()
  first.model(text.slice(0, at) + 'x' + text.slice(at))
  firstEdits.push(performance.now() - start)
}
firstEdits.sort((a, b) => a - b)
console.log(`${'kept model, its first edit'.padEnd(44)} median ${firstEdits[3].toFixed(1).padStart(7)} ms (fastest ${firstEdits[0].toFixed(1)} ms, slowest ${firstEdits[6].toFixed(1)} ms)`)
let current = text
const modeler = createBlocksModeler({ images: true })
modeler.model(current)
timed('kept model after a one-character edit', (run) => {
  const at = typedAt(current, run)
  current = current.slice(0, at) + 'x' + current.slice(at)
  modeler.model(current)
})
// The re-parse that the kept model's edit starts with: the parser takes the unchanged blocks
// from the fragments of the previous tree (a chain of edits of its own, like the one above).
let parsed = { text, tree: blocksParser.parse(text) }
timed('  of which the incremental parse alone', (run) => {
  const at = typedAt(parsed.text, run)
  const next = parsed.text.slice(0, at) + 'x' + parsed.text.slice(at)
  const fragments = TreeFragment.applyChanges(TreeFragment.addTree(parsed.tree), [{ fromA: at, toA: at, fromB: at, toB: at + 1 }])
  parsed = { text: next, tree: blocksParser.parse(next, fragments) }
})

// Deep nesting, read as text beyond a fixed depth, and paragraphs that the Markdown library once
// parsed in quadratic time (links and addresses in angle brackets that never close, emphasis
// marks of which every other one finds no opener): how long the model takes for each, at one,
// two and four times the size, so that growth faster than the size shows.
for (const [name, unit, count] of [['quotes', '>', 20_000], ['bullets', '- ', 2000], ['numbered bullets', '1. - ', 2000], ['unclosed links', '[a](', 20_000], ['unmatched emphasis', '*a', 20_000], ['unmatched strikethrough', '~~a', 20_000], ['unclosed addresses in angle brackets', '<http://', 20_000]] as const) {
  const figures = [1, 2, 4].map((times) => {
    const deep = unit.repeat(count * times) + ' a'
    const start = performance.now()
    toBlocks(deep)
    return `×${times} ${(performance.now() - start).toFixed(0)} ms`
  })
  console.log(`${name}, ${JSON.stringify(unit)} × ${count}: ${figures.join(', ')}`)
}
