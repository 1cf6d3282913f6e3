// @vitest-environment jsdom
import { EditorSelection, EditorState, StateField } from '@codemirror/state'
import { Decoration, EditorView } from '@codemirror/view'
import { afterEach, describe, expect, it } from 'vitest'
import { drawnCaret, drawnCaretFacet, drawnCaretWidget } from './drawn-caret'

let view: EditorView | null = null
afterEach(() => view?.destroy())

/** An editor whose drawn caret is active while `isActive` holds, drawn at the selection head. */
function mount(doc: string, caret: number, isActive: boolean): EditorView {
  const widget = StateField.define({
    create: (state) => Decoration.set([Decoration.widget({ widget: drawnCaretWidget('cm-probe-caret') }).range(state.selection.main.head)]),
    update: (value, tr) => value.map(tr.changes),
    provide: (field) => EditorView.decorations.from(field),
  })
  const state = EditorState.create({ doc, selection: EditorSelection.cursor(caret), extensions: [drawnCaretFacet.of(() => isActive), widget, drawnCaret()] })
  view = new EditorView({ state, parent: document.body })
  return view
}

const press = (editor: EditorView, key: string, init: KeyboardEventInit = {}) =>
  editor.contentDOM.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...init }))

describe('drawnCaret', () => {
  it('draws a caret widget and turns a typed character into an insertion at the head', () => {
    const editor = mount('ab', 1, true)
    expect(editor.contentDOM.querySelector('.cm-probe-caret > .cm-drawn-caret')?.textContent).toBe('\u200b')
    press(editor, 'x')
    expect(editor.state.doc.toString()).toBe('axb')
    expect(editor.state.selection.main.head).toBe(2)
  })

  it('leaves keys alone while inactive and with Ctrl held', () => {
    const inactive = mount('ab', 1, false)
    press(inactive, 'x')
    expect(inactive.state.doc.toString()).toBe('ab')
    inactive.destroy()
    const active = mount('ab', 1, true)
    press(active, 'b', { ctrlKey: true })
    expect(active.state.doc.toString()).toBe('ab')
  })
})
