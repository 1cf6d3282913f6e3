/**
 * The edges of fenced code blocks in the text view, whose fence lines are hidden: the caret can
 * stand before a block that opens the document and after one that ends it, arrows stop at the
 * code's edges, Shift-Enter leaves the block, Backspace and Delete (also by words) never merge text
 * into or out of code, and a selection that reaches into a block keeps its fences.
 */
import { syntaxTree } from '@codemirror/language'
import { EditorSelection, EditorState, Prec, StateField, Transaction, type Extension, type Line, type TransactionSpec } from '@codemirror/state'
import { Decoration, EditorView, keymap, ViewPlugin, type Command, type DecorationSet, type ViewUpdate } from '@codemirror/view'
import type { SyntaxNode } from '@lezer/common'
import { isBlankLine } from '@/app/functions/markdown/lines'
import { markdownViewFacet } from './view-facets'
import { emptyBlockCount } from './block-structure'
import { drawnCaretWidget } from './drawn-caret'
import { outsideCaretRules, type OutsideSide } from './outside-caret'
import { caretDeletion } from './block-edge-deletes'

/** A fenced code block's lines: its fences and its first and last code lines. */
export interface FencedLines {
  node: SyntaxNode
  opening: Line
  closing: Line
  first: Line
  last: Line
}

/** The lines of a fenced code block, or null when it lacks two fences or a line between them. */
export function fencedLines(state: EditorState, node: SyntaxNode): FencedLines | null {
  if (node.name !== 'FencedCode') return null
  const marks = node.getChildren('CodeMark')
  if (marks.length < 2) return null
  const opening = state.doc.lineAt(marks[0].from)
  const closing = state.doc.lineAt(marks[marks.length - 1].from)
  if (closing.number - opening.number < 2) return null
  return { node, opening, closing, first: state.doc.line(opening.number + 1), last: state.doc.line(closing.number - 1) }
}

/** The top-level fenced block at the document's start (`before`) or end (`after`), if any. */
export function edgeCodeBlock(state: EditorState, side: OutsideSide): FencedLines | null {
  const top = syntaxTree(state).topNode
  if (side === 'before') {
    const node = top.firstChild
    const lines = node && fencedLines(state, node)
    return lines && lines.opening.number === 1 ? lines : null
  }
  let lastLine = state.doc.lines
  while (lastLine > 1 && isBlankLine(state.doc.line(lastLine).text)) lastLine--
  if (emptyBlockCount(state.doc.lines - lastLine, false) > 0) return null
  const node = top.lastChild
  const lines = node && fencedLines(state, node)
  return lines && lines.closing.number === lastLine ? lines : null
}

/** The side of the code block's outside caret the state has, or null. */
export function codeOutsideAt(state: EditorState): OutsideSide | null {
  if (state.facet(markdownViewFacet) || state.selection.ranges.length !== 1 || !state.selection.main.empty) return null
  const head = state.selection.main.head
  if (edgeCodeBlock(state, 'before')?.opening.from === head) return 'before'
  if (edgeCodeBlock(state, 'after')?.closing.from === head) return 'after'
  return null
}

const codeOutside = outsideCaretRules({
  outsideAt: codeOutsideAt,
  endOf: (state) => edgeCodeBlock(state, 'after')?.closing.to ?? state.doc.length,
  insideOf: (state, side) => (side === 'before' ? edgeCodeBlock(state, 'before')!.first.from : edgeCodeBlock(state, 'after')!.last.to),
})

/** A caret on a hidden fence line of an edge block rests at the line's start, the outside caret's place. */
const caretSnap = EditorState.transactionFilter.of((tr) => {
  if (!tr.selection || tr.selection.ranges.length !== 1 || !tr.selection.main.empty || tr.state.facet(markdownViewFacet)) return tr
  const { state } = tr
  const head = tr.selection.main.head
  const before = edgeCodeBlock(state, 'before')
  const after = edgeCodeBlock(state, 'after')
  let snapped: number | null = null
  if (before && head > before.opening.from && head <= before.opening.to) snapped = before.opening.from
  else if (after && head > after.closing.from) snapped = after.closing.from
  return snapped === null ? tr : [tr, { selection: EditorSelection.cursor(snapped), sequential: true }]
})

const outsideLine = Decoration.line({ class: 'cm-outside-code-line' })

function outsideDecorations(state: EditorState): DecorationSet {
  const side = codeOutsideAt(state)
  const block = side && edgeCodeBlock(state, side)
  if (!side || !block) return Decoration.none
  const at = side === 'before' ? block.first.from : block.last.to
  // Only the drawn caret's look: the browser's selection stays on the hidden fence line, where the caret is.
  const widget = Decoration.widget({ widget: drawnCaretWidget(`cm-outside-code cm-outside-code--${side}`), side: side === 'before' ? -1 : 1 }).range(at)
  // The caret after the block stands at the box's right edge, measured from the line itself.
  return side === 'after' ? Decoration.set([outsideLine.range(block.last.from), widget]) : Decoration.set([widget])
}

const outsideCaretField = StateField.define<DecorationSet>({
  create: outsideDecorations,
  update: (value, tr) => (tr.docChanged || tr.selection ? outsideDecorations(tr.state) : value),
  provide: (field) => EditorView.decorations.from(field),
})

const outsideCaretTheme = EditorView.baseTheme({
  '.cm-outside-code': { display: 'inline-block', width: '0', position: 'relative' },
  '.cm-outside-code--before .cm-drawn-caret': { position: 'relative', left: '-0.5em' },
  '.cm-outside-code-line': { position: 'relative' },
  '.cm-outside-code--after': { position: 'absolute', right: '0.5em', top: '0' },
})

/** After an edit made at an outside caret the browser's selection is collapsed again, so the next keys still reach the editor there. */
const focusKeeper = ViewPlugin.fromClass(
  class {
    update(update: ViewUpdate) {
      if (!update.docChanged || !codeOutsideAt(update.startState) || !update.view.hasFocus) return
      const selection = update.view.root instanceof Document ? update.view.root.getSelection() : null
      if (selection?.focusNode) selection.collapse(selection.focusNode, selection.focusOffset)
    }
  },
)

const select = (view: EditorView, pos: number) => {
  view.dispatch(view.state.update({ selection: EditorSelection.cursor(pos), userEvent: 'select', scrollIntoView: true }))
  return true
}

const arrowRight: Command = (view) => {
  const block = codeOutsideAt(view.state) === 'before' ? edgeCodeBlock(view.state, 'before') : null
  return block ? select(view, block.first.from) : false
}

const arrowLeft: Command = (view) => {
  const { state } = view
  if (state.selection.ranges.length !== 1 || !state.selection.main.empty) return false
  const block = edgeCodeBlock(state, 'before')
  return block && state.selection.main.head === block.first.from ? select(view, block.opening.from) : false
}

function edgeStop(forward: boolean): Command {
  return (view) => {
    const { state } = view
    if (state.selection.ranges.length !== 1 || !state.selection.main.empty) return false
    const block = edgeCodeBlock(state, forward ? 'after' : 'before')
    const head = state.selection.main.head
    if (!block || head < block.first.from || head > block.last.to) return false
    const moved = view.moveVertically(state.selection.main, forward).head
    if (forward ? moved <= block.last.to : moved >= block.first.from) return false
    return select(view, forward ? block.last.to : block.first.from)
  }
}

/** The top-level fenced block whose code lines hold the range, or null. */
function codeBlockHolding(state: EditorState, from: number, to: number): FencedLines | null {
  for (let node = syntaxTree(state).topNode.firstChild; node; node = node.nextSibling) {
    if (node.from > to) break
    const lines = fencedLines(state, node)
    if (lines && from >= lines.first.from && to <= lines.last.to) return lines
  }
  return null
}

/** Shift-Enter in a top-level code block: a new paragraph after it. */
const paragraphAfter: Command = (view) => {
  const { state } = view
  if (state.selection.ranges.length !== 1 || state.facet(markdownViewFacet)) return false
  const block = codeBlockHolding(state, state.selection.main.from, state.selection.main.to)
  if (!block) return false
  const insert = block.closing.to === state.doc.length ? '\n\n\n' : '\n\n'
  view.dispatch(
    state.update({ changes: { from: block.closing.to, insert }, selection: EditorSelection.cursor(block.closing.to + 2), userEvent: 'input', scrollIntoView: true }),
  )
  return true
}

/** Backspace at a code block's first position or Delete at its last: an empty block goes, text stays put. */
function emptyBlockRemoval(forward: boolean): Command {
  return (view) => {
    const { state } = view
    if (state.selection.ranges.length !== 1 || !state.selection.main.empty) return false
    const head = state.selection.main.head
    for (let node: SyntaxNode | null = syntaxTree(state).resolveInner(head, forward ? -1 : 1); node; node = node.parent) {
      if (node.name !== 'FencedCode') continue
      const block = fencedLines(state, node)
      if (!block || head !== (forward ? block.last.to : block.first.from)) return false
      if (state.sliceDoc(block.first.from, block.last.to).trim() === '') {
        const from = block.opening.from
        const to = block.closing.to
        view.dispatch(state.update({ changes: { from, to }, selection: EditorSelection.cursor(from), userEvent: forward ? 'delete.forward' : 'delete.backward', scrollIntoView: true }))
      }
      return true
    }
    return false
  }
}

/**
 * A deletion over a selection that reaches into a code block keeps the fences: a block whose
 * code lies wholly inside goes whole; otherwise the break and fence around the code stay.
 */
export const fenceGuard = EditorState.transactionFilter.of((tr) => {
  if (!tr.docChanged || tr.isUserEvent('input.type.compose') || !(tr.isUserEvent('input') || tr.isUserEvent('delete'))) return tr
  const { startState } = tr
  const ranges = startState.selection.ranges
  if (ranges.length !== 1 || ranges[0].empty) return tr
  const { from, to } = ranges[0]
  let change: { fromA: number; toA: number; fromB: number; text: string } | null = null
  let count = 0
  tr.changes.iterChanges((fromA, toA, fromB, _c, inserted) => {
    count++
    change = { fromA, toA, fromB, text: inserted.toString() }
  })
  const only = change as { fromA: number; toA: number; fromB: number; text: string } | null
  if (count !== 1 || !only || only.fromA > from || only.toA < to) return tr
  let start = only.fromA
  let end = only.toA
  const stays: { from: number; to: number }[] = []
  for (let node = syntaxTree(startState).topNode.firstChild; node; node = node.nextSibling) {
    if (node.to < from) continue
    if (node.from > to) break
    const block = fencedLines(startState, node)
    if (!block) continue
    if (from <= block.first.from && to >= block.last.to && (from < block.first.from || to > block.last.to)) {
      start = Math.min(start, block.opening.from)
      end = Math.max(end, block.closing.to)
      continue
    }
    if (from < block.first.from && to > block.first.from) {
      let above = block.opening.number - 1
      while (above >= 1 && isBlankLine(startState.doc.line(above).text)) above--
      stays.push({ from: above >= 1 ? startState.doc.line(above).to : block.opening.from, to: block.first.from })
    }
    if (to > block.last.to && from < block.last.to) {
      let below = block.closing.number + 1
      while (below <= startState.doc.lines && isBlankLine(startState.doc.line(below).text)) below++
      stays.push({ from: block.last.to, to: below <= startState.doc.lines ? startState.doc.line(below).from : block.closing.to })
    }
  }
  if (start === only.fromA && end === only.toA && stays.length === 0) return tr
  const pieces: { from: number; to: number; insert?: string }[] = []
  let at = start
  for (const stay of stays.sort((a, b) => a.from - b.from)) {
    const keepFrom = Math.max(stay.from, start)
    const keepTo = Math.min(stay.to, end)
    if (keepFrom > at) pieces.push({ from: at, to: keepFrom })
    at = Math.max(at, keepTo)
  }
  if (end > at) pieces.push({ from: at, to: end })
  if (pieces.length === 0) pieces.push({ from: start, to: start })
  pieces[0].insert = only.text
  // The caret keeps its place in the inserted text, which may end in marks that a filter closed.
  const offset = Math.min(Math.max(tr.newSelection.main.head - only.fromB, 0), only.text.length)
  const caret = pieces[0].from + offset
  const spec: TransactionSpec = {
    changes: pieces,
    selection: EditorSelection.cursor(caret),
    userEvent: tr.annotation(Transaction.userEvent),
    scrollIntoView: true,
  }
  return spec
})

/**
 * A deletion from a caret (a word with Ctrl+Backspace or Ctrl+Delete) keeps every hidden fence a
 * line of its own: joining text onto a fence line or taking one away would turn the text around
 * it into code or the code into text. Such a deletion is swallowed, as the plain keys are at a
 * code block's edge; deleting a whole block passes.
 */
export const fenceDeletionGuard = EditorState.transactionFilter.of((tr) => {
  const range = caretDeletion(tr)
  if (!range) return tr
  const { startState } = tr
  const isWholeLine = (fence: Line) => {
    if (range.from < fence.to && range.to > fence.from) return false
    const from = tr.changes.mapPos(fence.from, 1)
    const line = tr.newDoc.lineAt(from)
    return line.from === from && line.to === tr.changes.mapPos(fence.to, -1)
  }
  let isRefused = false
  syntaxTree(startState).iterate({
    from: Math.max(0, range.from - 1),
    to: Math.min(startState.doc.length, range.to + 1),
    enter: (node) => {
      if (isRefused) return false
      if (node.name !== 'FencedCode') return undefined
      const block = fencedLines(startState, node.node)
      if (!block || (range.from <= block.opening.from && range.to >= block.closing.to)) return false
      isRefused = !isWholeLine(block.opening) || !isWholeLine(block.closing)
      return false
    },
  })
  return isRefused ? [] : tr
})

const codeKeys = (): Extension =>
  Prec.highest(
    keymap.of([
      { key: 'Enter', run: codeOutside.enter },
      { key: 'Shift-Enter', run: paragraphAfter },
      { key: 'ArrowLeft', run: arrowLeft },
      { key: 'ArrowRight', run: arrowRight },
      { key: 'ArrowUp', run: edgeStop(false) },
      { key: 'ArrowDown', run: edgeStop(true) },
      { key: 'Backspace', run: codeOutside.deleteOutside(false) },
      { key: 'Backspace', run: emptyBlockRemoval(false) },
      { key: 'Delete', run: codeOutside.deleteOutside(true) },
      { key: 'Delete', run: emptyBlockRemoval(true) },
    ]),
  )

/** The text view's code-block edge rules. */
export function codeEdgeRules(): Extension {
  // The guard runs after the other filters (the editor runs filters of higher precedence last):
  // it cuts one change in pieces, and the mark normaliser, which leaves edits of several changes
  // alone, must first have closed the formats the selection ran out of.
  return [Prec.high(fenceGuard), fenceDeletionGuard, codeOutside.typed, focusKeeper, caretSnap, outsideCaretField, outsideCaretTheme, codeKeys()]
}
