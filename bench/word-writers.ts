/**
 * How long the word-processor writers take for a document of about 100 pages (headings,
 * paragraphs with marks and links, lists, quotes, tables and code): the median of several
 * runs after warm-up, with the output size. Run with `npx vite-node bench/word-writers.ts`.
 */
import { toBlocks } from '../src/app/functions/blocks/index'
import { writeDocx } from '../src/app/functions/export/docx/index'
import { writeOdt } from '../src/app/functions/export/odt/index'
import { writeRtf } from '../src/app/functions/export/rtf/index'

const section = (index: number): string =>
  [
    `## Section ${index}`,
    '',
    `A paragraph with **strong words**, *emphasis*, \`code\` and [a link](https://example.com/${index}?a=1&b=2). `.repeat(4),
    '',
    'Another paragraph of plain running text that fills the line and goes on for a while. '.repeat(5),
    '',
    '1. first item',
    '2. second item',
    '   - nested bullet',
    '',
    '> A quoted remark over',
    '> two lines.',
    '',
    '| Name | Value |',
    '|------|------:|',
    `| row ${index} | ${index * 3} |`,
    '| other | 7 |',
    '',
    '```',
    'const x = 1',
    '```',
    '',
  ].join('\n')

// About 1.6 sections fill a page of A4 at the factory style.
const text = '# Bench\n\n' + Array.from({ length: 160 }, (_value, index) => section(index)).join('\n')
const model = toBlocks(text)

function median(run: () => number, times = 7): number {
  for (let i = 0; i < 2; i++) run()
  const values = Array.from({ length: times }, run).sort((a, b) => a - b)
  return values[Math.floor(times / 2)]
}

console.log(`text ${(text.length / 1024).toFixed(0)} KB, ${model.blocks.length} blocks`)
const writers: [string, () => { length: number }][] = [
  ['DOCX', () => writeDocx(model, 'Bench', text)],
  ['ODT', () => writeOdt(model, 'Bench', text)],
  ['RTF', () => writeRtf(model, 'Bench', text)],
]
for (const [name, write] of writers) {
  let size = 0
  const time = median(() => {
    const start = performance.now()
    size = write().length
    return performance.now() - start
  })
  console.log(`${name}: ${time.toFixed(1)} ms, ${(size / 1024).toFixed(0)} KB`)
}
