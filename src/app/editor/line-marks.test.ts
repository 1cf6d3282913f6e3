import { EditorSelection, EditorState, Transaction, type TransactionSpec } from '@codemirror/state'
import type { EditorView } from '@codemirror/view'
import { describe, expect, it } from 'vitest'
import { previousVisibleEnd, selectLeft, stepLeft } from './line-marks'
import { createEditorState } from './state'
import { parsed } from '@/app/functions/markdown/parsed.test-support'

/** The text with "‸" for the head and "^" for the anchor of a selection (a caret without "^"). */
function parse(marked: string): { text: string; anchor: number; head: number } {
  const head = marked.replace('^', '').indexOf('‸')
  const anchorAt = marked.replace('‸', '').indexOf('^')
  return { text: marked.replace('‸', '').replace('^', ''), head, anchor: anchorAt < 0 ? head : anchorAt }
}

function show(state: EditorState): string {
  const { anchor, head } = state.selection.main
  const text = state.doc.toString()
  if (anchor === head) return text.slice(0, head) + '‸' + text.slice(head)
  const marks = [
    [anchor, '^'],
    [head, '‸'],
  ].sort((a, b) => (b[0] as number) - (a[0] as number)) as [number, string][]
  let out = text
  for (const [pos, mark] of marks) out = out.slice(0, pos) + mark + out.slice(pos)
  return out
}

function plain(text: string): EditorState {
  return parsed(createEditorState(text))
}

/** The state after setting the marked selection with `userEvent`. */
function selected(marked: string, userEvent = 'select'): EditorState {
  const { text, anchor, head } = parse(marked)
  return plain(text).update({ selection: EditorSelection.range(anchor, head), userEvent }).state
}

/** A stand-in view whose state follows its dispatches. */
function viewOf(marked: string): EditorView {
  const { text, anchor, head } = parse(marked)
  let state = plain(text)
  state = state.update({ selection: EditorSelection.range(anchor, head), userEvent: 'select.lineMark' }).state
  const view = {
    state,
    dispatch: (spec: Transaction | TransactionSpec) => void (view.state = spec instanceof Transaction ? spec.state : view.state.update(spec).state),
  }
  return view as unknown as EditorView
}

describe('carets and selections around line marks', () => {
  it.each([
    ['a caret in hidden heading marks goes after them', '#‸ Heading', '# ‸Heading'],
    ['and after a task box', '- [‸x] done', '- [x] ‸done'],
    ['and after nested quote marks', '> ‸> deep', '> > ‸deep'],
    ['a shown number keeps a caret and a selection in it', '1‸0. ten', '1‸0. ten'],
    ['quote marks before a number are hidden', '‸> 1. a', '> ‸1. a'],
    ['a selection of a shown number stays', '^1‸0. ten', '^1‸0. ten'],
    ['a continuation indent', '- item\n ‸ more', '- item\n  ‸more'],
    ['a line of "#" only keeps the caret anywhere', '#‸#', '#‸#'],
    ['a marked line inside code keeps it', '```\n‸# no heading\n```', '```\n‸# no heading\n```'],
    ['an HTML block keeps it', '<div>\n‸- a\n</div>', '<div>\n‸- a\n</div>'],
    ['a range ending inside the marks collapses to the text start', '^#‸# Heading', '## ‸Heading'],
    ['a range from the text start back into the marks collapses', '#‸# ^Heading', '## ‸Heading'],
    ['a range from inside the text keeps its anchor, its head after the marks', '#‸# Hea^ding', '## ‸Hea^ding'],
    ['a range from the line above may end in the marks', 'a^bove\n#‸# Heading', 'a^bove\n#‸# Heading'],
  ])('%s', (_name, marked, expected) => {
    expect(show(selected(marked))).toBe(expected)
  })

  it('a list-mark selection passes unchanged', () => {
    expect(show(selected('‸- ^item', 'select.lineMark'))).toBe('‸- ^item')
  })

  it('a caret moved into the marks by an edit goes to their end', () => {
    const state = selected('ab‸\n## Heading')
    const next = state.update({ changes: { from: 0, to: 3 }, selection: EditorSelection.cursor(1), userEvent: 'delete.backward' }).state
    expect(show(next)).toBe('## ‸Heading')
  })
})

describe('deleting beside hidden marks', () => {
  it.each([
    ['the escaped character takes its backslash', 'a \\*b', { from: 3, to: 4 }, 'delete.backward', 'a b'],
    ['forward too', 'a \\*b', { from: 3, to: 4 }, 'delete.forward', 'a b'],
    ['a backslash deleted by typing stays', 'a \\*b', { from: 3, to: 4, insert: 'x' }, 'input.type', 'a \\xb'],
    ['a deletion past the escape keeps what was before it', 'a \\*b', { from: 4, to: 5 }, 'delete.forward', 'a \\*'],
  ])('%s', (_name, text, changes, userEvent, expected) => {
    expect(plain(text).update({ changes, userEvent }).state.doc.toString()).toBe(expected)
  })

  it.each([
    ['deleting joins a heading and a list item without the list mark', '# He^ad\n‸- item', { from: 4, to: 7 }, 'delete.backward', '# Heitem'],
    ['typing over the same selection', '# He^ad\n‸- item', { from: 4, to: 7, insert: 'x' }, 'input.type', '# Hexitem'],
    ['quote marks go too', '> a^b\n‸> c', { from: 3, to: 6 }, 'delete.backward', '> ac'],
    ['a selection from before the first text keeps the lower marks', '^# Head\n‸- item', { from: 0, to: 7 }, 'delete.backward', '- item'],
    ['a selection ending after the marks keeps the rest', '# He^ad\n- ‸item', { from: 4, to: 9 }, 'delete.backward', '# Heitem'],
    ['composition keeps them', '# He^ad\n‸- item', { from: 4, to: 7, insert: 'x' }, 'input.type.compose', '# Hex- item'],
  ])('%s', (_name, marked, changes, userEvent, expected) => {
    const state = selected(marked, 'select.lineMark')
    expect(state.update({ changes, userEvent }).state.doc.toString()).toBe(expected)
  })
})

describe('previousVisibleEnd', () => {
  it.each([
    ['over blank lines to the text above', 'a\n\n# H', 3, 1],
    ['stops at an empty paragraph', 'a\n\n\n\n# H', 5, 3],
    ['over a block settings line', 'a\n\n<!-- text: { align: center } -->\nb', 4, 1],
    ['past a closing code fence', '```\nx\n```\n- item', 4, 2],
    ['past a delimiter row', '| a |\n| - |\n\n# H', 4, 1],
    ['past a setext underline', 'T\n==\n- i', 3, 1],
    ['never past line 1', '\n\n# H', 3, 1],
  ])('%s', (_name, text, line, expectedLine) => {
    const state = plain(text)
    expect(previousVisibleEnd(state, line)).toBe(state.doc.line(expectedLine).to)
  })
})

describe('stepping left over line marks', () => {
  it.each([
    ['from a heading text start to the text above', 'a\n\n## ‸H', 'a‸\n\n## H'],
    ['from a task text start', 'a\n- [ ] ‸t', 'a‸\n- [ ] t'],
    ['from a continuation line', '- a\n  ‸b', '- a‸\n  b'],
    ['inside the text the key does its usual work', '## H‸i', '## H‸i'],
    ['on line 1 too', '## ‸H', '## ‸H'],
  ])('%s', (_name, marked, expected) => {
    const view = viewOf(marked)
    stepLeft(view)
    expect(show(view.state)).toBe(expected)
  })

  it.each([
    ['Shift+ArrowLeft takes in a list mark first', 'para\n\n- ^‸item', 1, 'para\n\n‸- ^item'],
    ['then goes on to the text above', 'para\n\n- ^‸item', 2, 'para‸\n\n- ^item'],
    ['a heading goes on to the text above at once', 'para\n\n## ^‸H', 1, 'para‸\n\n## ^H'],
    ['into code the anchor goes to the line start', '```\ncode\n```\n# ^‸H', 1, '```\ncode‸\n```\n^# H'],
    ['into a table a heading reaches the last cell text', '| a | b |\n| - | - |\n| c | d |\n\n# ^‸H', 1, '| a | b |\n| - | - |\n| c | d‸ |\n\n^# H'],
    ['into a table a list line reaches the table start', '| a | b |\n| - | - |\n| c | d |\n\n- ^‸x', 2, '‸| a | b |\n| - | - |\n| c | d |\n\n^- x'],
    ['on line 1 the key is used up at the marks', '## ^‸H', 1, '## ‸H'],
  ])('%s', (_name, marked, presses, expected) => {
    const view = viewOf(marked)
    for (let i = 0; i < presses; i++) selectLeft(view)
    expect(show(view.state)).toBe(expected)
  })
})
