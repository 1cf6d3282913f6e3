/**
 * Pending marks: formats switched on or off at an empty caret, applied to the next typed text;
 * and the input rule that applies them, keeps a blank typed beside marks outside the format
 * and keeps a format open across a blank typed before its closing marks.
 */
import { EditorSelection, StateEffect, StateField, type EditorState, type Extension } from '@codemirror/state'
import { EditorView } from '@codemirror/view'
import { syntaxTree } from '@codemirror/language'
import type { SyntaxNode } from '@lezer/common'
import { writeSpanSettings } from '@/app/functions/markdown/dialect'
import type { SettingsRecord } from '@/config/document/schema'
import { closingOf, emphasisNodes, formatNameOfNode, inlineMarkAt, isOpeningMark } from './inline-marks'

export interface PendingMarks {
  /** The caret the record belongs to. */
  pos: number
  /** Opening marks to write before the next typed text, in the order they were switched on. */
  markers: string[]
  /** Formats kept on although the caret stands after their closing marks. */
  on?: string[]
  /** Marks switched off at this caret. */
  off?: string[]
  /** Closing marks the caret was moved past; typed text moves them behind itself. */
  reopen?: { from: number; to: number }
  /** Span settings to wrap the next typed text in. */
  span?: SettingsRecord | null
}

export const pendingMarksEffect = StateEffect.define<PendingMarks | null>()

/** The pending record; any other change of the text or move of the selection clears it. */
export const pendingMarksField = StateField.define<PendingMarks | null>({
  create: () => null,
  update(value, tr) {
    for (const effect of tr.effects) if (effect.is(pendingMarksEffect)) return effect.value
    if (tr.docChanged) return null
    // The browser's selection read back at the same caret keeps the record; any move clears it.
    const selection = tr.selection
    if (!selection || !value) return selection ? null : value
    return selection.ranges.length === 1 && selection.main.empty && selection.main.head === value.pos ? value : null
  },
})

/** The pending record when the selection is one empty caret at its position. */
export function pendingAt(state: EditorState): PendingMarks | null {
  const record = state.field(pendingMarksField, false) ?? null
  const { ranges, main } = state.selection
  return record && ranges.length === 1 && main.empty && main.head === record.pos ? record : null
}

const isBlank = (text: string) => /^\s+$/.test(text)

/** Inserts `text` at `at`, puts the caret at `caret` and sets a pending record or none. */
function insert(view: EditorView, at: number, text: string, caret: number, record: PendingMarks | null | undefined): true {
  view.dispatch({
    changes: { from: at, insert: text },
    selection: EditorSelection.cursor(caret),
    effects: record === undefined ? [] : pendingMarksEffect.of(record),
    scrollIntoView: true,
    userEvent: 'input.type',
  })
  return true
}

/** The emphasis nodes open at `pos` that only closing marks follow to their end. */
function closingOnlyNodes(state: EditorState, pos: number): SyntaxNode[] {
  const found: SyntaxNode[] = []
  for (let node: SyntaxNode | null = syntaxTree(state).resolveInner(pos, -1); node; node = node.parent) {
    if (!emphasisNodes.has(node.name) || node.from >= pos || node.to < pos) continue
    if (/^(?:[*_~]|<\/u>)*$/i.test(state.sliceDoc(pos, node.to))) found.push(node)
  }
  return found
}

/** Handles typed text at one caret; answers false to let the editor insert it. */
export function applyPendingInput(view: EditorView, from: number, to: number, text: string): boolean {
  const { state } = view
  if (from !== to || state.selection.ranges.length !== 1 || !state.selection.main.empty || state.selection.main.head !== from) return false
  const record = pendingAt(state)
  const blank = isBlank(text)
  if (!record) {
    if (!blank) return false
    let before = from
    for (let mark = inlineMarkAt(state, before, -1); mark && isOpeningMark(mark); mark = inlineMarkAt(state, before, -1)) before = mark.from
    if (before < from) return insert(view, before, text, from + text.length, undefined)
    const nodes = closingOnlyNodes(state, from)
    if (!nodes.length) return false
    const end = Math.max(...nodes.map((node) => node.to))
    if (end === from) return false
    const on = [...new Set(nodes.map((node) => formatNameOfNode[node.name]))]
    return insert(view, end, text, end + text.length, { pos: end + text.length, markers: [], on, reopen: { from, to: end } })
  }
  if (blank) return insert(view, from, text, from + text.length, { ...record, pos: from + text.length })
  const span = record.span ? writeSpanSettings(record.span) : ''
  if (!record.markers.length && !record.reopen && !span) return false
  const opening = (span ? '[' : '') + record.markers.join('')
  const closing = record.markers.map(closingOf).reverse().join('') + (span ? ']' + span : '')
  const reopen = record.reopen ? state.sliceDoc(record.reopen.from, record.reopen.to) : ''
  const changes: { from: number; to?: number; insert?: string }[] = [{ from, insert: opening + text + closing + reopen }]
  if (record.reopen) changes.push({ from: record.reopen.from, to: record.reopen.to })
  const shift = record.reopen && record.reopen.to <= from ? record.reopen.to - record.reopen.from : 0
  view.dispatch({
    changes,
    selection: EditorSelection.cursor(from - shift + opening.length + text.length),
    effects: pendingMarksEffect.of(null),
    scrollIntoView: true,
    userEvent: 'input.type',
  })
  return true
}

/** The pending-marks field with its input rule (both views); composition input passes untouched. */
export function pendingMarksInput(): Extension {
  return [
    pendingMarksField,
    EditorView.inputHandler.of((view, from, to, text) => (view.composing ? false : applyPendingInput(view, from, to, text))),
  ]
}
