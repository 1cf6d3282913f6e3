// Runs the interface's end-to-end tests in a plain browser: serves the built dist/ folder on a
// free localhost port, launches Debian's Chromium through playwright-core, and loads every
// e2e/**/*.spec.mjs into Node's test runner, which prints the summary and sets the exit code.
import { after } from 'node:test'
import { createReadStream, existsSync, statSync } from 'node:fs'
import { readdir } from 'node:fs/promises'
import { createServer } from 'node:http'
import { delimiter, dirname, extname, join, normalize, relative, resolve, sep } from 'node:path'
import { fileURLToPath, pathToFileURL } from 'node:url'
import { chromium } from 'playwright-core'
import { context } from './support/context.mjs'

const here = dirname(fileURLToPath(import.meta.url))
const dist = resolve(here, '..', 'dist')

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.woff2': 'font/woff2',
  '.woff': 'font/woff',
  '.ttf': 'font/ttf',
  '.wasm': 'application/wasm',
}

/** Serves files below dist/ only; "/" is index.html. */
function serve() {
  const server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url ?? '/', 'http://localhost').pathname)
    const file = normalize(join(dist, path === '/' ? 'index.html' : path))
    if (relative(dist, file).startsWith('..') || !existsSync(file) || !statSync(file).isFile()) {
      response.writeHead(404).end()
      return
    }
    response.writeHead(200, { 'content-type': types[extname(file)] ?? 'application/octet-stream', 'cache-control': 'no-store' })
    createReadStream(file).pipe(response)
  })
  return new Promise((done) => server.listen(0, '127.0.0.1', () => done(server)))
}

function findOnPath(names) {
  for (const folder of (process.env.PATH ?? '').split(delimiter)) {
    for (const name of names) {
      const candidate = join(folder, name)
      if (folder && existsSync(candidate)) return candidate
    }
  }
  return null
}

async function specFiles(folder) {
  const found = []
  for (const entry of await readdir(folder, { withFileTypes: true })) {
    const path = join(folder, entry.name)
    if (entry.isDirectory()) found.push(...(await specFiles(path)))
    else if (entry.name.endsWith('.spec.mjs')) found.push(path)
  }
  return found.sort()
}

if (!existsSync(join(dist, 'index.html'))) {
  console.error('e2e: dist/index.html is missing; build the interface first (npx vite build).')
  process.exit(1)
}
const executablePath = findOnPath(['chromium', 'chromium-browser'])
if (!executablePath) {
  console.error('e2e: no chromium on PATH; install it with: apt-get install -y chromium')
  process.exit(1)
}

const server = await serve()
context.baseUrl = `http://127.0.0.1:${server.address().port}/`
context.browser = await chromium.launch({
  executablePath,
  args: ['--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run', '--disable-quic'],
})

after(async () => {
  await context.browser.close()
  await new Promise((done) => server.close(done))
})

for (const file of (process.argv.length > 2 ? process.argv.slice(2).map((f) => resolve(f)) : await specFiles(here))) {
  if (file.split(sep).includes('node_modules')) continue
  await import(pathToFileURL(file).href)
}
