// Start-up benchmark: what a user feels of a start and of a second document window.
//
// For each run the program opens a small document in a fresh home; the figures are the time
// from the process's start to the window being mapped and to the window first showing the
// document's content (read back from the screen), then the private memory and the resident
// memory of the whole process tree once the page has settled; then a second start hands over
// another document, which opens a second window: its time to content and what it adds to the
// tree's memory. Prints medians.
//
//   scripts/with-display.sh node native/bench/startup.mjs [variant …]
//
// A variant is `name=path/to/scrivelle` or `name=path/to/scrivelle,VAR=value,…`; several
// variants are run interleaved (A B A B …) so a slow minute of the machine hits them alike.
// Without one the build's own program runs. `RUNS=` sets the runs per variant (default 7).
// `MAPS=1` also prints where each process's memory is, by kind of mapping (medians, MiB).
// `DOC=path` opens that file instead of the small built-in document (the second window gets it too).
import { spawn, execFileSync } from 'node:child_process'
import { existsSync, mkdtempSync, readFileSync, readdirSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { basename, join, resolve } from 'node:path'

const runs = Number(process.env.RUNS ?? 7)
const sleep = (ms) => new Promise((r) => setTimeout(r, ms))
// The document each run opens: a small one by default, or the file that `DOC=` names (such as one
// that begins with a quote and a code block, to see what the opening view does for it).
const documentText = process.env.DOC
  ? readFileSync(process.env.DOC, 'utf8')
  : '# A document\n\nA paragraph of text that the window shows once it has painted.\n\n- one\n- two\n'
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]

function variantOf(text) {
  const [name, rest] = text.includes('=') && !text.startsWith('/') ? [text.slice(0, text.indexOf('=')), text.slice(text.indexOf('=') + 1)] : [text, text]
  const [binary, ...assignments] = rest.split(',')
  const env = Object.fromEntries(assignments.map((a) => [a.slice(0, a.indexOf('=')), a.slice(a.indexOf('=') + 1)]))
  return { name, binary: resolve(binary), env }
}
const variants = process.argv.length > 2
  ? process.argv.slice(2).map(variantOf)
  : [{ name: 'build', binary: resolve(import.meta.dirname, '../../build/scrivelle'), env: {} }]

function statusKiB(pid, field) {
  try {
    return Number(new RegExp(`${field}:\\s+(\\d+)`).exec(readFileSync(`/proc/${pid}/status`, 'utf8'))?.[1] ?? 0)
  } catch {
    return 0
  }
}

/**
 * Private memory of a process: its pages that no other process shares. With `dirty` only the
 * written ones: the clean ones are mostly library code that no other process happens to map at
 * the moment (another WebKit program running on the machine shares them), so that figure moves
 * with what else runs, while the written pages are the process's own.
 */
function privateKiB(pid, dirty = false) {
  try {
    const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8')
    const field = (name) => Number(new RegExp(`${name}:\\s+(\\d+)`).exec(rollup)?.[1] ?? 0)
    return (dirty ? 0 : field('Private_Clean')) + field('Private_Dirty')
  } catch {
    return 0
  }
}

/**
 * Proportional memory of a process: its private pages plus its share of each shared page, so the
 * sum over a tree counts a library mapped by all its processes once, where RSS counts it in each.
 */
function proportionalKiB(pid) {
  try {
    return Number(/^Pss:\s+(\d+)/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))?.[1] ?? 0)
  } catch {
    return 0
  }
}

function descendants(pid) {
  const children = []
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8')
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1])
      if (parent === pid) children.push(Number(entry), ...descendants(Number(entry)))
    } catch {}
  }
  return children
}

/** Whether the web processes run with WebKit's DMA-BUF renderer: off when started with it disabled. */
function dmabufRenderer(pid) {
  for (const p of descendants(pid)) {
    try {
      if (!readFileSync(`/proc/${p}/comm`, 'utf8').startsWith('WebKitWebProces')) continue
      const environment = readFileSync(`/proc/${p}/environ`, 'utf8').split('\0')
      const setting = environment.find((e) => e.startsWith('WEBKIT_DISABLE_DMABUF_RENDERER='))?.split('=')[1]
      return setting && setting !== '0' ? 0 : 1
    } catch {}
  }
  return NaN
}

/** The kind of memory a mapping of /proc/<pid>/smaps holds. */
function kindOf(name, executable) {
  if (name === '[heap]') return 'heap (malloc)'
  if (!name) return 'anonymous (JS heap, arenas, stacks)'
  if (name.startsWith('[')) return 'other'
  if (name === executable) return 'the executable'
  if (/libLLVM|\/dri\/|libgallium|libGL|libEGL|libgbm|libglapi|libepoxy/.test(name)) return 'GL driver (Mesa, LLVM)'
  if (/libwebkit2gtk|libjavascriptcoregtk/.test(name)) return 'WebKit and JavaScriptCore code'
  if (/\.(ttf|otf|ttc|pcf|woff2?)\b|fontconfig/.test(name)) return 'fonts'
  if (/SYSV|memfd:|\/dev\/shm/.test(name)) return 'shared buffers (X, WebKit)'
  if (/\.so/.test(name)) return 'other shared libraries'
  return 'other files'
}

/** Per process name, per kind of mapping: resident and private KiB. */
function mappingsOf(pid, executable) {
  const byProcess = {}
  for (const p of [pid, ...descendants(pid)]) {
    let text, comm
    try {
      text = readFileSync(`/proc/${p}/smaps`, 'utf8')
      comm = p === pid ? 'UI' : readFileSync(`/proc/${p}/comm`, 'utf8').trim().replace(/^WebKit(\w+)Pr.*$/, '$1')
    } catch {
      continue
    }
    const kinds = (byProcess[comm] ??= {})
    let kind = 'other'
    for (const line of text.split('\n')) {
      const head = /^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$/.exec(line)
      if (head) {
        kind = kindOf(head[1], executable)
        kinds[kind] ??= { rss: 0, private: 0 }
        continue
      }
      const field = /^(Rss|Private_Clean|Private_Dirty):\s+(\d+)/.exec(line)
      if (field) kinds[kind][field[1] === 'Rss' ? 'rss' : 'private'] += Number(field[2])
    }
  }
  return byProcess
}

function memoryOf(pid) {
  const tree = [pid, ...descendants(pid)]
  return {
    private: tree.reduce((sum, p) => sum + privateKiB(p), 0),
    dirty: tree.reduce((sum, p) => sum + privateKiB(p, true), 0),
    rss: tree.reduce((sum, p) => sum + statusKiB(p, 'VmRSS'), 0),
    pss: tree.reduce((sum, p) => sum + proportionalKiB(p), 0),
    processes: tree.length,
  }
}

/** The program's visible windows. GTK names a window's class after the executable's file name. */
function visibleWindows(binary) {
  const name = basename(binary).replace(/[.*+?^${}()|[\]\\]/g, '\\$&')
  try {
    return execFileSync('xdotool', ['search', '--onlyvisible', '--classname', `^${name}$`], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] })
      .split('\n')
      .filter(Boolean)
  } catch {
    return []
  }
}

/**
 * Whether a window shows content: its pixels, read back from the X server, are not all of one
 * colour (a blank window, black or grey or the page's background alone, is one colour). One
 * reader process answers every look, so a look costs a screen read (about 15 ms), not a start.
 */
const reader = spawn('/usr/bin/python3', [join(import.meta.dirname, 'window_pixels.py')], { stdio: ['pipe', 'pipe', 'ignore'] })
const answers = []
let buffered = ''
reader.stdout.on('data', (chunk) => {
  buffered += chunk
  for (let at; (at = buffered.indexOf('\n')) >= 0; buffered = buffered.slice(at + 1)) answers.shift()?.(buffered.slice(0, at) === '1')
})
function showsContent(id) {
  return new Promise((done) => {
    answers.push(done)
    reader.stdin.write(`${id}\n`)
  })
}

async function until(check, started, timeout = 15000) {
  for (;;) {
    const value = await check()
    if (value) return { value, at: performance.now() - started }
    if (performance.now() - started > timeout) return { value: null, at: NaN }
    await sleep(4)
  }
}

async function oneRun(variant) {
  const home = mkdtempSync(join(tmpdir(), 'scrivelle-bench-'))
  const text = documentText
  writeFileSync(join(home, 'first.md'), text)
  writeFileSync(join(home, 'second.md'), text.replace('A document', 'Another document'))
  const bus = spawn('dbus-daemon', ['--session', '--nofork', `--address=unix:path=${join(home, 'bus')}`], { stdio: 'ignore' })
  for (let i = 0; i < 200 && !existsSync(join(home, 'bus')); i++) await sleep(10)
  const env = { ...process.env, HOME: home, XDG_CONFIG_HOME: '', XDG_RUNTIME_DIR: home, DBUS_SESSION_BUS_ADDRESS: `unix:path=${join(home, 'bus')}`, ...variant.env }
  const started = performance.now()
  const child = spawn(variant.binary, ['first.md'], { cwd: home, env, stdio: 'ignore' })
  const result = {}
  try {
    const mapped = await until(() => visibleWindows(variant.binary)[0], started)
    result.mapped = mapped.at
    result.content = (await until(async () => mapped.value && (await showsContent(mapped.value)), started)).at
    await sleep(1500)
    Object.assign(result, Object.fromEntries(Object.entries(memoryOf(child.pid)).map(([k, v]) => [`first ${k}`, v])))
    result.dmabuf = dmabufRenderer(child.pid)
    if (process.env.MAPS) result.maps = mappingsOf(child.pid, variant.binary)

    const again = performance.now()
    const second = spawn(variant.binary, ['second.md'], { cwd: home, env, stdio: 'ignore' })
    const window = await until(() => visibleWindows(variant.binary).find((id) => id !== mapped.value), again)
    result['second mapped'] = window.at
    result['second content'] = (await until(async () => window.value && (await showsContent(window.value)), again)).at
    await new Promise((r) => (second.exitCode !== null ? r() : second.once('exit', r)))
    await sleep(1500)
    const both = memoryOf(child.pid)
    result['second private'] = both.private - result['first private']
    result['second dirty'] = both.dirty - result['first dirty']
    result['second rss'] = both.rss - result['first rss']
    result['second pss'] = both.pss - result['first pss']
    result['second processes'] = both.processes - result['first processes']
  } finally {
    child.kill()
    await new Promise((r) => (child.exitCode !== null ? r() : child.once('exit', r)))
    bus.kill()
  }
  return result
}

function renderer() {
  const nodes = existsSync('/dev/dri') ? readdirSync('/dev/dri').filter((n) => n.startsWith('renderD')) : []
  let gl = 'unknown'
  try {
    gl = /OpenGL renderer string: (.*)/.exec(execFileSync('glxinfo', ['-B'], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }))?.[1] ?? gl
  } catch {
    gl = 'not read (no glxinfo)'
  }
  return `GPU render nodes: ${nodes.length ? nodes.join(', ') : 'none'}; GL renderer: ${gl}`
}

const results = new Map(variants.map((v) => [v.name, []]))
for (let run = 0; run < runs; run++)
  for (const variant of variants) results.get(variant.name).push(await oneRun(variant))

console.log(`runs: ${runs} per variant, interleaved; medians`)
console.log(renderer())
const rows = [
  ['DMA-BUF renderer (1 on, 0 off)', 'dmabuf', ''],
  ['window mapped', 'mapped', 'ms'],
  ['first painted content', 'content', 'ms'],
  ['private memory', 'first private', 'MiB'],
  ['private written memory', 'first dirty', 'MiB'],
  ['resident memory (RSS)', 'first rss', 'MiB'],
  ['proportional memory (PSS)', 'first pss', 'MiB'],
  ['processes', 'first processes', ''],
  ['second window mapped', 'second mapped', 'ms'],
  ['second window content', 'second content', 'ms'],
  ['second window private memory', 'second private', 'MiB'],
  ['second window private written', 'second dirty', 'MiB'],
  ['second window RSS', 'second rss', 'MiB'],
  ['second window PSS', 'second pss', 'MiB'],
  ['second window processes', 'second processes', ''],
]
const pad = Math.max(...rows.map(([label]) => label.length)) + 2
console.log(''.padEnd(pad) + variants.map((v) => ` ${v.name}`.padStart(14)).join(''))
for (const [label, key, unit] of rows) {
  const cells = variants.map((v) => {
    const value = median(results.get(v.name).map((r) => r[key]))
    const shown = unit === 'MiB' ? (value / 1024).toFixed(1) : Number.isNaN(value) ? 'n/a' : value.toFixed(0)
    return `${shown} ${unit}`.trim().padStart(14)
  })
  console.log(label.padEnd(pad) + cells.join(''))
}
if (process.env.MAPS) {
  console.log('\nwhere the memory is after the first start, resident / private MiB:')
  for (const v of variants) {
    const maps = results.get(v.name).map((r) => r.maps ?? {})
    for (const name of [...new Set(maps.flatMap((m) => Object.keys(m)))]) {
      console.log(`${v.name}, ${name} process:`)
      const kinds = [...new Set(maps.flatMap((m) => Object.keys(m[name] ?? {})))]
      const figures = kinds.map((kind) => {
        const of = (field) => median(maps.map((m) => m[name]?.[kind]?.[field] ?? 0)) / 1024
        return [kind, of('rss'), of('private')]
      })
      for (const [kind, rss, own] of figures.sort((a, b) => b[1] - a[1]))
        console.log(`  ${kind.padEnd(38)}${rss.toFixed(1).padStart(8)}${own.toFixed(1).padStart(8)}`)
    }
  }
}
reader.stdin.end()
