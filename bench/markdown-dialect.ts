/**
 * How long the two dialect configurations take to parse a 1 MB document of mixed Markdown, how
 * long a one-character edit takes to re-parse with the old tree's fragments, and how the
 * settings grammar scales on unmatched quotes: medians of several runs after warm-up runs.
 * Run with `npx vite-node bench/markdown-dialect.ts`.
 */
import { TreeFragment } from '@lezer/common'
import type { MarkdownParser } from '@lezer/markdown'
import { blocksParser, markdownDialect } from '../src/app/functions/markdown/dialect'
import { readDocumentSettings, readSettings } from '../src/app/functions/markdown/settings'

const section = (index: number): string =>
  [
    `# Chapter ${index}`,
    '',
    `Text with *emphasis*, **strong**, \`code\`, [a link](https://example.com/${index}), <u>underline</u> and [a span]{color:red}.`,
    '',
    '- [x] done',
    '- item with ~sub~ and :smile:',
    '',
    '> A quote',
    '> ![picture](images/p%20one.png "title")',
    '',
    'a | b | c',
    '--- | ---',
    '1 | 2 | 3',
    '',
    '<!-- align:center -->',
    'Paragraph under a block settings comment.',
    '',
  ].join('\n')

let text = '---\ntitle: Benchmark\n---\n<!-- scrivelle v1\ntext:{ font:{ size:12 } }\n-->\n\n'
for (let index = 0; text.length < 1_000_000; index++) text += section(index) + '\n'

function median(runs: number, work: () => void): number {
  for (let warm = 0; warm < 3; warm++) work()
  const times: number[] = []
  for (let run = 0; run < runs; run++) {
    const start = performance.now()
    work()
    times.push(performance.now() - start)
  }
  return times.sort((a, b) => a - b)[Math.floor(times.length / 2)]
}

const parsers: [string, MarkdownParser][] = [
  ['blocks', blocksParser],
  ['editor', markdownDialect().language.parser as MarkdownParser],
]
for (const [name, parser] of parsers) {
  const full = median(7, () => void parser.parse(text))
  const tree = parser.parse(text)
  const at = Math.floor(text.length / 2)
  const edited = text.slice(0, at) + 'x' + text.slice(at)
  const fragments = TreeFragment.applyChanges(TreeFragment.addTree(tree), [{ fromA: at, toA: at, fromB: at, toB: at + 1 }])
  const incremental = median(21, () => void parser.parse(edited, fragments))
  console.log(`${name}: full parse of ${(text.length / 1e6).toFixed(2)} MB ${full.toFixed(1)} ms, one-character re-parse ${incremental.toFixed(2)} ms`)
}

// The settings grammar on texts of unmatched quotes, whose scan must stay linear: each row
// doubles the text, so the time should roughly double too.
const quotes = (count: number): string => '"' + '\\"'.repeat(count)
for (const count of [16_000, 32_000, 64_000]) {
  const text = quotes(count)
  const bare = median(5, () => void readSettings(text))
  const inComment = median(5, () => void readDocumentSettings(`<!-- scrivelle v1\n${text}\n-->`))
  console.log(`settings: ${count} unmatched quotes ${bare.toFixed(1)} ms, inside a settings comment ${inComment.toFixed(1)} ms`)
}

// Text that the Markdown library parses in quadratic time, 20,000 repeats each. The rows of
// emphasis and of underline closers after an opener are the library's own cost: it looks back
// through every part before an unmatched closing mark for an opener. The links, the spans, the
// closers without any opener and the nested rows are held linear by the dialect's own link end,
// span bound, underline and nesting bound. The editor parses in the background in steps, but it
// cannot cut a step short: the longest step is how long the editor stands still.
const editorParser = parsers[1][1]
for (const unit of ['[a](', '[a]{', '[a]', '*a', '</u>a', '<u></u>a</u>', '- ', '1. - ', '> - ']) {
  const text = unit.repeat(20_000)
  const times = parsers.map(([name, parser]) => {
    const start = performance.now()
    parser.parse(text)
    return `${name} ${(performance.now() - start).toFixed(0)} ms`
  })
  const parse = editorParser.startParse(text)
  let longest = 0
  for (let done = false; !done; ) {
    const start = performance.now()
    done = parse.advance() !== null
    longest = Math.max(longest, performance.now() - start)
  }
  console.log(`${JSON.stringify(unit)} × 20000: full parse ${times.join(', ')}; longest editor step ${longest.toFixed(0)} ms`)
}
