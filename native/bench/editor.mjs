// Editor benchmark in the real window: open → interactive for a 1 MB mixed document (the
// program started with the file, until its text is drawn and the next frame has passed), a frame
// with a small change outside the editor for comparison, and then keystroke → next frame for each
// kind of large document (bench/typing-cases.mjs), at its start, middle and end, for letters,
// Enter and Backspace, in the text view and in the Markdown view (median and p99 per case).
// Run under a display: scripts/with-display.sh dbus-run-session -- node native/bench/editor.mjs
// Each document is typed into in a program started with it. ONLY=<regular expression> runs only
// the typing cases whose label matches, and the start figures when it matches "opening"; KEYSTROKES=n
// keys per case (60).
import { writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { execFileSync } from 'node:child_process'
import { freshHome, start, documentWindows } from '../tests/window/driver.mjs'
import { figures, keys, places, quantile, typingDocuments, typingScript } from '../../bench/typing-cases.mjs'

const keystrokes = Number(process.env.KEYSTROKES ?? 60)
const only = process.env.ONLY ? new RegExp(process.env.ONLY) : null

/** Starts the program with the mixed 1 MB document, measures the start, and types every case into the same window. */
async function measure() {
  const documents = typingDocuments()
  const home = freshHome()
  const { text } = documents.find((document) => document.name.startsWith('mixed'))
  writeFileSync(join(home, 'bench.md'), text)
  const begun = performance.now()
  const session = await start({ home, cwd: home, args: ['bench.md'] })
  try {
    const opened = await session.evaluate(`
      // The editor is built once the file's text has come, so until then there is none to ask.
      const shown = () => {
        try {
          return (__SCRIVELLE__.targets.editor.getLength?.() ?? 0) > ${text.length - 10}
        } catch {
          return false
        }
      }
      while (!shown()) await new Promise((done) => setTimeout(done, 5))
      await new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)))
      return performance.now()`)
    // The first keys after opening, while the script engine still warms up.
    const first = await session.evaluate(typingScript('middle', 'letter', 12, 0))
    const loads = await session.evaluate(`
      const editor = __SCRIVELLE__.targets.editor
      const text = editor.getText()
      const times = []
      for (let i = 0; i < 5; i++) {
        const began = performance.now()
        editor.load(text)
        await new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)))
        times.push(performance.now() - began)
      }
      return times`)
    const [id] = documentWindows()
    if (id) execFileSync('xdotool', ['windowactivate', '--sync', id])
    const idle = await session.evaluate(`
      const times = []
      const probe = document.body.appendChild(document.createElement('div'))
      probe.style.cssText = 'position: fixed; bottom: 0; left: 0; width: 40px; height: 20px; z-index: 9'
      for (let i = 0; i < 60; i++) {
        const began = performance.now()
        probe.textContent = String(i)
        await new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)))
        times.push(performance.now() - began)
      }
      probe.remove()
      return times`)
    if (!opened.ok || !first.ok || !loads.ok || !idle.ok) throw new Error(JSON.stringify([opened, first, loads, idle]))
    const label = `${(text.length / 1e6).toFixed(2)} MB`
    console.log(`${label}: page start → file shown and drawn ${opened.value.toFixed(0)} ms (wall ${(performance.now() - begun).toFixed(0)} ms); load() → next frame median ${quantile(loads.value, 0.5).toFixed(1)} ms`)
    console.log(figures(`first 12 keys after opening, ${label} mixed, middle, letter`, first.value))
    console.log(`${label}: a frame with a small change outside the editor, for comparison: median ${quantile(idle.value, 0.5).toFixed(1)} ms, p99 ${quantile(idle.value, 0.99).toFixed(1)} ms`)
  } finally {
    await session.close()
  }
}

/** Types every case of one document, in a program started with it, so that no run inherits another's memory. */
async function typeCases({ name, text }) {
  const cases = []
  for (const view of ['text view', 'Markdown view'])
    for (const place of places) for (const key of keys) if (!only || only.test(`${view}, ${name}, ${place}, ${key}`)) cases.push({ view, place, key })
  if (!cases.length) return
  const home = freshHome()
  writeFileSync(join(home, 'bench.md'), text)
  const session = await start({ home, cwd: home, args: ['bench.md'] })
  try {
    const [id] = documentWindows()
    if (id) execFileSync('xdotool', ['windowactivate', '--sync', id])
    let isMarkdown = false
    for (const { view, place, key } of cases) {
      const label = `${view}, ${name}, ${place}, ${key}`
      if ((view === 'Markdown view') !== isMarkdown) {
        const switched = await session.evaluate(`
          __SCRIVELLE__.targets.window.toggleMarkdown()
          while (!document.querySelector('.cm-markdown') === ${!isMarkdown}) await new Promise((done) => setTimeout(done, 20))`)
        if (!switched.ok) throw new Error(JSON.stringify(switched))
        isMarkdown = !isMarkdown
      }
      // Every case starts from the same text, without the previous case's keys or undo history.
      const loaded = await session.evaluate(`
        const editor = __SCRIVELLE__.targets.editor
        while ((editor.getLength?.() ?? 0) < args[0].length - 10) await new Promise((done) => setTimeout(done, 20))
        editor.load(args[0])
        await new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)))`, text)
      const typed = loaded.ok ? await session.evaluate(typingScript(place, key, keystrokes)) : loaded
      console.log(typed.ok ? figures(label, typed.value) : `${label}: failed, ${JSON.stringify(typed.error)}`)
    }
  } finally {
    await session.close()
  }
}

if (!only || only.test('opening')) await measure()
for (const document of typingDocuments()) await typeCases(document)
