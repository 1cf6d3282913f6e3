// The opening view: a window opened for a file draws it before the editor's script loads, in
// the same places the editor then puts every line, and keys typed meanwhile reach the document.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { openPage } from '../support/context.mjs'

/** A page inside a stand-in of the program's shell that opens `text` as /docs/a.md. */
async function openWindow(t, text, { holdApp = true, stored = {} } = {}) {
  let release = () => {}
  const page = await openPage(t, '/', {
    viewport: { width: 1100, height: 700 },
    before: async (page) => {
      await page.addInitScript((stored) => {
        for (const [key, value] of Object.entries(stored)) localStorage.setItem(key, JSON.stringify(value))
      }, stored)
      await page.addInitScript((text) => {
        const listeners = new Map()
        const calls = []
        const closeHandlers = []
        window.__shellCalls = calls
        const answers = {
          take_opened_file: () => '/docs/a.md',
          read_file: () => ({ text, modified: 1, encoding: 'utf-8' }),
          system_languages: () => ['en'],
        }
        window.__SHELL__ = {
          label: 'main',
          invoke: async (command, args) => {
            calls.push(command)
            return answers[command]?.(args) ?? null
          },
          listen: (event, handler) => {
            listeners.set(event, [...(listeners.get(event) ?? []), handler])
            return () => {}
          },
          window: new Proxy({}, {
            get: (_, name) => name === 'onCloseRequested' ? (cb) => (closeHandlers.push(cb), () => {})
              : name.startsWith('on') ? () => () => {} : async () => null,
          }),
          dialog: { message: async () => null, open: async () => null, save: async () => null },
        }
        window.__emit = (event, payload) => {
          for (const handler of listeners.get(event) ?? []) handler(payload)
        }
        window.__requestClose = async () => {
          let prevented = false
          for (const handler of closeHandlers) await handler({ preventDefault: () => (prevented = true) })
          calls.push(prevented ? 'close-prevented' : 'destroyed')
        }
      }, text)
      const held = new Promise((resolve) => (release = resolve))
      if (holdApp) {
        await page.route(/\/assets\/app-start-[^/]*\.js$/, async (route) => {
          await held
          await route.continue()
        })
      }
    },
  })
  return { page, release }
}

/** Each drawn line's text and box, of the opening view or of the editor. */
function lineBoxes(page, selector) {
  return page.evaluate((selector) => [...document.querySelectorAll(`${selector} .cm-line`)]
    .filter((line) => line.getBoundingClientRect().height > 0)
    .map((line) => {
      const box = line.getBoundingClientRect()
      const range = document.createRange()
      range.selectNodeContents(line)
      const text = range.getBoundingClientRect()
      return { text: line.textContent, top: box.top, left: box.left, textTop: text.top, textLeft: text.left, height: box.height }
    }), selector)
}

const editorTakesOver = (page) => page.waitForFunction(() => !document.getElementById('opening') && document.querySelector('.cm-content .cm-line'))

const drawnText = [
  '<!-- scrivelle v1',
  'text:{ font:{ size:1.1 } }',
  'code:{ inline:{ font:{ size:0.95 } } }',
  '-->',
  '# A heading with `code`',
  '',
  'Some *text* with **strong**, __strong too__, _slanted_, [a link](https://example.org), `inline code` and ~~gone~~ words.',
  'A second line of the same paragraph, long enough to wrap across the width of the window when it is drawn at this size, and then some more words.',
  '',
  '## Second heading ##',
  '',
  '### Third',
  'Text right below a heading.',
  '',
  '- one',
  '- a **second** item, long enough to wrap onto a further line of the window so that its hanging indent shows where the text goes on',
  '- three with `code`',
  '',
  'After the list.',
  '',
  '1. first',
  '2. second, with *slanted* words',
  '3. third',
  '',
  'The end.',
  '',
].join('\n')

/** Compares every drawn line of the opening view with the editor's, within a pixel. */
async function compareLines(t, text, stored = {}) {
  const { page, release } = await openWindow(t, text, { stored })
  await page.waitForSelector('#opening .cm-block')
  const opening = await lineBoxes(page, '#opening')
  const marks = await page.evaluate(() => performance.getEntriesByName('scrivelle:opening-frame').length)
  assert.equal(marks, 1)
  // Code and a look's built-in text family are drawn in their faces, already loaded, never in a
  // fallback that changes later.
  const loaded = await page.evaluate(() => [...document.fonts].filter((face) => face.status === 'loaded').map((face) => face.family.replace(/["']/g, '')))
  if (text.includes('`')) assert.ok(loaded.includes('Source Code Pro'), 'no code face loaded for the opening view')
  if (text.includes('family:Inter')) assert.ok(loaded.includes('Inter'), 'no text face loaded for the opening view')
  release()
  await editorTakesOver(page)
  const editor = await lineBoxes(page, '.main .editor')
  assert.ok(opening.length >= 6, JSON.stringify(opening))
  assert.deepEqual(opening.map((line) => line.text), editor.slice(0, opening.length).map((line) => line.text))
  for (const [index, line] of opening.entries()) {
    const other = editor[index]
    for (const key of ['top', 'left', 'textTop', 'textLeft', 'height']) {
      assert.ok(Math.abs(line[key] - other[key]) <= 1, `line ${index} "${line.text}" ${key}: ${line[key]} against ${other[key]}`)
    }
  }
}

/** Quotes, rules, setext headings, tasks, nested and loose lists and code blocks, with a look of their own. */
const blocksText = [
  '<!-- scrivelle v1',
  'text:{ font:{ family:Inter size:11.5 } }',
  'quote:{ font:{ size:1.05 } }',
  'code:{ block:{ font:{ size:0.85 } } inline:{ font:{ size:0.95 } } }',
  'list:{ task:{ marker:{ size:1.2 } } }',
  '-->',
  'Setext title',
  '============',
  '',
  '> A quote with *slanted* words, `code` and a [link](https://example.org), long enough to wrap across the width of the window at this size.',
  '> A second line.',
  '>',
  '> - a quoted item',
  '> - [x] a quoted task',
  '>',
  '> > A nested quote.',
  '',
  '---',
  '',
  '- [ ] an open task',
  '- [x] a done task with `code`',
  '  - a nested item',
  '    - deeper, long enough to wrap onto a further line of the window so that its hanging indent shows where the text goes on',
  '      continued',
  '- plain',
  '',
  '1. first',
  '',
  '2. second',
  '   1. nested number',
  '10. tenth',
  '',
  '```',
  'let x = 1',
  '',
  '  indented',
  '```',
  '',
  '    indented code',
  '',
  'Subheading',
  '----------',
  'The end.',
  '',
].join('\n')

for (const theme of ['light', 'dark']) {
  for (const [name, text] of [['inline text', drawnText], ['blocks', blocksText]]) {
    test(`the opening view puts every line of ${name} where the editor then draws it, in the ${theme} theme`, async (t) => {
      await compareLines(t, text, { 'app.settings': { appearance: { theme } } })
    })
  }
}

test('the user\'s dark theme and the editor\'s text look are right from the opening view on', async (t) => {
  const stored = { 'app.settings': { appearance: { theme: 'dark' } } }
  const { page, release } = await openWindow(t, '# Title\n\nBody text.\n', { stored })
  await page.waitForSelector('#opening .cm-block')
  const colours = () => page.evaluate(() => {
    const line = document.querySelector('.cm-block--paragraph')
    return { page: getComputedStyle(line.closest('#opening') ?? document.body).backgroundColor, text: getComputedStyle(line).color }
  })
  const opening = await colours()
  release()
  await editorTakesOver(page)
  const editor = await colours()
  const luma = (colour) => {
    const [r, g, b] = colour.match(/[\d.]+/g).map(Number)
    return 0.3 * r + 0.59 * g + 0.11 * b
  }
  assert.ok(luma(opening.page) < 80 && luma(opening.text) > 160, JSON.stringify(opening))
  assert.equal(opening.text, editor.text)
})

test('keys typed before the editor takes over reach the document at its opening caret, in order', async (t) => {
  const text = '# Title\n\nBody text.\n'
  const keys = ['type:Hi', 'Enter', 'type:xy', 'Backspace', 'Tab', 'type:z!']
  const press = async () => {
    for (const key of keys) await (key.startsWith('type:') ? page.keyboard.type(key.slice(5)) : page.keyboard.press(key))
  }
  const { page, release } = await openWindow(t, text)
  await page.waitForSelector('#opening .cm-block')
  await press()
  release()
  await editorTakesOver(page)
  const state = () => page.evaluate(() => {
    const view = window.__SCRIVELLE__.targets.editor.view()
    return { text: view.state.doc.toString(), caret: view.state.selection.main.head }
  })
  const kept = await state()
  // The same keys typed into the editor once it has the same document freshly loaded.
  await page.evaluate((text) => {
    const editor = window.__SCRIVELLE__.targets.editor
    editor.load(text)
    editor.view().focus()
  }, text)
  await press()
  const typed = await state()
  assert.notEqual(kept.text, text)
  assert.deepEqual(kept, typed)
})

test('a close asked for while keys are kept waits for the document, which now holds them', async (t) => {
  const { page, release } = await openWindow(t, '# Title\n\nBody text.\n')
  await page.waitForSelector('#opening .cm-block')
  await page.keyboard.type('kept')
  await page.evaluate(() => void window.__requestClose())
  await page.waitForTimeout(100)
  assert.ok(!(await page.evaluate(() => window.__shellCalls.includes('destroyed'))))
  release()
  await editorTakesOver(page)
  const text = await page.evaluate(() => window.__SCRIVELLE__.targets.editor.view().state.doc.toString())
  assert.ok(text.includes('kept'), text)
  await page.waitForFunction(() => window.__shellCalls.some((call) => call === 'destroyed' || call === 'close-prevented'))
  const calls = await page.evaluate(() => window.__shellCalls)
  assert.ok(!calls.includes('destroyed'), 'the window closed without asking for its unsaved keys')
})

test('a menu command given while the opening view shows runs once the editor has taken over', async (t) => {
  const { page, release } = await openWindow(t, '# Title\n\nBody text.\n')
  await page.waitForSelector('#opening .cm-block')
  await page.evaluate(() => window.__emit('menu', 'markdown'))
  release()
  await editorTakesOver(page)
  await page.waitForFunction(() => window.__SCRIVELLE__.targets.window.view === 'markdown')
})

for (const [name, text] of [
  ['a table', '# Title\n\n| a | b |\n|---|---|\n| 1 | 2 |\n'],
  ['a code span of two backticks', 'Some ``code`` here.\n'],
  ['two blank lines', 'One\n\n\nTwo\n'],
  ['a lazy quote line', 'Text\n\n> quoted\nlazy\n'],
  ['a paragraph of its own in a list item', '- one\n\n  more\n'],
  ['a code block on the first line', '```\ncode\n```\n'],
  ['a heading in a quote', '> # Quoted\n'],
]) {
  test(`a first screenful with ${name} starts the usual way, without an opening view`, async (t) => {
    const { page } = await openWindow(t, text, { holdApp: false })
    await page.waitForFunction(() => document.querySelector('.main .cm-content .cm-line'))
    assert.equal(await page.evaluate(() => performance.getEntriesByName('scrivelle:opening-frame').length), 0)
    assert.equal(await page.$('#opening'), null)
  })
}
