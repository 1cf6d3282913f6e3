// @vitest-environment jsdom
import { EditorSelection } from '@codemirror/state'
import { EditorView } from '@codemirror/view'
import { afterEach, describe, expect, it } from 'vitest'
import { FormatsController } from './formats-controller'
import { createEditorState } from './state'
import { VariablesController } from './variables-controller'
import { parsed } from '@/app/functions/markdown/parsed.test-support'

let view: EditorView | null = null
afterEach(() => view?.destroy())

function mount(text: string, listener: (update: import('@codemirror/view').ViewUpdate) => void) {
  view = new EditorView({ state: parsed(createEditorState(text, { extensions: EditorView.updateListener.of(listener) })), parent: document.body })
  return view
}

describe('FormatsController', () => {
  it('numbers the block with own settings anew only when the caret enters another', () => {
    const text = 'one\n\ntwo'
    const sent: unknown[] = []
    let formats: FormatsController | null = null
    const editor = mount(text, (update) => formats?.updated(update))
    // Each paragraph stands for a block with settings of its own.
    formats = new FormatsController(() => editor, (record) => sent.push(record), () => false, (state) => ({
      own: { from: state.doc.lineAt(state.selection.main.head).from },
    }))
    formats.send()
    editor.dispatch({ changes: { from: 0, insert: 'x' }, selection: EditorSelection.cursor(2) })
    formats.send()
    editor.dispatch({ selection: EditorSelection.cursor(editor.state.doc.length) })
    formats.send()
    expect(sent.map((record) => (record as { own: { element: number } }).own.element)).toEqual([1, 2])
  })

  it('reports a running row while one is edited, until the selection moves out of it', () => {
    const sent: unknown[] = []
    let formats: FormatsController | null = null
    const editor = mount('text', (update) => formats?.updated(update))
    formats = new FormatsController(() => editor, (record) => sent.push(record))
    formats.isRunningSelected = true
    formats.send()
    editor.dispatch({ selection: EditorSelection.cursor(1) })
    formats.send()
    expect(sent[0]).toEqual({ running: true })
    expect((sent[1] as { bold: boolean }).bold).toBe(false)
  })
})

describe('VariablesController', () => {
  it('sends the front matter again only when an edit reaches it, including one being typed', () => {
    const sent: unknown[] = []
    let variables: VariablesController | null = null
    const editor = mount('---\ntitle: A\n---\nbody', (update) => variables?.updated(update))
    variables = new VariablesController(() => editor, (list) => sent.push(list))
    variables.send()
    editor.dispatch({ changes: { from: editor.state.doc.length, insert: ' more' } })
    editor.dispatch({ changes: { from: 12, insert: "B" } })
    editor.dispatch({ changes: { from: 0, to: editor.state.doc.length, insert: '---\nkind: x' } })
    editor.dispatch({ changes: { from: editor.state.doc.length, insert: '\n---\n' } })
    expect(sent).toEqual([[{ name: 'title', value: 'A' }], [{ name: 'title', value: 'AB' }], [], [{ name: 'kind', value: 'x' }]])
  })
})
