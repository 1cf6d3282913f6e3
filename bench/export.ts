/**
 * How long the HTML and plain-text exports of a 100-page document take, from the Markdown text
 * to the written bytes: the median of several runs after a few warm-up runs, with the sizes of
 * what they write. Run with `npx vite-node bench/export.ts`.
 */
import { exportDocument } from '../src/app/functions/export/index'

// About a page of mixed Markdown: headings, paragraphs, lists, a quote, a table and code.
const page = (index: number): string =>
  [
    `## Section ${index}`,
    '',
    `A paragraph with *emphasis*, **strong text**, \`code\` and a [link](https://example.com/${index}). `.repeat(4),
    '',
    'Another paragraph that runs on for a while, as body text does, with ~~struck~~ words and [a span]{color:red}. '.repeat(5),
    '',
    '- [x] done',
    '- [ ] open',
    '- plain item',
    '  1. nested',
    '  2. list',
    '',
    '> A quote over',
    '> two lines.',
    '',
    '| Name | Value | Note |',
    '|:-----|------:|:----:|',
    '| alpha | 1 | first |',
    '| beta | 2 | second |',
    '',
    '```js',
    `const page = ${index}`,
    '```',
    '',
  ].join('\n')

const text = Array.from({ length: 100 }, (_, index) => page(index + 1)).join('\n')

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b)
  return sorted[Math.floor(sorted.length / 2)]
}

for (const format of ['html', 'txt']) {
  for (let warm = 0; warm < 3; warm++) await exportDocument(text, format, 'Bench')
  const times: number[] = []
  let size = 0
  for (let run = 0; run < 9; run++) {
    const start = performance.now()
    const bytes = (await exportDocument(text, format, 'Bench')) as Uint8Array
    times.push(performance.now() - start)
    size = bytes.length
  }
  console.log(`${format}: ${median(times).toFixed(1)} ms for ${(text.length / 1024).toFixed(0)} KiB of Markdown (100 pages) → ${(size / 1024).toFixed(0)} KiB`)
}
