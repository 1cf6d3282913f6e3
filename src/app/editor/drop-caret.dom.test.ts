// @vitest-environment jsdom
import { EditorView } from '@codemirror/view'
import { afterEach, describe, expect, it } from 'vitest'
import { dropCaretOf, dropPlaceAt, insertAtPlace, showDropCaret, type DropPlace } from './drop-caret'
import { createEditorState } from './state'
import { editorComponentExtensions } from './slots'
import { parsed } from '@/app/functions/markdown/parsed.test-support'

let view: EditorView | null = null
afterEach(() => view?.destroy())

function mount(text: string): EditorView {
  const state = parsed(createEditorState(text, { view: 'markdown', extensions: editorComponentExtensions() }))
  view = new EditorView({ state, parent: document.body })
  return view
}

/** The place at the "^" of a text, written as kind@offset into the text without the mark. */
function placeAt(marked: string): string {
  const at = marked.indexOf('^')
  const editor = mount(marked.replace('^', ''))
  const place = dropPlaceAt(editor, at)
  return `${place.kind}@${place.pos}`
}

describe('dropPlaceAt', () => {
  it.each([
    ['inside a paragraph', 'one tw^o', 'inline@6'],
    ['on a blank line', 'a\n\n^\n\nb', 'line@3'],
    ['at the first character of a code block', 'a\n\n^```\ncode\n```', 'before@3'],
    ['inside a code block', 'a\n\n```\nco^de\n```', 'after@15'],
    ['before a block picture with a settings comment: above the comment', 'a\n\n<!-- align:left -->\n^![p](p.png)', 'before@3'],
    ['on a blank line inside a fenced code block', 'a\n\n```\none\n^\ntwo\n```\n\nb', 'after@19'],
    ['on a blank line inside an indented code block', 'a\n\n    one\n^\n    two\n\nb', 'after@19'],
    ['on a blank line inside a comment block', 'a\n\n<!--\nx\n^\ny\n-->', 'after@16'],
    ['on a blank line inside an HTML block', 'a\n\n<pre>\nx\n^\ny\n</pre>', 'after@20'],
    ['in a table cell', '| a | b |\n|---|---|\n| c^d | e |', 'inline@23'],
    ['on a table delimiter row', '| a | b |\n|-^--|---|\n| c | d |', 'after@29'],
  ])('%s', (_name, marked, expected) => {
    expect(placeAt(marked)).toBe(expected)
  })

  it('is hidden by any edit', () => {
    const editor = mount('one two')
    showDropCaret(editor, { kind: 'inline', pos: 3 })
    expect(dropCaretOf(editor.state)).toEqual({ kind: 'inline', pos: 3 })
    editor.dispatch({ changes: { from: 0, insert: 'x' } })
    expect(dropCaretOf(editor.state)).toBeNull()
  })
})

describe('insertAtPlace', () => {
  const put = (text: string, place: DropPlace, range?: { from: number; to: number }) => {
    const state = createEditorState(text)
    const change = insertAtPlace(state, place, 'INLINE', 'BLOCK', range)
    const next = state.update({ changes: change }).state.doc.toString()
    return `${next}|${next.slice(change.end)}`
  }

  it.each<[string, string, DropPlace, string, { from: number; to: number }?]>([
    ['inline over a range', 'one two', { kind: 'inline', pos: 4 }, 'one INLINE|', { from: 4, to: 7 }],
    ['a blank line between two paragraphs: its own paragraph', 'a\n\nb', { kind: 'line', pos: 2 }, 'a\n\nBLOCK\n\nb|\n\nb'],
    ['a blank line among blank lines', 'a\n\n\n\nb', { kind: 'line', pos: 3 }, 'a\n\nBLOCK\n\nb|\n\nb'],
    ['before a block', 'a\n\nb', { kind: 'before', pos: 3 }, 'a\n\nBLOCK\n\nb|\n\nb'],
    ['after a block', 'a\n\nb', { kind: 'after', pos: 1 }, 'a\n\nBLOCK\n\nb|\n\nb'],
  ])('%s', (_name, text, place, expected, range) => {
    expect(put(text, place, range)).toBe(expected)
  })
})
