// Page-start benchmark: the web side of a start alone, as the page's own clock sees it.
//
// For each run the program opens a small document under WebKit's WebDriver in a fresh home;
// the figures are read from the page's performance marks, in milliseconds after its navigation
// began: when the window's first frame was ready to be shown (the opening view's, when the
// document could be drawn before the editor's script loaded), when its editor was built, when
// the editor's first frame was ready to paint, and when the editor took keys. The host's own
// start and the web process's start come before that clock begins, so these figures move only
// with the interface's work (script, set-up, editor, layout) and are steadier than the whole
// start that native/bench/startup.mjs measures. Prints medians and the spread.
//
//   scripts/with-display.sh node native/bench/page-start.mjs [variant …]
//
// A variant is `name=path/to/scrivelle`; several are run interleaved (A B A B …). Without one the
// build's own program runs. `RUNS=` sets the runs per variant (default 15); `DOC=path` opens that
// file instead of the small built-in document.
import { spawn } from 'node:child_process'
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { createServer } from 'node:net'
import { tmpdir } from 'node:os'
import { join, resolve } from 'node:path'

const runs = Number(process.env.RUNS ?? 15)
const sleep = (ms) => new Promise((r) => setTimeout(r, ms))
// The document each run opens: a small one by default, or the file that `DOC=` names (such as one
// that begins with a quote and a code block, to see what the opening view does for it).
const documentText = process.env.DOC
  ? readFileSync(process.env.DOC, 'utf8')
  : '# A document\n\nA paragraph of text that the window shows once it has painted.\n\n- one\n- two\n'
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]
const variants = process.argv.length > 2
  ? process.argv.slice(2).map((text) => {
      const at = text.indexOf('=')
      return at > 0 ? { name: text.slice(0, at), binary: resolve(text.slice(at + 1)) } : { name: text, binary: resolve(text) }
    })
  : [{ name: 'build', binary: resolve(import.meta.dirname, '../../build/scrivelle') }]

function freePort() {
  return new Promise((done) => {
    const server = createServer()
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address()
      server.close(() => done(port))
    })
  })
}

const marksScript = `const at = (name) => performance.getEntriesByName(name)[0]?.startTime ?? null
  const ready = at('scrivelle:first-frame')
  // With the opening view the window shows its first frame before the editor's script runs, and
  // the editor takes keys once it has taken over; without it both are the first frame ready.
  const opening = at('scrivelle:opening-frame')
  if (ready === null || (opening !== null && at('scrivelle:taken-over') === null)) return null
  return { ready, built: at('scrivelle:editor-built'), shown: opening ?? ready, keys: at('scrivelle:taken-over') ?? ready }`

async function oneRun(variant) {
  const home = mkdtempSync(join(tmpdir(), 'scrivelle-page-bench-'))
  const text = documentText
  writeFileSync(join(home, 'first.md'), text)
  const bus = spawn('dbus-daemon', ['--session', '--nofork', `--address=unix:path=${join(home, 'bus')}`], { stdio: 'ignore' })
  for (let i = 0; i < 200 && !existsSync(join(home, 'bus')); i++) await sleep(10)
  const port = await freePort()
  const env = { ...process.env, HOME: home, XDG_CONFIG_HOME: '', XDG_RUNTIME_DIR: home, DBUS_SESSION_BUS_ADDRESS: `unix:path=${join(home, 'bus')}` }
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], { cwd: home, env, stdio: 'ignore' })
  const base = `http://127.0.0.1:${port}`
  const post = async (path, body) => (await (await fetch(base + path, { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify(body) })).json()).value
  try {
    for (let i = 0; ; i++) {
      try {
        await fetch(`${base}/status`)
        break
      } catch {
        if (i > 100) throw new Error('WebKitWebDriver did not start')
        await sleep(50)
      }
    }
    const capabilities = { alwaysMatch: { 'webkitgtk:browserOptions': { binary: variant.binary, args: ['--automation', join(home, 'first.md')] } } }
    const session = (await post('/session', { capabilities }))?.sessionId
    if (!session) throw new Error(`no session for ${variant.binary}`)
    try {
      for (let i = 0; i < 400; i++) {
        const marks = await post(`/session/${session}/execute/sync`, { script: marksScript, args: [] }).catch(() => null)
        if (marks && typeof marks.ready === 'number') return marks
        await sleep(25)
      }
      return { ready: NaN, built: NaN, shown: NaN, keys: NaN }
    } finally {
      await fetch(`${base}/session/${session}`, { method: 'DELETE' }).catch(() => {})
    }
  } finally {
    driver.kill()
    bus.kill()
    await sleep(200)
    rmSync(home, { recursive: true, force: true })
  }
}

const results = new Map(variants.map((v) => [v.name, []]))
for (let run = 0; run < runs; run++)
  for (const variant of variants) results.get(variant.name).push(await oneRun(variant))

console.log(`runs: ${runs} per variant, interleaved; medians (spread), ms after the page's navigation began`)
const rows = [
  ['first frame shown', 'shown'],
  ['editor built', 'built'],
  ['editor frame ready', 'ready'],
  ['editor takes keys', 'keys'],
]
const pad = Math.max(...rows.map(([label]) => label.length)) + 2
console.log(''.padEnd(pad) + variants.map((v) => ` ${v.name}`.padStart(20)).join(''))
for (const [label, key] of rows) {
  const cells = variants.map((v) => {
    const values = results.get(v.name).map((r) => r[key]).filter((value) => typeof value === 'number' && !Number.isNaN(value))
    if (!values.length) return 'n/a'.padStart(20)
    return `${median(values).toFixed(0)} (${Math.min(...values).toFixed(0)}–${Math.max(...values).toFixed(0)})`.padStart(20)
  })
  console.log(label.padEnd(pad) + cells.join(''))
}
