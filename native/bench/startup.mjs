// Start-up benchmark: time from process start to the first window mapped, and the resident
// memory of the host and its web processes once the page has settled. Prints the median of
// several runs. Run under a display: scripts/with-display.sh node native/bench/startup.mjs
import { spawn, execFileSync } from 'node:child_process'
import { mkdtempSync, readFileSync, readdirSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join, resolve } from 'node:path'

const binary = resolve(import.meta.dirname, '../../build/scrivelle')
const runs = Number(process.env.RUNS ?? 7)
const sleep = (ms) => new Promise((r) => setTimeout(r, ms))
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]

function rssKiB(pid) {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8')
  return Number(/VmRSS:\s+(\d+)/.exec(status)?.[1] ?? 0)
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

const shown = [], host = [], web = []
for (let run = 0; run < runs; run++) {
  const home = mkdtempSync(join(tmpdir(), 'scrivelle-bench-'))
  const started = performance.now()
  const child = spawn(binary, [], { env: { ...process.env, HOME: home, XDG_RUNTIME_DIR: home }, stdio: 'ignore' })
  for (;;) {
    try {
      execFileSync('xdotool', ['search', '--onlyvisible', '--classname', '^scrivelle$'], { stdio: 'pipe' })
      break
    } catch {
      await sleep(5)
    }
  }
  shown.push(performance.now() - started)
  await sleep(1500)
  host.push(rssKiB(child.pid))
  web.push(descendants(child.pid).reduce((sum, pid) => sum + rssKiB(pid), 0))
  child.kill()
  await new Promise((r) => child.once('exit', r))
}
console.log(`runs: ${runs}`)
console.log(`first window shown: ${median(shown).toFixed(0)} ms (median)`)
console.log(`host resident memory: ${(median(host) / 1024).toFixed(1)} MiB (median)`)
console.log(`web processes resident memory: ${(median(web) / 1024).toFixed(1)} MiB (median)`)
