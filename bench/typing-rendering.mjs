// How long a keystroke in the middle of a 1 KB, a 100 KB (more than a screen) and a 1 MB document takes in the real editor, in
// the text view with every rendering extension on and in the Markdown view without them: each
// keystroke is timed from its transaction to the end of the next frame, and the medians and 99th
// percentiles are printed, with the medians of the editor's update and of the new state in it. Needs `npx vite build` first; run with `node bench/typing-rendering.mjs`.
// PROFILE=1 also records a CPU profile of the 1 MB text-view run and prints the functions with
// the most self time.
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

function documentOf(size) {
  let text = '---\ntitle: Benchmark\n---\n\n'
  for (let index = 0; text.length < size; index++) text += section(index) + '\n'
  return text
}
const small = documentOf(1_000)
const screenful = documentOf(100_000)
const large = documentOf(1_000_000)

const browser = await chromium.launch({ executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium', args: ['--no-sandbox'] })
const page = await browser.newPage({ viewport: { width: 1200, height: 900 } })
await page.goto(`http://127.0.0.1:${server.address().port}/`)
await page.locator('.cm-content').waitFor()

async function measure(label, text) {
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
      const tr = view.state.update({ changes: { from: head, insert: key % 20 === 19 ? '\n' : 'x' }, selection: { anchor: head + 1 }, userEvent: 'input.type' })
      void tr.state
      const stated = performance.now()
      view.dispatch(tr)
      const dispatched = performance.now()
      await frame()
      times.push([performance.now() - start, dispatched - start, stated - start])
    }
    return times
  }, text)
  const median = (index) => times.map((time) => time[index]).sort((a, b) => a - b)[times.length >> 1].toFixed(2)
  const frames = times.map(([time]) => time).sort((a, b) => a - b)
  const at = (share) => frames[Math.min(frames.length - 1, Math.floor(share * frames.length))].toFixed(2)
  console.log(`${label.padEnd(40)} median ${at(0.5).padStart(6)} ms   p99 ${at(0.99).padStart(6)} ms   (update ${median(1)} ms, of it the new state ${median(2)} ms)`)
}

/** Records a CPU profile while `run` goes and prints the functions with the most self time. */
async function profiled(run) {
  const cdp = await page.context().newCDPSession(page)
  await cdp.send('Profiler.enable')
  await cdp.send('Profiler.setSamplingInterval', { interval: 100 })
  await cdp.send('Profiler.start')
  await run()
  const { profile } = await cdp.send('Profiler.stop')
  // Self time, and total time (counted once per sample however deep the recursion).
  const self = new Map()
  const total = new Map()
  const byId = new Map(profile.nodes.map((node) => [node.id, node]))
  const parent = new Map()
  for (const node of profile.nodes) for (const child of node.children ?? []) parent.set(child, node.id)
  const nameOf = (node) => `${node.callFrame.functionName || '(anonymous)'} ${node.callFrame.url.split('/').pop()}:${node.callFrame.lineNumber + 1}`
  const gaps = profile.timeDeltas
  profile.samples.forEach((id, index) => {
    const ms = (gaps[index + 1] ?? 0) / 1000
    self.set(nameOf(byId.get(id)), (self.get(nameOf(byId.get(id))) ?? 0) + ms)
    const seen = new Set()
    for (let at = id; at !== undefined; at = parent.get(at)) seen.add(nameOf(byId.get(at)))
    for (const name of seen) total.set(name, (total.get(name) ?? 0) + ms)
  })
  const top = Number(process.env.PROFILE) > 1 ? Number(process.env.PROFILE) : 25
  console.log('  self time:')
  for (const [name, ms] of [...self].sort((a, b) => b[1] - a[1]).slice(0, top)) console.log(`  ${ms.toFixed(1).padStart(8)} ms  ${name}`)
  console.log('  total time:')
  for (const [name, ms] of [...total].sort((a, b) => b[1] - a[1]).slice(0, top * 2)) console.log(`  ${ms.toFixed(1).padStart(8)} ms  ${name}`)
}

async function viewOf(text) {
  await page.evaluate((text) => window.__SCRIVELLE__.targets.editor.load(text), text)
}

for (const [size, text] of [['1 KB', small], ['100 KB', screenful], ['1 MB', large]]) {
  await viewOf(text)
  if (process.env.PROFILE && size === '1 MB') await profiled(() => measure(`text view, rendering on, ${size}`, text))
  else await measure(`text view, rendering on, ${size}`, text)
}
await page.evaluate(() => window.__SCRIVELLE__.targets.window.toggleMarkdown())
await page.waitForFunction(() => document.querySelector('.cm-markdown'))
for (const [size, text] of [['1 KB', small], ['100 KB', screenful], ['1 MB', large]]) {
  await viewOf(text)
  await measure(`Markdown view, rendering off, ${size}`, text)
}

await browser.close()
server.close()
