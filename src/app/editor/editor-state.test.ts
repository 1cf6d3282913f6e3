import { syntaxTree } from '@codemirror/language'
import { undo, undoDepth } from '@codemirror/commands'
import { EditorState, type Transaction, type TransactionSpec } from '@codemirror/state'
import { describe, expect, it } from 'vitest'
import { styledText } from '@/app/stores/editor'
import { collapsedLines, collapsedRanges } from './collapsed-comments'
import { previewingSwitch } from './previewing'
import { clampScroll, inOutQuint, nextAnchor, outQuint, scrollAnchorEffect, scrollAnchorField } from './scrolling'
import { createEditorState } from './state'
import { fileTextOf } from './text-conventions'
import { renameVariable } from './variables-editing'
import { anchorSkipPattern } from './view-switch'
import { parsed } from '@/app/functions/markdown/parsed.test-support'

/** A stand-in for an editor view over a state. */
function viewOf(state: EditorState) {
  const view = {
    state: parsed(state),
    dispatch(spec: TransactionSpec) {
      view.state = parsed(view.state.update(spec).state)
    },
  }
  return view
}

function undone(state: EditorState): EditorState {
  let next = state
  undo({ state, dispatch: (tr: Transaction) => void (next = tr.state) })
  return next
}

/** Deletes the text between the first and the last "|" of `marked` in a view of the given mode. */
function deleteMarked(marked: string, view: 'text' | 'markdown', userEvent = 'delete.backward', isCommentsShown = false): string {
  const from = marked.indexOf('|')
  const to = marked.lastIndexOf('|') - 1
  const state = parsed(createEditorState(marked.replace(/\|/g, ''), { view, isCommentsShown }))
  return state.update({ changes: { from, to }, userEvent }).state.doc.toString()
}

describe('keeping hidden comments when the text around them is deleted', () => {
  const text = 'First para|graph.\n\n<!-- a note -->\n\nSecond para|graph.\n\nThird.'
  it.each([
    ['the text view', 'text' as const, 'delete.backward', false, 'First paragraph.\n\n<!-- a note -->\n\nThird.'],
    ['the Markdown view with comments hidden', 'markdown' as const, 'delete.backward', false, 'First paragraph.\n\n<!-- a note -->\n\nThird.'],
    ['the Markdown view with comments shown', 'markdown' as const, 'delete.backward', true, 'First paragraph.\n\nThird.'],
    ['an undo', 'text' as const, 'undo', false, 'First paragraph.\n\nThird.'],
    ['a block move', 'text' as const, 'move.block', false, 'First paragraph.\n\nThird.'],
  ])('in %s', (_name, view, event, isShown, expected) => {
    expect(deleteMarked(text, view, event, isShown)).toBe(expected)
  })

  it('keeps every swallowed comment, in order, after the block where the deletion ended', () => {
    const marked = 'A|a\n\n<!-- one -->\n\nB\n\n<!-- two -->\n\nC|c\nstill c\n\nD'
    expect(deleteMarked(marked, 'text')).toBe('Ac\nstill c\n\n<!-- one -->\n\n<!-- two -->\n\nD')
  })

  it('keeps a comment that lies beyond what the editor has parsed', () => {
    // A new state is parsed only over its first 3000 characters, however fast the machine.
    const filler = 'A paragraph of filler text in front.\n\n'.repeat(100)
    const text = `Start.\n\n${filler}<!-- a far note -->\n\nEnd.`
    const state = createEditorState(text)
    expect(syntaxTree(state).length).toBeLessThan(text.indexOf('<!--'))
    const after = state.update({ changes: { from: 2, to: text.length - 2 }, userEvent: 'delete.backward' }).state
    expect(after.doc.toString()).toBe('Std.\n\n<!-- a far note -->')
  })

  it('leaves the document settings comment and block settings lines to their own rules', () => {
    const marked = 'A|a\n\n<!-- align:center -->\nB\n\nC|c'
    expect(deleteMarked(marked, 'text')).toBe('Ac')
  })
})

describe('collapsing comments in the Markdown view', () => {
  const collapsed = (text: string, isShown = false) => {
    const state = parsed(createEditorState(text, { view: 'markdown', isCommentsShown: isShown }))
    const { blocks } = collapsedRanges(state, [{ from: 0, to: state.doc.length }])
    return [...collapsedLines(state, blocks)].sort((a, b) => a - b)
  }
  it.each([
    ['a comment at the top and the blank line after it', '<!-- note -->\n\nText', [1, 2]],
    ['a comment between blank lines takes one of them', 'A\n\n<!-- note\nmore -->\n\nB', [3, 4, 5]],
    ['a comment right below text keeps the blank line after it', 'A\n<!-- note -->\n\nB', [2]],
    ['a comment at the end takes the blank line before it', 'A\n\n<!-- note -->', [2, 3]],
    ['the settings comment', '<!-- scrivelle v1\ntext: { }\n-->\n\nA', [1, 2, 3, 4]],
    ['nothing while comments are shown', '<!-- note -->\n\nText', []],
  ])('%s', (name, text, lines) => {
    expect(collapsed(text, name.startsWith('nothing'))).toEqual(lines)
  })

  it('hides an inline comment without collapsing its line', () => {
    const state = parsed(createEditorState('Text <!-- aside --> more', { view: 'markdown' }))
    expect(collapsedRanges(state, [{ from: 0, to: state.doc.length }])).toEqual({ blocks: [], inline: [[5, 19]] })
  })
})

describe('the styled file text', () => {
  const style = '<!-- scrivelle v1\ntext: { size: 12 }\n-->'
  it.each([
    ['an LF file', 'Hello\nworld\n', `${style}\n\nHello\nworld\n`],
    ['a CR LF file keeps CR LF', 'Hello\r\nworld\r\n', `${style}\n\nHello\nworld\n`.replace(/\n/g, '\r\n')],
    ['a marked CR LF file keeps its mark', '\uFEFFHello\r\n', `\uFEFF${style}\n\nHello\n`.replace(/\n/g, '\r\n')],
    ['an empty file stays empty', '', ''],
  ])('%s', (_name, text, expected) => {
    const state = createEditorState(text)
    expect(styledText(state, style)).toBe(expected)
    expect(fileTextOf(state)).toBe(text)
  })

  it('is the file text unchanged without a style line', () => {
    expect(styledText(createEditorState('A\r\nB'), null)).toBe('A\r\nB')
  })
})

describe('previewing', () => {
  it('leaves no undo step for a previewed change', () => {
    const view = viewOf(createEditorState('Text'))
    view.dispatch({ changes: { from: 0, insert: 'My ' }, userEvent: 'input.type' })
    previewingSwitch.isOn = true
    try {
      view.dispatch({ changes: { from: 0, insert: '<!-- preview -->\n' } })
    } finally {
      previewingSwitch.isOn = false
    }
    expect(undoDepth(view.state)).toBe(1)
    expect(undone(view.state).doc.toString()).toBe('<!-- preview -->\nText')
  })
})

describe('scrolling', () => {
  it.each([
    [0, 0, 0],
    [0.25, 16 * 0.25 ** 5, 1 - 0.75 ** 5],
    [0.5, 0.5, 1 - 0.5 ** 5],
    [1, 1, 1],
  ])('eases at %d', (t, inOut, out) => {
    expect(inOutQuint(t)).toBeCloseTo(inOut, 10)
    expect(outQuint(t)).toBeCloseTo(out, 10)
  })

  it('is continuous where the in-out easing changes halves', () => {
    expect(inOutQuint(0.4999999)).toBeCloseTo(inOutQuint(0.5), 5)
  })

  it.each([
    [-10, 0],
    [120.4, 120],
    [120.6, 121],
    [5000, 900],
  ])('clamps %d to %d', (y, expected) => {
    expect(clampScroll({ scrollHeight: 1500, clientHeight: 600 }, y)).toBe(expected)
  })

  it('clamps to 0 when the content is shorter than the scroller', () => {
    expect(clampScroll({ scrollHeight: 300, clientHeight: 600 }, 50)).toBe(0)
  })

  it('keeps an anchor through format changes and changes without a user event, and drops it for the user', () => {
    let state = EditorState.create({ doc: 'abc\ndef', extensions: scrollAnchorField })
    const anchor = { pos: 4, margin: 10, left: 0, isWaiting: false }
    state = state.update({ effects: scrollAnchorEffect.of(anchor) }).state
    state = state.update({ changes: { from: 0, insert: 'xx' }, userEvent: 'format.document' }).state
    expect(state.field(scrollAnchorField)).toEqual({ ...anchor, pos: 6 })
    state = state.update({ changes: { from: 0, insert: 'y' } }).state
    expect(state.field(scrollAnchorField)?.pos).toBe(7)
    state = state.update({ selection: { anchor: 1 }, userEvent: 'select.pointer' }).state
    expect(state.field(scrollAnchorField)).toBeNull()
  })

  it('clears an anchor with a null effect, even inside a user event', () => {
    const start = EditorState.create({ doc: 'abc' })
    const tr = start.update({ effects: scrollAnchorEffect.of(null), userEvent: 'input.type' })
    expect(nextAnchor({ pos: 1, margin: 0, left: 0, isWaiting: false }, tr)).toBeNull()
  })
})

describe('renaming a variable', () => {
  it('renames the entry and its references outside code', () => {
    const view = viewOf(createEditorState('---\na: 1\n---\n{{a}} and {{ a }} but `{{a}}`\n\n```\n{{a}}\n```\n\n    {{a}}\n\n{{ab}}'))
    expect(renameVariable(view, 'a', 'b')).toBe(true)
    expect(view.state.doc.toString()).toBe('---\nb: 1\n---\n{{b}} and {{b}} but `{{a}}`\n\n```\n{{a}}\n```\n\n    {{a}}\n\n{{ab}}')
    expect(undoDepth(view.state)).toBe(1)
  })

  it('leaves references in code alone far down a document the editor has not parsed that far', () => {
    const filler = 'A paragraph with *some* marks and {{a}} in it.\n\n'.repeat(300)
    const text = `---\na: 1\n---\n${filler}\`\`\`\n{{a}}\n\`\`\`\n`
    const state = createEditorState(text)
    expect(syntaxTree(state).length).toBeLessThan(state.doc.length)
    const view = { state, dispatch: (spec: TransactionSpec) => void (view.state = view.state.update(spec).state) }
    expect(renameVariable(view, 'a', 'b')).toBe(true)
    expect(view.state.doc.toString().endsWith('```\n{{a}}\n```\n')).toBe(true)
    expect(view.state.doc.toString().split('{{b}}').length - 1).toBe(300)
  })

  it.each([
    ['the new name exists', '---\na: 1\nb: 2\n---\n{{a}}'],
    ['the old name is missing', '---\nc: 1\n---\n{{a}}'],
  ])('answers false and changes nothing when %s', (_name, text) => {
    const view = viewOf(createEditorState(text))
    expect(renameVariable(view, 'a', 'b')).toBe(false)
    expect(view.state.doc.toString()).toBe(text)
  })
})

describe('lines that never anchor the top line in a view switch', () => {
  it.each([
    ['', true],
    ['   ', true],
    ['> > ', true],
    ['```js', true],
    ['  ~~~', true],
    ['> <!-- note', true],
    ['|:---|---:|', true],
    ['- - -', true],
    ['===', true],
    ['Text', false],
    ['> quoted text', false],
    ['| a | b |', false],
    ['# Heading', false],
  ])('%j → %s', (line, isSkipped) => {
    expect(anchorSkipPattern.test(line)).toBe(isSkipped)
  })
})
