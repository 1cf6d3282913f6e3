// @vitest-environment jsdom
import { EditorSelection, EditorState } from '@codemirror/state'
import { EditorView } from '@codemirror/view'
import { afterEach, describe, expect, it } from 'vitest'
import { markdownDialect } from '../functions/markdown/dialect'
import { quoteGaps } from './quote-gaps'
import { parsed } from '@/app/functions/markdown/parsed.test-support'

let view: EditorView | null = null
afterEach(() => view?.destroy())

function mount(doc: string, anchor: number, head = anchor): EditorView {
  const state = EditorState.create({ doc, selection: EditorSelection.single(anchor, head), extensions: [markdownDialect(), quoteGaps()] })
  view = new EditorView({ state: parsed(state), parent: document.body })
  return view
}

const classes = (editor: EditorView) => [...editor.contentDOM.querySelectorAll('.cm-line')].map((line) => line.className.replace(/^cm-line ?/, ''))

describe('quoteGaps', () => {
  it('shows an empty quoted line as a gap, and as a line while the caret is on it', () => {
    const doc = '> a\n>\n> b'
    expect(classes(mount(doc, 0))).toEqual(['', 'cm-quote-gap', ''])
    view!.dispatch({ selection: { anchor: 5 } })
    expect(classes(view!)).toEqual(['', '', ''])
  })
})
