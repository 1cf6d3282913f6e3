// @vitest-environment jsdom
import { EditorSelection, EditorState } from '@codemirror/state'
import { EditorView } from '@codemirror/view'
import { history, undo } from '@codemirror/commands'
import { afterEach, describe, expect, it } from 'vitest'
import { markdownDialect } from '../functions/markdown/dialect'
import { textMeasureFacet } from './list-rendering'
import { blockLookFacet } from './block-look'
import { blockLookOf } from './look-variables'
import { markupDecorations, rootLookFacet, spanLook } from './markup-decorations'
import { parsed } from '@/app/functions/markdown/parsed.test-support'

let view: EditorView | null = null
afterEach(() => {
  view?.destroy()
  view = null
})

/** Every character is half an em wide, so hangs can be checked by hand. */
const halfEm = (font: string, text: string): number => (parseFloat(/(\d+)px/.exec(font)![1]) / 2) * [...text].length

function mount(doc: string, caret = doc.length): EditorView {
  const state = EditorState.create({
    doc,
    selection: EditorSelection.cursor(caret),
    extensions: [markdownDialect(), history(), markupDecorations(), textMeasureFacet.of(halfEm)],
  })
  view = new EditorView({ state: parsed(state), parent: document.body })
  return view
}

const shown = (editor: EditorView) => [...editor.contentDOM.querySelectorAll('.cm-line')].map((line) => line.textContent)
const lines = (editor: EditorView) => [...editor.contentDOM.querySelectorAll<HTMLElement>('.cm-line')]

describe('markupDecorations', () => {
  it.each([
    ['**bold** word', ['bold word']],
    ['## Title ##', ['Title']],
    ['a *b* ~~c~~ `d` \\*e', ['a b c d *e']],
    ['[link](http://x.org "t") <http://y.org>', ['link http://y.org']],
    ['> quoted', ['quoted']],
    ['[red]{color: red} word', ['red word']],
    ['Title\n===\n', ['Title', '', '']],
    ['---\ntitle: T\n---\ntext', ['', '', '', 'text']],
    ['```js\ncode\n```', ['', 'code', '']],
    ['a <!-- note --> b', ['a  b']],
  ])('%j shows its text without marks', (doc, text) => {
    expect(shown(mount(doc))).toEqual(text)
  })

  it('keeps the marks of a line of "#" only and of a lone empty item', () => {
    const editor = mount('## \n\n-\n\n##')
    expect(shown(editor)).toEqual(['## ', '', '-', '', '##'])
    expect(lines(editor)[4].className).toContain('cm-raw-line')
    expect(lines(editor)[0].className).toContain('cm-raw-line')
    expect(lines(editor)[2].className).toContain('cm-raw-line')
  })

  it('folds front matter, the settings comment and loose comments, and marks the first body line', () => {
    const editor = mount('---\ntitle: T\n---\n<!-- scrivelle v1\ntext.font.size: 12\n-->\n<!-- loose -->\n\nBody')
    const classes = lines(editor).map((line) => line.className)
    expect(classes.slice(0, 7).every((name) => name.includes('cm-collapsed-line'))).toBe(true)
    expect(classes[8]).toContain('cm-first-line')
  })

  it('cycles three bullet shapes and starts again at the fourth level', () => {
    const editor = mount('- a\n  - b\n    - c\n      - d')
    expect([...editor.contentDOM.querySelectorAll('.cm-line > .cm-bullet')].map((bullet) => bullet.className)).toEqual([
      'cm-bullet cm-bullet--1',
      'cm-bullet cm-bullet--2',
      'cm-bullet cm-bullet--3',
      'cm-bullet cm-bullet--1',
    ])
    // A blank is half an em and a bullet's room 0.9 em: each level hangs 1.4 em further.
    expect(lines(editor).map((line) => line.style.getPropertyValue('--hang'))).toEqual(['1.4em', '2.8em', '4.2em', '5.6em'])
    expect(lines(editor)[1].className).toContain('cm-nested-item')
  })

  it('gives every number of a ten-item list the column of its two-digit number', () => {
    const editor = mount(Array.from({ length: 10 }, (_, index) => `${index + 1}. item`).join('\n'))
    const numbers = [...editor.contentDOM.querySelectorAll<HTMLElement>('.cm-number')]
    expect(numbers).toHaveLength(10)
    expect(new Set(numbers.map((number) => number.style.getPropertyValue('--number')))).toEqual(new Set(['1.5em']))
    expect(new Set(lines(editor).map((line) => line.style.getPropertyValue('--hang')))).toEqual(new Set(['2em']))
  })

  it('hangs a continuation line by its item markers with an invisible stand-in', () => {
    const editor = mount('1. a\n\n   more')
    const continuation = lines(editor)[2]
    expect(continuation.className).toContain('cm-item-line')
    expect(continuation.querySelector('.cm-list-indent .cm-number')?.textContent).toBe('1.')
  })

  it('draws task boxes; a press toggles the box and undo restores it', () => {
    const editor = mount('- [ ] open\n- [x] done')
    const boxes = [...editor.contentDOM.querySelectorAll<HTMLInputElement>('input.cm-task-checkbox')]
    expect(boxes.map((box) => box.checked)).toEqual([false, true])
    expect(shown(editor)).toEqual([' open', ' done'])
    boxes[0].dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0 }))
    expect(editor.state.doc.line(1).text).toBe('- [x] open')
    undo(editor)
    expect(editor.state.doc.line(1).text).toBe('- [ ] open')
  })

  it('goes without hanging indents when text cannot be measured', () => {
    const state = EditorState.create({ doc: '- a\n  - b', extensions: [markdownDialect(), markupDecorations(), textMeasureFacet.of(() => null)] })
    view = new EditorView({ state: parsed(state), parent: document.body })
    expect(lines(view).map((line) => line.style.getPropertyValue('--hang'))).toEqual(['', ''])
    expect(view.contentDOM.querySelectorAll('.cm-bullet')).toHaveLength(2)
  })

  it('folds a block settings comment and gives its block the own look', () => {
    const state = EditorState.create({
      doc: 'Intro\n\n<!-- font:{ size:14 } -->\nOwn paragraph',
      extensions: [markdownDialect(), markupDecorations(), blockLookFacet.of(blockLookOf({}))],
    })
    view = new EditorView({ state: parsed(state), parent: document.body })
    const [, , comment, own] = lines(view)
    expect(comment.className).toContain('cm-collapsed-line')
    expect(own.className).toContain('cm-own-text')
    expect(own.style.getPropertyValue('--text--font-size')).toBe('14pt')
  })

  it('draws rules and quote levels on their lines', () => {
    const editor = mount('> > deep\n\n***')
    expect(lines(editor)[0].className).toContain('cm-quote-line')
    expect(lines(editor)[0].style.getPropertyValue('--quote-level')).toBe('2')
    expect(lines(editor)[2].className).toContain('cm-rule-line')
  })
})

describe('spanLook', () => {
  it.each([
    ['{color: red}', { '--span--color': 'var(--ink--red)' }],
    ['{color: "#00ff00"}', { '--span--color': '#00ff00' }],
    [
      '{background: {color: yellow}}',
      {
        '--span--background': 'var(--highlight--yellow)',
        '--span--tint': 'color-mix(in srgb, var(--highlight--yellow) 35%, transparent)',
        '--span--highlight-text': 'var(--highlight--yellow--text)',
      },
    ],
    ['{nonsense}', null],
    ['{}', null],
  ])('%s', (text, look) => {
    expect(spanLook(text)).toEqual(look)
  })
})

describe('list measures from the root look', () => {
  it('take each list kind\'s family and weight, else the text family with its references put in, without a computed style', () => {
    const fonts = new Set<string>()
    const recording = (font: string, text: string): number => (fonts.add(font), halfEm(font, text))
    const look = { '--list-bullet--font-family': 'Bullets', '--list-bullet--font-weight': '700', '--text--font-family': 'var(--face, ) Body', '--face': 'Own,' }
    const state = EditorState.create({
      doc: '- one\n\n1. two',
      extensions: [markdownDialect(), markupDecorations(), textMeasureFacet.of(recording), rootLookFacet.of(() => look)],
    })
    const ready = parsed(state)
    const computed = globalThis.getComputedStyle
    let reads = 0
    globalThis.getComputedStyle = ((element: Element) => (reads++, computed(element))) as typeof getComputedStyle
    try {
      view = new EditorView({ state: ready, parent: document.body })
    } finally {
      globalThis.getComputedStyle = computed
    }
    expect(reads).toBe(0)
    const families = [...fonts].map((font) => font.replace(/^(\d+) \d+px /, '$1 '))
    expect(new Set(families)).toEqual(new Set(['700 Bullets', '400 Own, Body']))
  })
})
