/**
 * How long writing a PDF of about 100 pages of mixed Markdown with pictures and tables takes,
 * and the peak memory of the process. Fonts come from Debian's font packages. Run with
 * `npx vite-node bench/pdf-writer.ts`.
 */
import { toBlocks } from '../src/app/functions/blocks/index'
import { writePdf } from '../src/app/functions/export/pdf/index'
import { systemFonts } from '../src/app/functions/export/pdf/system-fonts.test-support'
import { pictureOf, pngOf } from '../src/app/functions/pictures/index'
import { execFileSync } from 'node:child_process'
import { mkdtempSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'

const section = (index: number): string =>
  [
    `# Chapter ${index}`,
    '',
    `Some *emphasis*, **strong text**, \`code\` and a [link](https://example.com/${index}). `.repeat(6),
    '',
    '- [x] done',
    '- [ ] open',
    '- plain item',
    '  1. nested',
    '  2. list',
    '',
    '> A quoted paragraph that runs over more than one line of the page to show the quote line.',
    '',
    `![Picture ${index}](picture-${index % 5}.png "Caption ${index}")`,
    '',
    '| Name | Value | Note |',
    '|:-----|------:|:----:|',
    ...Array.from({ length: 8 }, (_value, row) => `| row ${row} | ${row * index} | note |`),
    '',
    '```js',
    'const x = 1',
    '```',
    '',
    '---',
    '',
  ].join('\n')

const markdown = Array.from({ length: 68 }, (_value, index) => section(index + 1)).join('\n')
const pictures: Record<string, ReturnType<typeof pictureOf>> = {}
for (let i = 0; i < 5; i++) {
  const width = 400 + i * 40
  const height = 240
  const data = new Uint8Array(width * height * 3)
  for (let p = 0; p < data.length; p++) data[p] = (p * (i + 3)) & 255
  pictures[`picture-${i}.png`] = pictureOf(pngOf({ width, height, channels: 3, data }))
}

const fonts = systemFonts()
const doc = toBlocks(markdown, { images: true })
const start = performance.now()
const bytes = await writePdf(doc, 'Bench', markdown, { pictures }, { builtInFonts: fonts })
const seconds = (performance.now() - start) / 1000
const path = join(mkdtempSync(join(tmpdir(), 'pdf-bench-')), 'bench.pdf')
writeFileSync(path, bytes)
const pages = /Pages:\s+(\d+)/.exec(execFileSync('pdfinfo', [path], { encoding: 'utf8' }))?.[1]
console.log(`pdf writer: ${pages} pages, ${(bytes.length / 1024 / 1024).toFixed(1)} MiB in ${seconds.toFixed(2)} s`)
console.log(`peak resident memory: ${(process.resourceUsage().maxRSS / 1024).toFixed(0)} MiB`)
