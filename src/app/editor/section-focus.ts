/**
 * Focusing on one section: the text outside a heading's section is hidden, the selection stays
 * inside it, and edits that would reach outside it are refused. Find searches only the focused
 * section's lines.
 */
import { Annotation, EditorSelection, EditorState, Prec, StateEffect, StateField, type Extension, type Transaction } from '@codemirror/state'
import { Decoration, EditorView, type DecorationSet } from '@codemirror/view'
import { blockIndexAt, blockRanges } from './block-structure'
import { findResetEffects, focusedLines } from './find'
import { lineContentStart } from '@/app/functions/markdown/lines'
import { isEmptyParagraphLine } from './blank-lines'
import { previousVisibleEnd } from './line-marks'
import { markdownViewFacet } from './view-facets'

/** A focused section: from the start of its first line to the start of the block after it. */
export interface FocusedRange {
  from: number
  end: number
}

interface FocusState {
  range: FocusedRange | null
  heading: number
  decorations: DecorationSet
}

/** Sets the focused section, or ends the focus with null. */
export const sectionFocusEffect = StateEffect.define<FocusedRange | null>()

/** Marks a transaction that the focus guard lets through unchecked (the outline's own edits). */
export const focusExemption = Annotation.define<boolean>()

/** The last position inside a focused range: the line break before the next section stays outside. */
export function sectionLast(state: EditorState, range: FocusedRange): number {
  return range.end < state.doc.length ? Math.max(range.from, range.end - 1) : range.end
}

/** The section of the heading block at `pos`, or null when the block there is no heading. */
export function sectionAt(state: EditorState, pos: number): FocusedRange | null {
  const blocks = blockRanges(state, { complete: true })
  const index = blockIndexAt(blocks, pos)
  const block = blocks[index]
  if (!block || block.type !== 'heading' || pos > block.to) return null
  let next = index + 1
  while (next < blocks.length && !(blocks[next].type === 'heading' && blocks[next].level <= block.level)) next++
  return { from: state.doc.lineAt(block.from).from, end: next < blocks.length ? blocks[next].from : state.doc.length }
}

/** The section's first line, or the line after it when the first line is a block settings comment. */
export function sectionFirstLine(state: EditorState, range: FocusedRange) {
  const line = state.doc.lineAt(range.from)
  if (/^[ \t]*<!--.*-->[ \t]*$/.test(line.text) && line.number < state.doc.lines) return state.doc.line(line.number + 1)
  return line
}

function decorationsFor(state: EditorState, range: FocusedRange | null): DecorationSet {
  if (!range) return Decoration.none
  const marks = []
  const hidden = Decoration.replace({ block: true })
  if (range.from > 1) marks.push(hidden.range(0, range.from - 1))
  if (range.from > 0) marks.push(Decoration.line({ class: 'cm-first-line' }).range(sectionFirstLine(state, range).from))
  if (range.end < state.doc.length) marks.push(hidden.range(range.end, state.doc.length))
  return Decoration.set(marks, true)
}

/** The changed stretches of a transaction with the text they keep in common left out. */
function reducedChanges(tr: Transaction): { from: number; to: number; insert: string; isInsert: boolean; lines: number }[] {
  const out: { from: number; to: number; insert: string; isInsert: boolean; lines: number }[] = []
  tr.changes.iterChanges((fromA, toA, _fromB, _toB, inserted) => {
    const old = tr.startState.sliceDoc(fromA, toA)
    const text = inserted.toString()
    let start = 0
    while (start < old.length && start < text.length && old[start] === text[start]) start++
    let tail = 0
    while (tail < old.length - start && tail < text.length - start && old[old.length - 1 - tail] === text[text.length - 1 - tail]) tail++
    if (start === old.length && start === text.length) return
    const added = text.slice(start, text.length - tail)
    out.push({ from: fromA + start, to: toA - tail, insert: added, isInsert: toA - tail === fromA + start, lines: added.split('\n').length - 1 })
  })
  return out
}

/** The focus state: the range, where its heading starts, and what it hides. */
export const sectionFocusField = StateField.define<FocusState>({
  create: () => ({ range: null, heading: 0, decorations: Decoration.none }),
  update(value, tr) {
    for (const effect of tr.effects) {
      if (!effect.is(sectionFocusEffect)) continue
      const range = effect.value
      return { range, heading: range ? sectionFirstLine(tr.state, range).from : 0, decorations: decorationsFor(tr.state, range) }
    }
    const range = value.range
    if (!range || (!tr.docChanged && !tr.selection)) return value
    const ended: FocusState = { range: null, heading: 0, decorations: Decoration.none }
    const last = sectionLast(tr.startState, range)
    if (tr.docChanged && (tr.isUserEvent('undo') || tr.isUserEvent('redo'))) {
      if (reducedChanges(tr).some((change) => change.from < range.from || change.to > last)) return ended
    }
    let from = range.from
    let end = range.end
    if (tr.docChanged) {
      // A change outside the range is mapped through what actually differs, so that replacing the
      // whole text with one that differs only inside maps the range cleanly.
      const reduced = reducedChanges(tr)
      const isOutside = reduced.some((change) => change.from < range.from || change.to > last)
      const changes = isOutside ? tr.startState.changes(reduced.map(({ from, to, insert }) => ({ from, to, insert }))) : tr.changes
      from = changes.mapPos(range.from, -1)
      end = changes.mapPos(range.end, 1)
      if (end <= from) return ended
    }
    const mapped = { from, end }
    const mappedLast = sectionLast(tr.state, mapped)
    const main = tr.state.selection.main
    if (main.from < mapped.from || main.to > mappedLast) return ended
    const heading = tr.docChanged ? tr.state.doc.lineAt(Math.max(mapped.from, tr.changes.mapPos(value.heading, 1))).from : value.heading
    return { range: mapped, heading, decorations: tr.docChanged ? decorationsFor(tr.state, mapped) : value.decorations }
  },
  provide: (field) => [
    EditorView.decorations.from(field, (value) => value.decorations),
    EditorView.atomicRanges.of((view) => view.state.field(field).decorations),
  ],
})

/** The focused range, or null. */
export function focusedRange(state: EditorState): FocusedRange | null {
  return state.field(sectionFocusField, false)?.range ?? null
}

const guardedEvents = ['input', 'delete', 'move', 'format']

function isGuarded(tr: Transaction): boolean {
  if (tr.annotation(focusExemption)) return false
  if (tr.isUserEvent('format.document') || tr.isUserEvent('input.rename')) return false
  return guardedEvents.some((event) => tr.isUserEvent(event))
}

/** Whether a guarded edit reaches outside the focused section. */
function isRefused(tr: Transaction, field: FocusState): boolean {
  const range = field.range!
  const state = tr.startState
  const last = sectionLast(state, range)
  const headingEnd = state.doc.lineAt(field.heading).to
  let isAtEdge = false
  tr.changes.iterChangedRanges((fromA, toA) => {
    if (fromA <= headingEnd || toA >= last) isAtEdge = true
  })
  if (!isAtEdge) return false
  const reduced = reducedChanges(tr)
  if (reduced.some((change) => change.from < range.from || change.to > last)) return true
  if (tr.isUserEvent('move')) {
    return reduced.some((change) => change.from <= headingEnd && (change.lines > 0 || change.to > headingEnd))
  }
  if (!tr.isUserEvent('format')) {
    return reduced.some((change) => change.isInsert && change.lines > 0 && change.from <= field.heading)
  }
  return false
}

/** Keeps every selection end inside the focused range. */
function clampedSelection(state: EditorState, range: FocusedRange): EditorSelection | null {
  const last = sectionLast(state, range)
  const firstLine = sectionFirstLine(state, range)
  const isText = !state.facet(markdownViewFacet)
  let isChanged = false
  // In the text view a trailing blank line that is no empty paragraph is hidden: the last place
  // is then the end of the visible text above it.
  const lastLine = state.doc.lineAt(last)
  const isHiddenLast = isText && lastLine.number > firstLine.number && lastLine.text.trim() === '' && !isEmptyParagraphLine(state, lastLine.number)
  const lastPlace = Math.max(range.from, isHiddenLast ? Math.max(lineContentStart(state, firstLine.from), previousVisibleEnd(state, lastLine.number)) : last)
  const clamp = (pos: number, isCaret: boolean) => {
    if (pos < range.from) {
      isChanged = true
      return isCaret && isText ? lineContentStart(state, firstLine.from) : firstLine.from
    }
    if (pos > last) {
      isChanged = true
      return lastPlace
    }
    return pos
  }
  const ranges = state.selection.ranges.map((r) => EditorSelection.range(clamp(r.anchor, r.empty), clamp(r.head, r.empty)))
  return isChanged ? EditorSelection.create(ranges, state.selection.mainIndex) : null
}

const focusGuard = EditorState.transactionFilter.of((tr) => {
  const field = tr.startState.field(sectionFocusField, false)
  const hasEffect = tr.effects.some((effect) => effect.is(sectionFocusEffect))
  if (!field?.range && !hasEffect) return tr
  if (field?.range && !hasEffect && isGuarded(tr) && tr.docChanged && isRefused(tr, field)) return []
  if (!tr.selection && !tr.docChanged && !hasEffect) return tr
  const effect = tr.effects.find((e) => e.is(sectionFocusEffect))
  const range = effect ? (effect.value as FocusedRange | null) : field?.range ? { from: tr.changes.mapPos(field.range.from, -1), end: tr.changes.mapPos(field.range.end, 1) } : null
  if (!range) return tr
  const state = tr.state
  const selection = clampedSelection(state, range)
  if (!selection) return tr
  return [tr, { selection, sequential: true }]
})

focusedLines.of = (state) => {
  const range = focusedRange(state)
  if (!range) return null
  return { first: state.doc.lineAt(range.from).number, last: state.doc.lineAt(sectionLast(state, range)).number }
}
findResetEffects.push(sectionFocusEffect)

/** The section focus: its field and the guard that keeps edits and the selection inside it. */
export function sectionFocus(): Extension {
  return [sectionFocusField, Prec.highest(focusGuard)]
}
