import { syntaxTree } from '@codemirror/language'
import { undo } from '@codemirror/commands'
import { EditorSelection, type EditorState, type Transaction } from '@codemirror/state'
import { describe, expect, it } from 'vitest'
import { blockMove, blockMoveSpec, bumpLook, bumpMotion, slideAnnotation, type Direction } from './block-moves'
import { createEditorState } from './state'
import { parsed } from '@/app/functions/markdown/parsed.test-support'

/** The text with "|" for the caret ("‸" where it holds table pipes) after the moves, or null when the first move cannot happen. */
function moved(marked: string, ...directions: Direction[]): string | null {
  const mark = marked.includes('‸') ? '‸' : '|'
  const caret = marked.indexOf(mark)
  let state: EditorState = createEditorState(marked.replace(mark, ''))
  state = state.update({ selection: EditorSelection.cursor(caret) }).state
  for (const direction of directions) {
    state = parsed(state)
    const spec = blockMoveSpec(state, direction)
    if (!spec) return null
    state = state.update(spec).state
  }
  const head = state.selection.main.head
  return state.sliceDoc(0, head) + mark + state.sliceDoc(head)
}

describe('block moves', () => {
  it.each([
    ['a paragraph passes an empty block, then swaps', 'a\n\n\n\nb|', ['up'], 'a\n\nb|\n\n\n'],
    ['then swaps with the paragraph above', 'a\n\n\n\nb|', ['up', 'up'], 'b|\n\na\n\n\n'],
    ['a section moves above its sibling', '# T\n\n## A\n\na\n\n## B|\n\nb', ['up'], '# T\n\n## B|\n\nb\n\n## A\n\na'],
    ['a section moves above its parent heading', '# T\n\n## A|\n\na', ['up'], '## A|\n\na\n\n# T'],
    ['a section swaps with the whole next section', '# T\n\n## A|\n\na\n\n## B\n\nb', ['down'], '# T\n\n## B\n\nb\n\n## A|\n\na'],
    ['two bullet items keep one line break', '- one\n- two|', ['up'], '- two|\n- one'],
    ['a paragraph after a list item gets a blank line', 'para|\n- one', ['down'], '- one\n\npara|'],
    ['numbered items are renumbered', '1. one\n2. two|', ['up'], '1. two|\n2. one'],
    ['a nested item swaps with its sibling and both are renumbered', '- a\n  1. one\n  2. two|\n- b', ['up'], '- a\n  1. two|\n  2. one\n- b'],
    ['a nested item moves down with its own nested lines', '- a\n  - one|\n    - deep\n  - two\n- b', ['down'], '- a\n  - two\n  - one|\n    - deep\n- b'],
    ['a first nested item goes up to the end of the previous item', '- a\n  - x\n- b\n  - one|\n  - two', ['up'], '- a\n  - x\n  - one|\n- b\n  - two'],
    ['there it starts a list numbered 1, and the one left behind is renumbered', '1. a\n2. b\n   2. one|\n   3. two', ['up'], '1. a\n   1. one|\n2. b\n   1. two'],
    ['it takes the previous item\'s indent', '9. a\n10. b\n    - o|ne\n      more', ['up'], '9. a\n   - o|ne\n     more\n10. b'],
    ['across a loose list the blank lines stay between the items', '- a\n\n- b\n  - one|', ['up'], '- a\n  - one|\n\n- b'],
    ['a last nested item goes down before the next item\'s nested list', '- a\n  - x\n  - one|\n- b\n  - y', ['down'], '- a\n  - x\n- b\n  - one|\n  - y'],
    ['or after its text when it has none', '- a\n  1. x\n  2. one|\n- b', ['down'], '- a\n  1. x\n- b\n  1. one|'],
    ['a table body row swaps with the row above', 'x\n\n| a |\n| --- |\n| b |\n| c‸ |', ['up'], 'x\n\n| a |\n| --- |\n| c‸ |\n| b |'],
    ['and with the row below', '| a |\n| --- |\n| b‸ |\n| cc |', ['down'], '| a |\n| --- |\n| cc |\n| b‸ |'],
    ['and back again', '- a\n  - one|\n- b', ['down', 'up'], '- a\n  - one|\n- b'],
  ] as [string, string, Direction[], string][])('%s', (_name, text, directions, expected) => {
    expect(moved(text, ...directions)).toBe(expected)
  })

  it.each([
    ['the first paragraph up', 'a|\n\nb', 'up'],
    ['the last paragraph down', 'a\n\nb|', 'down'],
    ['a paragraph above the front matter', '---\nt: 1\n---\n\na|\n\nb', 'up'],
    ['the first nested item of the first item', '- a\n  - one|\n- b', 'up'],
    ['the last nested item of the last item', '- a\n- b\n  - one|', 'down'],
    ['an item on its parent\'s line', '- - one|\n  - two', 'down'],
  ] as [string, string, Direction][])('%s cannot move', (_name, text, direction) => {
    expect(moved(text, direction)).toBeNull()
  })

  it('moves a nested item past a sibling that lies beyond what the editor has parsed', () => {
    // A new state is parsed only over its first 3000 characters, however fast the machine.
    const before = 'Filler text for the start of the document.\n\n'.repeat(67) + 'x'.repeat(60) + '\n\n'
    let state = createEditorState(`${before}- a\n  - b\n  - c\n`)
    state = state.update({ selection: EditorSelection.cursor(before.length + 8) }).state
    expect(syntaxTree(state).length).toBeLessThan(state.doc.toString().indexOf('  - c'))
    const spec = blockMoveSpec(state, 'down')
    expect(spec && state.update(spec).state.doc.toString()).toBe(`${before}- a\n  - c\n  - b\n`)
  })

  it('is one undo step with its slide record', () => {
    let state = createEditorState('a\n\nb\n\nc')
    state = state.update({ selection: EditorSelection.cursor(6) }).state
    state = parsed(state)
    const tr = state.update(blockMoveSpec(state, 'up')!)
    expect(tr.isUserEvent('move.block')).toBe(true)
    expect(tr.annotation(slideAnnotation)).toEqual({ above: { from: 3, to: 3, newFrom: 5 }, below: { from: 5, to: 5, newFrom: 3 } })
    let after = tr.state
    undo({ state: after, dispatch: (t: Transaction) => void (after = t.state) })
    expect(after.doc.toString()).toBe('a\n\nb\n\nc')
  })

  it('a table row that cannot move bumps as a row', () => {
    let state = createEditorState('| a | b |\n| --- | --- |\n| c | d |')
    state = state.update({ selection: EditorSelection.cursor(state.doc.length - 3) }).state
    state = parsed(state)
    expect(blockMove(state, 'up')).toEqual({ move: null, bump: { from: 3, to: 3, kind: 'tableRow', level: 0, columns: 2 } })
    expect(bumpLook({ from: 3, to: 3, kind: 'tableRow', level: 0, columns: 2 }, 'up', 'a', 30)).toEqual({
      className: 'cm-bump cm-bump--up-a cm-row-bump cm-dnd-columns cm-dnd-right-1 cm-dnd-edge-1',
      style: '--bump: 3px; --bump-duration: 201ms; --dnd-row-h: 30px; --bump-scale: 1.1; --bump-scale-back: 0.9625',
    })
  })

  it('bumps headings further than list items', () => {
    expect(bumpMotion({ kind: 'heading', level: 1 })).toEqual({ distance: 7, duration: 308 })
    expect(bumpMotion({ kind: 'heading', level: 6 }).distance).toBe(4)
    expect(bumpMotion({ kind: 'listItem', level: 0 })).toEqual({ distance: 2, duration: 164 })
  })
})
