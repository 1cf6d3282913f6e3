// Save benchmark: a 10 MB document saved from the editor (its text taken out of the editor,
// encoded, written to a temporary file, flushed and moved over the file) against `cp` followed
// by `sync` of the same file. Prints the median of several runs of each. SIZE_MB sets the size.
// Run under a display after a build: scripts/with-display.sh node native/bench/save.mjs
import { execFileSync } from 'node:child_process'
import { mkdtempSync, rmSync, statSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { start } from '../tests/window/driver.mjs'

const runs = Number(process.env.RUNS ?? 7)
const sizeMb = Number(process.env.SIZE_MB ?? 10)
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]

const folder = mkdtempSync(join(tmpdir(), 'scrivelle-bench-save-'))
const path = join(folder, 'Large.md')
const line = 'A paragraph of the large document, with **some marks** and a [link](https://example.com).\n'
writeFileSync(path, line.repeat(Math.ceil((sizeMb * 1024 * 1024) / line.length)))
const size = statSync(path).size

const session = await start({ args: [path] })
const saves = []
try {
  // Opening a large document keeps the page busy for a while; a check that times out is retried.
  const isOpen = () => session.execute("return typeof __SCRIVELLE__ !== 'undefined' && __SCRIVELLE__.targets.saving.path !== null").catch(() => false)
  await session.waitFor(isOpen, { timeout: 30 * 60_000, interval: 500 })
  await session.request('POST', '/timeouts', { script: 30 * 60_000 })
  // Let the editor finish its own work on the new text before the saves are timed.
  await session.evaluate('await new Promise((resolve) => setTimeout(resolve, 5000))')
  for (let run = 0; run < runs; run++) {
    // The whole text counts as unsaved, so the save writes it all; a typed edit would time the
    // editor's own work on a large document as well.
    const result = await session.evaluate(
      `const { saving } = __SCRIVELLE__.targets
       saving.savedText = ''
       const began = performance.now()
       const isSaved = await saving.save({ isAsked: true })
       return { ms: performance.now() - began, isSaved }`,
    )
    if (!result.ok || !result.value.isSaved) throw new Error(`the save failed: ${JSON.stringify(result)}`)
    saves.push(result.value.ms)
  }
} finally {
  await session.close()
}

const copies = []
for (let run = 0; run < runs; run++) {
  const began = performance.now()
  execFileSync('cp', [path, join(folder, 'Copy.md')])
  execFileSync('sync')
  copies.push(performance.now() - began)
}
rmSync(folder, { recursive: true, force: true })

const mb = (size / (1024 * 1024)).toFixed(1)
console.log(`save of a ${mb} MB document from the editor: median ${median(saves).toFixed(1)} ms over ${runs} runs`)
console.log(`cp and sync of the same file:            median ${median(copies).toFixed(1)} ms over ${runs} runs`)
console.log(`ratio: ${(median(saves) / median(copies)).toFixed(2)}`)
