// How long a keystroke in the middle of a 1 MB document takes in the real editor, in the text
// view with every rendering extension on and in the Markdown view without them: each keystroke
// is timed from its transaction to the end of the next frame, and the medians and 95th
// percentiles are printed. Needs `npx vite build` first; run with `node bench/typing-rendering.mjs`.
import { createReadStream, existsSync, statSync } from 'node:fs'
import { createServer } from 'node:http'
import { extname, join, normalize, relative, resolve } from 'node:path'
import { chromium } from 'playwright-core'

const dist = resolve(import.meta.dirname, '..', 'dist')
const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.woff2': 'font/woff2', '.svg': 'image/svg+xml' }

const server = createServer((request, response) => {
  const path = decodeURIComponent(new URL(request.url ?? '/', 'http://localhost').pathname)
  const file = normalize(join(dist, path === '/' ? 'index.html' : path))
  if (relative(dist, file).startsWith('..') || !existsSync(file) || !statSync(file).isFile()) return response.writeHead(404).end()
  response.writeHead(200, { 'content-type': types[extname(file)] ?? 'application/octet-stream' })
  createReadStream(file).pipe(response)
})
await new Promise((done) => server.listen(0, '127.0.0.1', done))

const section = (index) =>
  [
    `# Chapter ${index}`,
    '',
    `Text with *emphasis*, **strong**, \`code\`, [a link](https://example.com/${index}), <u>underline</u>, {{title}} and [a span]{color:red}.`,
    '',
    '- [x] done',
    '- item',
    '  - nested item',
    '',
    '1. first',
    '2. second',
    '',
    '> A quote',
    '>',
    '> more',
    '',
    '',
    '',
    '<!-- loose -->',
    'Paragraph after blank lines.',
    '',
  ].join('\n')

let text = '---\ntitle: Benchmark\n---\n\n'
for (let index = 0; text.length < 1_000_000; index++) text += section(index) + '\n'

const browser = await chromium.launch({ executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium', args: ['--no-sandbox'] })
const page = await browser.newPage({ viewport: { width: 1200, height: 900 } })
await page.goto(`http://127.0.0.1:${server.address().port}/`)
await page.locator('.cm-content').waitFor()

async function measure(label) {
  const times = await page.evaluate(async (text) => {
    const view = window.__SCRIVELLE__.targets.editor.view()
    const middle = view.state.doc.lineAt(text.length >> 1).to
    view.dispatch({ selection: { anchor: middle }, scrollIntoView: true })
    view.focus()
    const frame = () => new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)))
    for (let warm = 0; warm < 10; warm++) await frame()
    const times = []
    for (let key = 0; key < 120; key++) {
      const head = view.state.selection.main.head
      const start = performance.now()
      view.dispatch({ changes: { from: head, insert: key % 20 === 19 ? '\n' : 'x' }, selection: { anchor: head + 1 }, userEvent: 'input.type' })
      await frame()
      times.push(performance.now() - start)
    }
    return times
  }, text)
  times.sort((a, b) => a - b)
  const at = (share) => times[Math.min(times.length - 1, Math.floor(share * times.length))].toFixed(2)
  console.log(`${label.padEnd(34)} median ${at(0.5)} ms   p95 ${at(0.95)} ms`)
}

await page.evaluate((text) => window.__SCRIVELLE__.targets.editor.load(text), text)
await measure('text view, rendering on')
await page.evaluate(() => window.__SCRIVELLE__.targets.window.toggleMarkdown())
await page.waitForFunction(() => document.querySelector('.cm-markdown'))
await page.evaluate((text) => window.__SCRIVELLE__.targets.editor.load(text), text)
await measure('Markdown view, rendering off')

await browser.close()
server.close()
