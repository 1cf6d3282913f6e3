// The documents and keystrokes of the typing benchmarks, shared by the headless one
// (bench/typing-rendering.mjs) and the one in the real window (native/bench/editor.mjs):
// each kind of large document a writer meets, typed into at its start, in its middle and at
// its end, with letters, Enter and Backspace. The typing runs inside the page, so that each
// key is timed from its event to the end of the frame after it.

const prose = (index) =>
  [
    `# Chapter ${index}`,
    '',
    `The morning of day ${index} came slowly over the hills, and the road that led down to the river was still wet from the night. Nobody in the village had expected the letter to arrive so soon.`,
    '',
    'She folded it twice, put it in her coat and walked on without looking back, past the mill and the empty market square, counting the steps as she used to do when she was a child.',
    '',
    `## Part ${index}.1`,
    '',
    'By noon the wind had turned. The boats were pulled up on the shore, and the men stood in small groups talking about the weather and the price of salt, which had doubled since the spring.',
    '',
  ].join('\n')

const listItems = (index) =>
  [
    `- Item ${index}: pack the tent, the stove and enough water for two days on the trail`,
    `- Item ${index}b: check the map and tell someone where you are going`,
    '  - a nested note about the weather',
    `  - a second nested note with **bold** and \`code\``,
    `- [ ] task ${index} still open`,
    `- [x] task ${index} done`,
  ].join('\n')

const marked = (index) =>
  [
    `A line with *emphasis*, **strong ${index}**, \`inline code\` and [a link](https://example.com/${index}).`,
    '',
    `Another with ~~strike~~, <u>underline</u>, [a span]{color:red} and \`x = ${index}\`.`,
    '',
    `Short: **a** *b* \`c\` [d](e${index}) and an ending.`,
    '',
  ].join('\n')

const mixed = (index) =>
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

function repeated(part, size, head = '') {
  let text = head
  for (let index = 0; text.length < size; index++) text += part(index) + '\n'
  return text
}

function paragraph(size) {
  const words = 'the quiet river ran past the old mill where *nobody* lived any more and the **grass** grew tall'.split(' ')
  const parts = []
  let length = 0
  for (let index = 0; length < size; index++) {
    const word = words[index % words.length]
    parts.push(word)
    length += word.length + 1
  }
  return `# A long paragraph\n\n${parts.join(' ')}.\n`
}

function table(rows) {
  const lines = ['# A table', '', 'Some text before the table.', '', '| Name | Amount | Note |', '|:-----|-------:|:-----|']
  for (let row = 0; row < rows; row++) lines.push(`| row ${row} | ${row * 7} | a note with **bold** text ${row} |`)
  lines.push('', 'Some text after the table.', '')
  return lines.join('\n')
}

/** The documents, largest kinds first; `name` labels each line of figures. */
export function typingDocuments() {
  return [
    { name: 'prose with headings 1 MB', text: repeated(prose, 1_000_000) },
    { name: 'one long list 1 MB', text: repeated(listItems, 1_000_000, '# A list\n\n') },
    { name: 'table of 800 rows', text: table(800) },
    { name: 'marked short paragraphs 1 MB', text: repeated(marked, 1_000_000) },
    { name: 'mixed blocks 1 MB', text: repeated(mixed, 1_000_000, '---\ntitle: Bench\n---\n<!-- scrivelle v1\ntext:{ size:12 }\n-->\n\n') },
    { name: 'one paragraph 100 KB', text: paragraph(100_000) },
    { name: 'one paragraph 380 KB', text: paragraph(380_000) },
  ]
}

export const places = ['start', 'middle', 'end']
export const keys = ['letter', 'Enter', 'Backspace']

/**
 * The body of an async page function that types `count` keys of kind `key` at `place` in the
 * mounted editor and answers [frame, update] times per key: from the key to the end of the next
 * frame, and of that the editor's handling of the key. Letters go through the editor's input
 * handlers (the typing rules) as typed text does; Enter and Backspace are key events through
 * its key bindings. After each Enter or Backspace a letter is typed untimed, so that the next
 * Enter splits a line with text instead of leaving a run of empty ones, and the next Backspace
 * deletes a typed letter instead of running into the marks or blank lines before the text.
 */
export function typingScript(place, key, count, warm = 10) {
  return `
    const view = __SCRIVELLE__.targets.editor.view()
    const EditorView = view.constructor
    const doc = view.state.doc
    const wanted = ${JSON.stringify(place)} === 'start' ? doc.line(Math.min(doc.lines, 3)).from : ${JSON.stringify(place)} === 'end' ? doc.length : doc.length >> 1
    const line = doc.lineAt(wanted)
    // A long line is typed into at a word's end, a table row inside its last cell, any other line at its end.
    let at = line.to
    if (line.length > 200) at = Math.min(line.to, line.from + Math.max(0, line.text.indexOf(' ', wanted - line.from)))
    else if (line.text.endsWith('|')) at = line.to - 2
    view.dispatch({ selection: { anchor: at }, scrollIntoView: true })
    view.focus()
    const frame = () => new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)))
    const type = (text) => {
      const { from, to } = view.state.selection.main
      const insert = () => view.state.update({ changes: { from, to, insert: text }, selection: { anchor: from + text.length }, userEvent: 'input.type', scrollIntoView: true })
      if (!view.state.facet(EditorView.inputHandler).some((handler) => handler(view, from, to, text, insert))) view.dispatch(insert())
    }
    const codes = { Enter: 13, Backspace: 8 }
    const press = (name) => view.contentDOM.dispatchEvent(new KeyboardEvent('keydown', { key: name, code: name, keyCode: codes[name], bubbles: true, cancelable: true }))
    const hit = (index) => {
      if (${JSON.stringify(key)} === 'letter') type(index % 12 === 11 ? ' ' : 'a')
      else press(${JSON.stringify(key)})
    }
    const after = async () => { if (${JSON.stringify(key)} !== 'letter') { type('b'); await frame() } }
    for (let i = 0; i < ${warm}; i++) { hit(i); await frame(); await after() }
    await frame(); await frame()
    const times = []
    for (let i = 0; i < ${count}; i++) {
      const began = performance.now()
      hit(i)
      const handled = performance.now() - began
      await frame()
      times.push([performance.now() - began, handled])
      await after()
    }
    return times`
}

/** The quantile `q` of a list of numbers. */
export const quantile = (values, q) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(values.length * q))]

/** One line of figures for a case: the frame median and p99, and the median of the editor's handling. */
export function figures(label, times) {
  const frames = times.map(([frame]) => frame)
  const handled = times.map(([, update]) => update)
  return `${label.padEnd(66)} median ${quantile(frames, 0.5).toFixed(1).padStart(6)} ms   p99 ${quantile(frames, 0.99).toFixed(1).padStart(6)} ms   (key handled ${quantile(handled, 0.5).toFixed(2)} ms)`
}
