import { undo } from '@codemirror/commands'
import { EditorSelection, type EditorState, type Transaction, type TransactionSpec } from '@codemirror/state'
import { describe, expect, it } from 'vitest'
import { blockMoveSpec } from './block-moves'
import { findMatches } from './find'
import { focusedRange, sectionAt, sectionFocusEffect } from './section-focus'
import { createEditorState } from './state'
import { parsed } from '@/app/functions/markdown/parsed.test-support'

const text = '# T\n\nintro\n\n## A\n\nalpha\n\n### A1\n\ndeep\n\n## B\n\nbeta'

function focused(at = text.indexOf('## A')): EditorState {
  let state = parsed(createEditorState(text))
  state = state.update({ selection: EditorSelection.cursor(at + 3) }).state
  return state.update({ effects: sectionFocusEffect.of(sectionAt(state, at)) }).state
}

const apply = (state: EditorState, spec: TransactionSpec) => state.update(spec).state

describe('section focus', () => {
  it('covers a heading up to the next one of its level or higher', () => {
    const state = focused()
    expect(focusedRange(state)).toEqual({ from: text.indexOf('## A'), end: text.indexOf('## B') })
    expect(sectionAt(state, text.indexOf('alpha'))).toBeNull()
    expect(findMatches(state, { text: 'a', isCase: false, isWord: false }).map((m) => m.from)).toEqual(
      [...text.matchAll(/a/gi)].map((m) => m.index).filter((i) => i >= text.indexOf('## A') && i < text.indexOf('## B')),
    )
  })

  it.each([
    ['Enter at the start of the heading', (s: EditorState) => ({ changes: { from: s.doc.toString().indexOf('## A'), insert: '\n' }, userEvent: 'input' })],
    ['deleting from the heading into the text above', (s: EditorState) => ({ changes: { from: s.doc.toString().indexOf('## A') - 2, to: s.doc.toString().indexOf('## A') + 1 }, userEvent: 'delete.backward' })],
    ['typing past the section', (s: EditorState) => ({ changes: { from: s.doc.toString().indexOf('## B') + 1, insert: 'x' }, userEvent: 'input.type' })],
  ])('refuses %s', (_name, spec) => {
    const state = focused()
    expect(apply(state, spec(state)).doc.toString()).toBe(text)
  })

  it('lets typing inside the section through and follows it', () => {
    const state = apply(focused(), { changes: { from: text.indexOf('alpha'), insert: 'big ' }, userEvent: 'input.type' })
    expect(state.doc.toString()).toContain('big alpha')
    expect(focusedRange(state)).toEqual({ from: text.indexOf('## A'), end: text.indexOf('## B') + 4 })
  })

  it('clamps the selection into the section, its end off the hidden blank line before the next section', () => {
    const state = apply(focused(), { selection: EditorSelection.single(text.indexOf('intro'), text.length), userEvent: 'select' })
    const { from, to } = state.selection.main
    expect([from, to]).toEqual([text.indexOf('## A'), text.indexOf('deep') + 4])
    expect(focusedRange(state)).not.toBeNull()
    const end = apply(focused(), { selection: EditorSelection.cursor(text.length), userEvent: 'select' })
    expect(end.selection.main.head).toBe(text.indexOf('deep') + 4)
  })

  it('in the Markdown view the blank line before the next section is the last place', () => {
    let state = parsed(createEditorState(text, { view: 'markdown' }))
    state = apply(state, { effects: sectionFocusEffect.of(sectionAt(state, text.indexOf('## A'))) })
    expect(apply(state, { selection: EditorSelection.cursor(text.length), userEvent: 'select' }).selection.main.head).toBe(text.indexOf('## B') - 1)
  })

  it('refuses moving the focused section and ends the focus on an undo outside it', () => {
    let state = parsed(createEditorState(text))
    state = apply(state, { changes: { from: text.indexOf('intro'), insert: 'x' }, userEvent: 'input.type' })
    state = apply(state, { selection: EditorSelection.cursor(text.indexOf('## A') + 4) })
    state = apply(state, { effects: sectionFocusEffect.of(sectionAt(state, text.indexOf('## A') + 1)) })
    state = parsed(state)
    expect(apply(state, blockMoveSpec(state, 'up')!).doc.toString()).toBe(text.replace('intro', 'xintro'))
    let after = state
    undo({ state, dispatch: (tr: Transaction) => void (after = tr.state) })
    expect(after.doc.toString()).toBe(text)
    expect(focusedRange(after)).toBeNull()
  })
})
