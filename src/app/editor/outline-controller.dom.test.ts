// @vitest-environment jsdom
import { undo, undoDepth } from '@codemirror/commands'
import { forceParsing } from '@codemirror/language'
import { EditorSelection, Transaction } from '@codemirror/state'
import { EditorView } from '@codemirror/view'
import { afterEach, describe, expect, it } from 'vitest'
import { OutlineController } from './outline'
import { focusedRange } from './section-focus'
import { createEditorState } from './state'
import { parsed, withClockStopped } from '@/app/functions/markdown/parsed.test-support'

let view: EditorView | null = null
afterEach(() => view?.destroy())

function mount(text: string) {
  const published: { sections: unknown[][]; active: number[]; focus: unknown[] } = { sections: [], active: [], focus: [] }
  let outline: OutlineController | null = null
  const state = parsed(createEditorState(text, { extensions: EditorView.updateListener.of((update) => outline?.updated(update)) }))
  view = new EditorView({ state, parent: document.body })
  forceParsing(view, state.doc.length, 5000)
  const editor = view
  outline = new OutlineController(() => editor, {
    sections: (list) => published.sections.push(list),
    activeSection: (index) => published.active.push(index),
    focusedSections: (focus) => published.focus.push(focus),
  })
  outline.send()
  return { view: editor, outline, published }
}

const text = '# T\n\nintro\n\n## Old ##\n\nalpha\n\n## B\n\nbeta'

describe('OutlineController', () => {
  it('publishes the sections only when they change, and the active one', () => {
    const { view, outline, published } = mount(text)
    view.dispatch({ selection: EditorSelection.cursor(text.indexOf('alpha')) })
    outline.send()
    view.dispatch({ changes: { from: text.indexOf('alpha'), insert: 'x' } })
    // The parser works within a time budget; on a loaded machine it may stop short of the end.
    forceParsing(view, view.state.doc.length, 5000)
    outline.send()
    expect(published.sections).toEqual([[
      { id: 'T', title: 'T', level: 1 },
      { id: 'Old', title: 'Old', level: 2 },
      { id: 'B', title: 'B', level: 2 },
    ]])
    expect(published.active).toEqual([0, 1])
  })

  it('cancelling a rename after several previews leaves the text byte-identical and no undo step', () => {
    const { view, outline } = mount(text)
    view.dispatch({ changes: { from: text.length, insert: '!' }, annotations: Transaction.userEvent.of('input.type') })
    const before = view.state.doc.toString()
    const depth = undoDepth(view.state)
    outline.startRename(1)
    for (const preview of ['N', 'Ne', 'New *name*']) outline.previewRename(preview)
    expect(view.state.doc.toString()).toContain('## New *name* ##')
    expect(undoDepth(view.state)).toBe(depth)
    outline.finishRename(null)
    expect(view.state.doc.toString()).toBe(before)
    expect(undoDepth(view.state)).toBe(depth)
  })

  it('a finished rename is one undo step', () => {
    const { view, outline } = mount(text)
    outline.startRename(1)
    outline.previewRename('Ne')
    outline.finishRename('New')
    expect(view.state.doc.toString()).toBe(text.replace('Old', 'New'))
    undo(view)
    expect(view.state.doc.toString()).toBe(text)
  })

  it('a change from elsewhere during a rename is kept, and the preview still goes back', () => {
    const { view, outline } = mount(text)
    outline.startRename(1)
    outline.previewRename('Longer title')
    // A settings write at the top, outside the history, as a shared setting would make it.
    view.dispatch({ changes: { from: 0, insert: '<!-- scrivelle 1 -->\n' }, annotations: Transaction.addToHistory.of(false) })
    outline.previewRename('Longer title 2')
    outline.finishRename(null)
    expect(view.state.doc.toString()).toBe('<!-- scrivelle 1 -->\n' + text)
  })

  it('a new state during a rename ends it without touching the new text', () => {
    const { view, outline } = mount(text)
    outline.startRename(1)
    outline.previewRename('Preview')
    view.setState(createEditorState('# Reloaded'))
    outline.previewRename('More')
    outline.finishRename('Final')
    expect(view.state.doc.toString()).toBe('# Reloaded')
  })

  it('carries a section focus along when its section moves, and ends it on null', () => withClockStopped(() => {
    const { view, outline, published } = mount(text)
    outline.focusSection(1)
    expect(focusedRange(view.state)).toEqual({ from: text.indexOf('## Old'), end: text.indexOf('## B') })
    outline.send()
    expect(published.focus.at(-1)).toEqual({ first: 1, last: 1 })
    outline.move(1, { index: 2, position: 'after' })
    const moved = view.state.doc.toString()
    expect(moved).toBe('# T\n\nintro\n\n## B\n\nbeta\n\n## Old ##\n\nalpha')
    expect(focusedRange(view.state)).toEqual({ from: moved.indexOf('## Old'), end: moved.length })
    outline.focusSection(null)
    expect(focusedRange(view.state)).toBeNull()
  }))

  it.each([
    ['a stale outline', (o: OutlineController) => o.entries.pop()],
    ['a malformed target', () => {}],
  ])('refuses a move with %s', (name, spoil) => {
    const { view, outline } = mount(text)
    spoil(outline)
    outline.move(1, name === 'a malformed target' ? { index: '2', position: 'under' } : { index: 2, position: 'after' })
    expect(view.state.doc.toString()).toBe(text)
  })
})
