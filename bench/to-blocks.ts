/**
 * How long `toBlocks` takes for a 1 MB document of mixed Markdown: the median of several runs,
 * after a few warm-up runs. Run with `npx vite-node bench/to-blocks.ts`.
 */
import { toBlocks } from '../src/app/functions/blocks/index'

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

const runs = 7
for (let warm = 0; warm < 2; warm++) toBlocks(text, { images: true })
const times: number[] = []
for (let run = 0; run < runs; run++) {
  const start = performance.now()
  toBlocks(text, { images: true })
  times.push(performance.now() - start)
}
times.sort((a, b) => a - b)
const model = toBlocks(text, { images: true })
console.log(`toBlocks, ${(text.length / 1e6).toFixed(2)} MB, ${model.blocks.length} top-level blocks`)
console.log(`median of ${runs} runs: ${times[runs >> 1].toFixed(1)} ms (fastest ${times[0].toFixed(1)} ms, slowest ${times[runs - 1].toFixed(1)} ms)`)

// Deep nesting, read as text beyond a fixed depth, and a paragraph the Markdown library parses
// in quadratic time: how long the model takes for each.
for (const [name, unit, count] of [['quotes', '>', 20_000], ['bullets', '- ', 2000], ['numbered bullets', '1. - ', 2000], ['unclosed links', '[a](', 20_000]] as const) {
  const deep = unit.repeat(count) + ' a'
  const start = performance.now()
  toBlocks(deep)
  console.log(`${name}, ${JSON.stringify(unit)} × ${count}: ${(performance.now() - start).toFixed(0)} ms`)
}
