// Editor benchmark in the real window: open → interactive for a 1 MB mixed document (the
// program started with the file, until its text is drawn and the next frame has passed), and
// keystroke → next frame while typing in the middle of that document against a 1 KB and a 100 KB one
// (median and p99), with the editor's update and of that the new state's share. Run under a display: scripts/with-display.sh node native/bench/editor.mjs
import { writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { execFileSync } from 'node:child_process'
import { freshHome, start, documentWindows } from '../tests/window/driver.mjs'

const keystrokes = Number(process.env.KEYSTROKES ?? 300)

const section = (index) =>
  [
    `# Chapter ${index}`,
    '',
    `Some *emphasis*, **strong text**, \`code\`, a [link](https://example.com/${index}) and a <u>line</u>.`,
    'A second line with ~~strike~~ and [a span]{color:red}, long enough to wrap in a narrow column of text.',
    '',
    '- [x] done',
    '- [ ] open',
    '  1. nested',
    '',
    '> A quote over',
    '> two lines.',
    '',
    '| Name | Value |',
    '|:-----|------:|',
    '| a | 1 |',
    '',
    '```js',
    'const x = 1',
    '```',
    '',
    '<!-- a note -->',
    '',
  ].join('\n')

function documentOf(size) {
  let text = '---\ntitle: Bench\n---\n<!-- scrivelle v1\ntext:{ size:12 }\n-->\n\n'
  for (let index = 0; text.length < size; index++) text += section(index) + '\n'
  return text
}

const quantile = (values, q) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(values.length * q))]

/** Types `count` characters in the middle of the document, one per frame, timing each until the frame after it was drawn. */
function typeInMiddle(session, count) {
  return session.evaluate(`
    const view = __SCRIVELLE__.targets.editor.view()
    const middle = view.state.doc.lineAt(view.state.doc.length >> 1)
    view.dispatch({ selection: { anchor: middle.to }, scrollIntoView: true })
    view.focus()
    const frame = () => new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)))
    await frame(); await frame()
    const times = []
    for (let i = 0; i < ${count}; i++) {
      const at = view.state.selection.main.head
      const began = performance.now()
      const tr = view.state.update({ changes: { from: at, insert: i % 20 === 19 ? ' ' : 'a' }, selection: { anchor: at + 1 }, userEvent: 'input.type', scrollIntoView: true })
      void tr.state
      const stated = performance.now() - began
      view.dispatch(tr)
      const dispatched = performance.now() - began
      await frame()
      times.push([performance.now() - began, dispatched, stated])
    }
    return times`)
}

async function measure(size) {
  const home = freshHome()
  const text = documentOf(size)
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
    const typed = await typeInMiddle(session, keystrokes)
    if (!opened.ok || !loads.ok || !typed.ok || !idle.ok) throw new Error(JSON.stringify([opened, loads, typed, idle]))
    return { size: text.length, pageOpened: opened.value, wall: performance.now() - begun, loads: loads.value, typed: typed.value, idle: idle.value }
  } finally {
    await session.close()
  }
}

// 100 KB fills more than the window, so the line against 1 MB shows what still grows with the text.
for (const size of [1_000, 100_000, 1_000_000]) {
  const result = await measure(size)
  const label = size < 500_000 ? `${(result.size / 1e3).toFixed(1)} KB` : `${(result.size / 1e6).toFixed(2)} MB`
  console.log(`${label}: page start → file shown and drawn ${result.pageOpened.toFixed(0)} ms; load() → next frame median ${quantile(result.loads, 0.5).toFixed(1)} ms`)
  console.log(`${label}: a frame with a small change outside the editor, for comparison: median ${quantile(result.idle, 0.5).toFixed(1)} ms, p99 ${quantile(result.idle, 0.99).toFixed(1)} ms`)
  const frames = result.typed.map(([frame]) => frame)
  const updates = result.typed.map(([, update]) => update)
  console.log(`${label}: keystroke → next frame over ${frames.length} keys: median ${quantile(frames, 0.5).toFixed(1)} ms, p99 ${quantile(frames, 0.99).toFixed(1)} ms, slowest ${Math.max(...frames).toFixed(1)} ms`)
  console.log(`${label}: of that, the editor's update (dispatch): median ${quantile(updates, 0.5).toFixed(2)} ms, p99 ${quantile(updates, 0.99).toFixed(2)} ms`)
  const states = result.typed.map(([, , state]) => state)
  console.log(`${label}: of the update, the new state (transaction, state fields, parse): median ${quantile(states, 0.5).toFixed(2)} ms, p99 ${quantile(states, 0.99).toFixed(2)} ms`)
}
