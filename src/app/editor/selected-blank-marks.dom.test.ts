// @vitest-environment jsdom
import { EditorSelection, EditorState } from '@codemirror/state'
import { EditorView } from '@codemirror/view'
import { afterEach, describe, expect, it } from 'vitest'
import { markdownDialect } from '../functions/markdown/dialect'
import { selectedBlankMarks } from './selected-blank-marks'
import { parsed } from '@/app/functions/markdown/parsed.test-support'

let view: EditorView | null = null
afterEach(() => view?.destroy())

function mount(doc: string, anchor: number, head = anchor): EditorView {
  const state = EditorState.create({ doc, selection: EditorSelection.single(anchor, head), extensions: [markdownDialect(), selectedBlankMarks()] })
  view = new EditorView({ state: parsed(state), parent: document.body })
  return view
}

const classes = (editor: EditorView) => [...editor.contentDOM.querySelectorAll('.cm-line')].map((line) => line.className.replace(/^cm-line ?/, ''))

describe('selectedBlankMarks', () => {
  it('marks selected empty paragraphs with a small mark and hidden blank lines without colour', () => {
    const editor = mount('p1\n\n\n\np2', 0, 8)
    expect(classes(editor)).toEqual(['', 'cm-selected-blank', 'cm-selected-empty', 'cm-selected-blank', ''])
    expect(editor.contentDOM.querySelectorAll('.cm-selected-empty-mark')).toHaveLength(1)
  })

  it('draws nothing for an empty selection', () => {
    expect(classes(mount('p1\n\n\n\np2', 3))).toEqual(['', '', '', '', ''])
  })
})
