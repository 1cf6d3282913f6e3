// How long a keystroke takes in the real editor in headless Chromium, for each kind of large
// document (bench/typing-cases.mjs), at its start, middle and end, for letters, Enter and
// Backspace, in the text view with every rendering extension on and in the Markdown view: each
// key is timed from its event to the end of the next frame, with the median and 99th percentile
// per case. Needs `npx vite build` first; run with `node bench/typing-rendering.mjs`.
// DIST=<folder> serves another build; DIST=a=<folder>,b=<folder> types each case into each in turn. ONLY=<regular expression> runs the cases whose label matches; KEYSTROKES=n keys per case (60).
// PROFILE=1 records a CPU profile of the cases matching PROFILE_CASE ("middle, letter" unless
// given) and prints the functions with the most self and total time (PROFILE=n: the top n).
import { createReadStream, existsSync, statSync } from 'node:fs'
import { createServer } from 'node:http'
import { extname, join, normalize, relative, resolve } from 'node:path'
import { chromium } from 'playwright-core'
import { figures, keys, places, typingDocuments, typingScript } from './typing-cases.mjs'

// One build, or several as name=folder pairs separated by commas, typed into in turn case by case.
const builds = (process.env.DIST ?? `=${resolve(import.meta.dirname, '..', 'dist')}`).split(',').map((entry) => {
  const at = entry.indexOf('=')
  return { name: at > 0 ? entry.slice(0, at) : '', dist: resolve(entry.slice(at + 1)) }
})
const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.woff2': 'font/woff2', '.svg': 'image/svg+xml' }

async function serve(dist) {
  const server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url ?? '/', 'http://localhost').pathname)
    const file = normalize(join(dist, path === '/' ? 'index.html' : path))
    if (relative(dist, file).startsWith('..') || !existsSync(file) || !statSync(file).isFile()) return response.writeHead(404).end()
    response.writeHead(200, { 'content-type': types[extname(file)] ?? 'application/octet-stream' })
    createReadStream(file).pipe(response)
  })
  await new Promise((done) => server.listen(0, '127.0.0.1', done))
  return server
}

const browser = await chromium.launch({ executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium', args: ['--no-sandbox'] })
for (const build of builds) {
  build.server = await serve(build.dist)
  build.page = await browser.newPage({ viewport: { width: 1200, height: 900 } })
  await build.page.goto(`http://127.0.0.1:${build.server.address().port}/`)
  await build.page.locator('.cm-content').waitFor()
}

/** Records a CPU profile while `run` goes and prints the functions with the most self time. */
async function profiled(page, run) {
  const cdp = await page.context().newCDPSession(page)
  await cdp.send('Profiler.enable')
  await cdp.send('Profiler.setSamplingInterval', { interval: 100 })
  await cdp.send('Profiler.start')
  const result = await run()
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
  return result
}

const only = process.env.ONLY ? new RegExp(process.env.ONLY) : null
const profile = process.env.PROFILE ? new RegExp(process.env.PROFILE_CASE ?? 'middle, letter') : null
const keyCount = Number(process.env.KEYSTROKES ?? 60)
const documents = typingDocuments()

for (const view of ['text view', 'Markdown view']) {
  if (view === 'Markdown view') {
    for (const { page } of builds) {
      await page.evaluate(() => window.__SCRIVELLE__.targets.window.toggleMarkdown())
      await page.waitForFunction(() => document.querySelector('.cm-markdown'))
    }
  }
  for (const { name, text } of documents) {
    for (const place of places) {
      for (const key of keys) {
        const label = `${view}, ${name}, ${place}, ${key}`
        if (only && !only.test(label)) continue
        for (const build of builds) {
          const { page } = build
          // Every case starts from the same text, without the previous case's keys or undo history.
          await page.evaluate((text) => window.__SCRIVELLE__.targets.editor.load(text), text)
          const run = () => page.evaluate(`(async () => { ${typingScript(place, key, keyCount)} })()`)
          const times = profile?.test(label) ? await profiled(page, run) : await run()
          console.log(figures(build.name ? `${build.name}: ${label}` : label, times))
        }
      }
    }
  }
}

await browser.close()
for (const { server } of builds) server.close()
