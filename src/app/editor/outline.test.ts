import { undo } from '@codemirror/commands'
import { EditorSelection, type EditorState } from '@codemirror/state'
import { describe, expect, it } from 'vitest'
import { blockMoveSpec } from './block-moves'
import { levelChange, outlineEntries, renameChange, sectionDropLevel, sectionMoveSpec, type DropTarget } from './outline'
import { createEditorState } from './state'
import { parsed } from '@/app/functions/markdown/parsed.test-support'

function stateOf(text: string): EditorState {
  return parsed(createEditorState(text))
}

const entriesOf = (text: string) => outlineEntries(stateOf(text), true).map(({ id, level }) => `${level} ${id}`)

describe('outline entries', () => {
  it.each([
    ['repeated titles count their occurrences', '# Intro\n\n## Intro\n\ntext\n\nIntro\n=====', ['1 Intro', '2 Intro 2', '1 Intro 3']],
    ['headings in quotes and lists, and bare marks, are left out', '> # Quoted\n\n- # Listed\n\n##\n\n### Kept', ['3 Kept']],
    ['marks, links and escapes leave the title', '## **Bold** `code` [link](http://a.b "t")\n\n# a \\* b ###', ['2 Bold code link', '1 a * b']],
    ['white space is collapsed and setext lines joined', 'Two\nlines\n---\n\n#   spaced    out  ', ['2 Two lines', '1 spaced out']],
  ])('%s', (_name, text, expected) => {
    expect(entriesOf(text)).toEqual(expected)
  })

  it('starts each entry at its heading line, after a block settings comment', () => {
    const text = 'para\n\n<!-- heading: x=1 -->\n## A'
    expect(outlineEntries(stateOf(text), true)[0].from).toBe(text.indexOf('## A'))
  })
})

describe('outline entries after edits', () => {
  const text = Array.from({ length: 200 }, (_, index) => `${index % 10 ? '' : '  '}## Part ${index}\n\nText of part ${index}.\n\n- item\n`).join('\n')
  const at = (needle: string) => text.indexOf(needle)

  // Each edit keeps most of the old tree, so the entries come partly from what the last outline read.
  it.each([
    ['typing into a title', at('Part 150') + 4, at('Part 150') + 4, 'ed'],
    ['typing into a paragraph', at('Text of part 20'), at('Text of part 20'), 'x'],
    ['adding a heading', at('- item'), at('- item'), '# New\n\n'],
    ['removing a heading mark', at('## Part 7\n'), at('## Part 7\n') + 3, ''],
    ['opening a code block that runs to the end', at('## Part 190'), at('## Part 190'), '```\n'],
    ['indenting a heading', at('## Part 41'), at('## Part 41'), '  '],
    ['typing before an indented heading', at('  ## Part 60') - 2, at('  ## Part 60') - 2, 'x'],
    ['a title repeated later', at('## Part 199') + 3, at('## Part 199') + 11, 'Part 3'],
  ])('%s gives the entries of a fresh parse', (_name, from, to, insert) => {
    let state = stateOf(text)
    outlineEntries(state, true)
    state = parsed(state.update({ changes: { from, to, insert } }).state)
    expect(outlineEntries(state, true)).toEqual(outlineEntries(stateOf(state.doc.toString()), true))
  })
})

const drops = '# T\n\n## A\n\n### A1\n\n#### A2\n\n##### A3\n\n## B\n\n### B1\n\n## C'

describe('sectionDropLevel', () => {
  const entries = outlineEntries(stateOf(drops), true)
  it.each<[string, number, DropTarget, number | null]>([
    ['before a sibling takes its level', 6, { index: 1, position: 'before' }, 2],
    ['onto a heading with a child takes the child level', 7, { index: 5, position: 'onto' }, 3],
    ['onto a heading without children goes one deeper', 7, { index: 6, position: 'onto' }, 4],
    ['into its own section is refused', 1, { index: 3, position: 'after' }, null],
    ['past level 6 is refused (5 + 4 - 2 = 7)', 1, { index: 6, position: 'onto' }, null],
    ['an index that is gone is refused', 9, { index: 0, position: 'before' }, null],
  ])('%s', (_name, index, target, level) => {
    expect(sectionDropLevel(entries, index, target)).toBe(level)
  })
})

describe('sectionMoveSpec', () => {
  const text = '# T\n\nintro\n\n## A\n\nalpha\n\n## B\n\nbeta\n\n## C\n\ngamma'
  const move = (source: string, index: number, target: DropTarget) => {
    const state = stateOf(source)
    const spec = sectionMoveSpec(state, outlineEntries(state, true), index, target)
    return spec ? state.update(spec).state.doc.toString() : null
  }

  it.each<[string, number, DropTarget, string | null]>([
    ['after the next section', 1, { index: 2, position: 'after' }, '# T\n\nintro\n\n## B\n\nbeta\n\n## A\n\nalpha\n\n## C\n\ngamma'],
    ['before an earlier section', 3, { index: 1, position: 'before' }, '# T\n\nintro\n\n## C\n\ngamma\n\n## A\n\nalpha\n\n## B\n\nbeta'],
    ['onto a sibling, as its first child after its own text', 3, { index: 1, position: 'onto' }, '# T\n\nintro\n\n## A\n\nalpha\n\n### C\n\ngamma\n\n## B\n\nbeta'],
    ['after itself at the same level: nothing', 1, { index: 0, position: 'onto' }, null],
    ['after the heading above it, one level deeper: re-levelled in place', 2, { index: 1, position: 'onto' }, '# T\n\nintro\n\n## A\n\nalpha\n\n### B\n\nbeta\n\n## C\n\ngamma'],
  ])('moves a section %s', (_name, index, target, expected) => {
    expect(move(text, index, target)).toBe(expected)
  })

  it('gives the same text as the keyboard move of the section', () => {
    const state = stateOf(text)
    const keyboard = blockMoveSpec(state.update({ selection: EditorSelection.cursor(text.indexOf('## B') + 3) }).state, 'up')!
    expect(move(text, 2, { index: 1, position: 'before' })).toBe(state.update(keyboard).state.doc.toString())
  })

  it('is one undo step', () => {
    const state = stateOf(text)
    const moved = state.update(sectionMoveSpec(state, outlineEntries(state, true), 1, { index: 2, position: 'after' })!).state
    let undone = moved
    undo({ state: moved, dispatch: (tr) => void (undone = tr.state) })
    expect(undone.doc.toString()).toBe(text)
  })
})

describe('renameChange and levelChange', () => {
  const change = (text: string, next: string) => {
    const state = stateOf(text)
    const spec = renameChange(state, outlineEntries(state, true)[0], next)
    return spec ? state.update({ changes: spec }).state.doc.toString() : null
  }

  it.each([
    ['keeps both runs of an ATX heading with closing marks', '## Old *one* ##\n\ntext', 'New', '## New ##\n\ntext'],
    ['joins a setext heading into one line', 'Old\ntwo\n===\n\ntext', 'New', 'New\n===\n\ntext'],
    ['changes nothing for the same title', '# Same', 'Same', null],
  ])('%s', (_name, text, next, expected) => {
    expect(change(text, next)).toBe(expected)
  })

  it.each([
    ['changes only that heading, not its subsections', '## A\n\n### A1', 0, 4, '#### A\n\n### A1'],
    ['turns a setext heading into an ATX heading', 'Two\nlines\n---\n\ntext', 0, 3, '### Two lines\n\ntext'],
    ['clamps the level to 6', '# A', 0, 9, '###### A'],
    ['changes nothing at the same level', '## A', 0, 2, null],
  ])('setLevel %s', (_name, text, index, level, expected) => {
    const state = stateOf(text)
    const spec = levelChange(state, outlineEntries(state, true)[index], level)
    expect(spec ? state.update({ changes: spec }).state.doc.toString() : null).toBe(expected)
  })
})
