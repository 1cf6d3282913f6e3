/**
 * The text view's keys beside hidden marks: Backspace and Delete reach the character beyond
 * them, the arrows step over them, Enter closes and reopens the formats open at the caret,
 * and a caret set by a click or a motion lands off marks at line ends and line starts.
 */
import { syntaxTree } from '@codemirror/language'
import { EditorSelection, EditorState, type Extension } from '@codemirror/state'
import type { Command } from '@codemirror/view'
import type { SyntaxNode } from '@lezer/common'
import { findClusterBreak } from '@codemirror/state'
import { lineContentStart } from '@/app/functions/markdown/lines'
import { hiddenSyntaxOf, inlineMarkAt, isOpeningMark, marksOf } from './inline-marks'
import { singleCaret } from './line-marks'

/** The end of the hidden mark or link and span syntax beside `pos` in direction `dir`, or null. */
function hiddenStep(state: EditorState, pos: number, dir: -1 | 1): number | null {
  const mark = inlineMarkAt(state, pos, dir)
  if (mark) return dir < 0 ? mark.from : mark.to
  for (let node: SyntaxNode | null = syntaxTree(state).resolveInner(pos, dir); node; node = node.parent) {
    const hidden = hiddenSyntaxOf(node)
    if (!hidden) continue
    if (dir > 0 && node.from === pos) return hidden.textFrom
    if (dir > 0 && hidden.textTo === pos) return node.to
    if (dir < 0 && node.to === pos) return hidden.textTo
    if (dir < 0 && hidden.textFrom === pos) return node.from
  }
  return null
}

/** Walks from `pos` over hidden syntax in direction `dir`. */
export function walkMarks(state: EditorState, pos: number, dir: -1 | 1): number {
  let at = pos
  for (let next = hiddenStep(state, at, dir); next !== null && next !== at; next = hiddenStep(state, at, dir)) at = next
  return at
}


function skipDelete(dir: -1 | 1): Command {
  return (view) => {
    const { state } = view
    const caret = singleCaret(state)
    if (caret === null) return false
    const to = walkMarks(state, caret, dir)
    const line = state.doc.lineAt(caret)
    if (dir < 0 ? to <= lineContentStart(state, caret) : to >= line.to) {
      if (to !== caret) view.dispatch({ selection: EditorSelection.cursor(to), filter: false })
      return false
    }
    if (to === caret) return false
    const beyond = findClusterBreak(line.text, to - line.from, dir > 0) + line.from
    const [from, end] = dir < 0 ? [beyond, to] : [to, beyond]
    view.dispatch({
      changes: { from, to: end },
      selection: EditorSelection.cursor(dir < 0 ? caret - (end - from) : caret),
      scrollIntoView: true,
      userEvent: dir < 0 ? 'delete.backward' : 'delete.forward',
    })
    return true
  }
}

export const skipMarksBackspace = skipDelete(-1)
export const skipMarksDelete = skipDelete(1)

function skipMove(dir: -1 | 1): Command {
  return (view) => {
    const { state } = view
    const caret = singleCaret(state)
    if (caret === null) return false
    const to = walkMarks(state, caret, dir)
    if (to === caret) return false
    if (dir > 0 && state.sliceDoc(to).trim() === '') return true
    view.dispatch({ selection: EditorSelection.cursor(to), filter: false })
    return false
  }
}

export const skipMarksRight = skipMove(1)
export const skipMarksLeft = skipMove(-1)

/**
 * Word-wise deletion beside hidden marks: the caret first steps over them, so that the
 * editor's own group deletion that follows takes the word behind them. Run from before the
 * marks, it would take only the marks, which the mark normaliser puts back, and the key would
 * do nothing at all.
 */
function skipMarksForWord(dir: -1 | 1): Command {
  return (view) => {
    const { state } = view
    const caret = singleCaret(state)
    if (caret === null) return false
    const to = walkMarks(state, caret, dir)
    if (to !== caret) view.dispatch({ selection: EditorSelection.cursor(to), filter: false })
    return false
  }
}

export const skipMarksWordBackspace = skipMarksForWord(-1)
export const skipMarksWordDelete = skipMarksForWord(1)

function extendOver(dir: -1 | 1): Command {
  return (view) => {
    const { state } = view
    if (state.selection.ranges.length !== 1) return false
    const { anchor, head } = state.selection.main
    const to = walkMarks(state, head, dir)
    if (to !== head) view.dispatch({ selection: EditorSelection.range(anchor, to), filter: false })
    return false
  }
}

export const extendOverMarksRight = extendOver(1)
export const extendOverMarksLeft = extendOver(-1)

const splitNodes = new Set(['StrongEmphasis', 'Emphasis', 'Strikethrough', 'Underline', 'InlineCode'])

/** Enter inside formats: closes them before the caret and reopens them after; the line-break rules then break the line. */
export const splitMarksAtEnter: Command = (view) => {
  const { state } = view
  const caret = singleCaret(state)
  if (caret === null) return false
  let pos = caret
  for (let mark = inlineMarkAt(state, pos, 1); mark && !isOpeningMark(mark); mark = inlineMarkAt(state, pos, 1)) pos = mark.to
  if (pos === caret) for (let mark = inlineMarkAt(state, pos, -1); mark && isOpeningMark(mark); mark = inlineMarkAt(state, pos, -1)) pos = mark.from
  const open: { open: string; close: string }[] = []
  for (let node: SyntaxNode | null = syntaxTree(state).resolveInner(pos, 1); node; node = node.parent) {
    if (!splitNodes.has(node.name)) continue
    const marks = marksOf(node)
    if (marks && marks.open.to < pos && pos < marks.close.from) open.push({ open: state.sliceDoc(marks.open.from, marks.open.to), close: state.sliceDoc(marks.close.from, marks.close.to) })
  }
  if (!open.length) {
    if (pos !== caret) view.dispatch({ selection: EditorSelection.cursor(pos), filter: false })
    return false
  }
  const line = state.doc.lineAt(pos)
  let before = pos
  while (before > line.from && /[ \t]/.test(state.sliceDoc(before - 1, before))) before--
  let after = pos
  while (after < line.to && /[ \t]/.test(state.sliceDoc(after, after + 1))) after++
  const closing = open.map((entry) => entry.close).join('')
  const opening = [...open].reverse().map((entry) => entry.open).join('')
  view.dispatch({
    changes: [{ from: before, insert: closing }, { from: after, insert: opening }],
    selection: EditorSelection.cursor(before + closing.length),
    userEvent: 'input',
    filter: false,
  })
  return false
}

/** A caret set by a click or a motion moves off marks that end a line or start its text. */
export function caretLanding(): Extension {
  return EditorState.transactionFilter.of((tr) => {
    if (tr.docChanged || !tr.selection || !tr.isUserEvent('select')) return tr
    const { ranges, main } = tr.selection
    if (ranges.length !== 1 || !main.empty) return tr
    const state = tr.state
    const line = state.doc.lineAt(main.head)
    let to = main.head
    if (main.head === line.to) {
      for (let mark = inlineMarkAt(state, to, -1); mark; mark = inlineMarkAt(state, to, -1)) to = mark.from
    } else if (main.head === line.from || main.head === lineContentStart(state, main.head)) {
      for (let mark = inlineMarkAt(state, to, 1); mark && isOpeningMark(mark); mark = inlineMarkAt(state, to, 1)) to = mark.to
    }
    return to === main.head ? tr : [tr, { selection: EditorSelection.cursor(to), sequential: true }]
  })
}
