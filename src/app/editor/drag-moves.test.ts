import { undo } from '@codemirror/commands'
import { EditorSelection, type EditorState } from '@codemirror/state'
import { describe, expect, it } from 'vitest'
import { blockMoveSpec, type Direction } from './block-moves'
import { dragSourceAt, dropTargets, dropTransaction } from './drag-moves'
import { createEditorState } from './state'
import { parsed } from '@/app/functions/markdown/parsed.test-support'

function stateOf(text: string): EditorState {
  return parsed(createEditorState(text))
}

/** The text after `times` keyboard moves from the caret at `at`. */
function keyboard(text: string, at: number, direction: Direction, times: number): string {
  let state = stateOf(text).update({ selection: EditorSelection.cursor(at) }).state
  for (let i = 0; i < times; i++) state = state.update(blockMoveSpec(state, direction)!).state
  return state.doc.toString()
}

function drop(text: string, at: number, slot: number): string | null {
  const state = stateOf(text)
  const source = dragSourceAt(state, at)!
  const spec = dropTransaction(state, source, slot)
  return spec ? state.update(spec).state.doc.toString() : null
}

const paragraphs = 'one\n\ntwo\n\nthree\n\nfour\n\nfive'
const sections = '# T\n\n## A\n\nalpha\n\n## B\n\nbeta\n\n### B1\n\ndeep\n\n## C'
const nested = '- a\n  - a1\n  - a2\n- b\n  - b1'
const table = '| h | i |\n|---|---|\n| 1 | 2 |\n| 3 | 4 |\n| 5 | 6 |'

describe('dropTransaction', () => {
  it.each<[string, string, number, number, Direction]>([
    ['the third of five paragraphs two slots up', paragraphs, paragraphs.indexOf('three'), -2, 'up'],
    ['a paragraph past an empty block', 'a\n\n\n\n\nb\n\nc', 6, -1, 'up'],
    ['a section below the next section of its rank', sections, sections.indexOf('## A'), 1, 'down'],
    ['a nested item past its sibling', nested, nested.indexOf('a2'), -1, 'up'],
    ['a nested item into the neighbouring item', nested, nested.indexOf('b1'), -1, 'up'],
    ['a table row down', table, table.indexOf('1 |'), 2, 'down'],
  ])('drops %s exactly where the keyboard moves put it', (_name, text, at, slot, direction) => {
    const state = stateOf(text)
    const source = dragSourceAt(state, at)!
    const caret = source.selection.main.head
    expect(drop(text, at, slot)).toBe(keyboard(text, caret, direction, Math.abs(slot)))
  })

  it('is one undo step with the user event "move.drop"', () => {
    const state = stateOf(paragraphs)
    const tr = state.update(dropTransaction(state, dragSourceAt(state, paragraphs.indexOf('three'))!, -2)!)
    expect(tr.isUserEvent('move.drop')).toBe(true)
    let undone = tr.state
    undo({ state: tr.state, dispatch: (next) => void (undone = next.state) })
    expect(undone.doc.toString()).toBe(paragraphs)
  })

  it.each([
    ['slot 0', 0],
    ['beyond the last target', -3],
  ])('drops nothing for %s', (_name, slot) => {
    expect(drop(paragraphs, paragraphs.indexOf('three'), slot)).toBeNull()
  })
})

describe('dragSourceAt and dropTargets', () => {
  it('a heading stands for its section; front matter is no source', () => {
    const state = stateOf('---\ntitle: x\n---\n\n' + sections)
    expect(dragSourceAt(state, 1)).toBeNull()
    const source = dragSourceAt(state, state.doc.toString().indexOf('## B'))!
    expect([source.from, source.to]).toEqual([11, 17])
  })

  it('drags the sibling items a selection covers, keeping the selection', () => {
    const text = '- a\n  - a1\n  - a2\n  - a3\n- b'
    const state = stateOf(text).update({ selection: EditorSelection.range(text.indexOf('a1'), text.indexOf('a2') + 1) }).state
    const source = dragSourceAt(state, text.indexOf('a2'))!
    expect([source.from, source.to, source.selection.main.from]).toEqual([2, 3, text.indexOf('a1')])
  })

  it('finds the places between paragraphs, the empty blocks included', () => {
    const text = 'a\n\n\n\nb\n\nc\n\nd'
    const state = stateOf(text)
    const targets = dropTargets(state, dragSourceAt(state, text.indexOf('c'))!)
    expect(targets.up.map((t) => `${t.cut.edge} ${t.cut.line} ${t.shift.from}-${t.shift.to}`)).toEqual(['top 5 5-6', 'top 3 3-6', 'top 1 1-6'])
    expect(targets.down.map((t) => `${t.cut.edge} ${t.cut.line} ${t.shift.from}-${t.shift.to}`)).toEqual(['bottom 9 8-9'])
  })

  it('offers a section only the places of its rank', () => {
    const state = stateOf(sections)
    const targets = dropTargets(state, dragSourceAt(state, sections.indexOf('## A'))!)
    expect(targets.up.map((t) => t.cut.line)).toEqual([1])
    expect(targets.down.map((t) => t.cut.line)).toEqual([13, 15])
  })
})
