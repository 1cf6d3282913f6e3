/**
 * Blank lines in the text view: the first blank line between two blocks is only their
 * spacing, each further pair of blank lines is one empty paragraph, and every other blank line
 * is hidden. The caret's blank line stays visible (`kept`) so that the user can type there.
 * The field recomputes only the lines around a change, so typing in a long document stays
 * cheap; `blankLineHandling` adds the caret rules that keep the caret off hidden lines.
 */
import { syntaxTree } from '@codemirror/language'
import {
  EditorSelection,
  EditorState,
  RangeSet,
  StateEffect,
  StateField,
  type Extension,
  type Range,
  type Text,
  type Transaction,
  type TransactionSpec,
} from '@codemirror/state'
import { Decoration, EditorView, ViewPlugin, type DecorationSet } from '@codemirror/view'
import type { SyntaxNode, Tree } from '@lezer/common'
import { emptyBlockLines } from './block-structure'
import { inLooseComment } from './loose-comments'

/** What the blank-lines field holds: its decorations, its atomic ranges and the kept line's start. */
export interface BlankLines {
  decorations: DecorationSet
  atomicRanges: RangeSet<Decoration>
  kept: number | null
}

/**
 * Where a blank line stands: outside every block (`free`), inside a list item (`item`), between
 * the items of a list (`list`), or inside some other block (null, also for non-blank lines).
 */
export type BlankKind = 'free' | 'item' | 'list' | null

const blankText = /^[ \t]*$/

/** Whether a line's text is empty or blanks only. */
export function isBlankText(text: string): boolean {
  return blankText.test(text)
}

/** Where the blank line `line` stands in the tree (see `BlankKind`). */
export function blankKindOf(tree: Tree, line: { from: number; text: string }): BlankKind {
  if (!blankText.test(line.text)) return null
  for (let node: SyntaxNode | null = tree.resolve(line.from, 1); node; node = node.parent) {
    if (node.name === 'Document') return 'free'
    if (node.from > line.from || node.to < line.from) continue
    if (node.name === 'ListItem') return 'item'
    if (node.name === 'BulletList' || node.name === 'OrderedList') return 'list'
    return null
  }
  return 'free'
}

/** A blank line that lies outside every block. */
export function isFreeBlank(state: EditorState, lineNumber: number): boolean {
  return blankKindOf(syntaxTree(state), state.doc.line(lineNumber)) === 'free'
}

/** The run of free blank lines around `lineNumber` (which must be one), as line numbers. */
function freeRunAround(state: EditorState, tree: Tree, lineNumber: number): { first: number; last: number } {
  const doc = state.doc
  let first = lineNumber
  let last = lineNumber
  while (first > 1 && blankKindOf(tree, doc.line(first - 1)) === 'free') first--
  while (last < doc.lines && blankKindOf(tree, doc.line(last + 1)) === 'free') last++
  return { first, last }
}

/** A free blank line that stands for an empty paragraph. */
export function isEmptyParagraphLine(state: EditorState, lineNumber: number): boolean {
  const tree = syntaxTree(state)
  if (blankKindOf(tree, state.doc.line(lineNumber)) !== 'free') return false
  const run = freeRunAround(state, tree, lineNumber)
  return emptyBlockLines(run.first, run.last, run.first === 1).includes(lineNumber)
}

const hiddenDecoration = Decoration.replace({})
const lineDecorations = new Map<string, Decoration>()

function lineClass(name: string): Decoration {
  let decoration = lineDecorations.get(name)
  if (!decoration) lineDecorations.set(name, (decoration = Decoration.line({ class: name })))
  return decoration
}

/** The decorations of one stretch of lines (see `blankRunDecorations`). */
export interface BlankRunResult {
  decorations: Range<Decoration>[]
  atomic: Range<Decoration>[]
  kept: number | null
  /** The positions whose old decorations these replace. */
  from: number
  to: number
}

/** The line numbers of a stretch widened over the adjoining blank lines and one line more at each end. */
export function widenedLines(doc: Text, firstLine: number, lastLine: number): { first: number; last: number } {
  let first = firstLine
  let last = lastLine
  while (first > 1 && blankText.test(doc.line(first - 1).text)) first--
  if (first > 1) first--
  while (last < doc.lines && blankText.test(doc.line(last + 1).text)) last++
  if (last < doc.lines) last++
  return { first, last }
}

/**
 * The blank-line decorations of the lines from `fromLine` to `toLine`, widened over adjoining
 * blank lines and one line at each end, with the caret on line `caretLine`.
 */
export function blankRunDecorations(state: EditorState, fromLine: number, toLine: number, caretLine: number, tree = syntaxTree(state)): BlankRunResult {
  const doc = state.doc
  const { first, last } = widenedLines(doc, fromLine, toLine)
  const decorations: Range<Decoration>[] = []
  const atomic: Range<Decoration>[] = []
  let kept: number | null = null
  const firstLine = doc.line(first)
  const lastLine = doc.line(last)
  const result: BlankRunResult = {
    decorations,
    atomic,
    kept: null,
    from: blankText.test(firstLine.text) ? firstLine.from : firstLine.to,
    to: blankText.test(lastLine.text) ? lastLine.to : lastLine.from,
  }
  let number = first
  while (number <= last) {
    const kind = blankKindOf(tree, doc.line(number))
    if (!kind) {
      number++
      continue
    }
    let end = number
    while (end < last && blankKindOf(tree, doc.line(end + 1)) === kind) end++
    kept = runDecorations(doc, number, end, kind, caretLine, decorations, atomic) ?? kept
    number = end + 1
  }
  result.kept = kept
  return result
}

function runDecorations(
  doc: Text,
  first: number,
  last: number,
  kind: Exclude<BlankKind, null>,
  caretLine: number,
  decorations: Range<Decoration>[],
  atomic: Range<Decoration>[],
): number | null {
  const empty = new Set(kind === 'free' ? emptyBlockLines(first, last, first === 1) : [])
  let kept: number | null = null
  let hiddenFrom = 0
  const flushHidden = (end: number): void => {
    if (hiddenFrom === 0) return
    const start = hiddenFrom === 1 ? 0 : doc.line(hiddenFrom - 1).to
    const lastHidden = doc.line(end)
    if (lastHidden.to > start) decorations.push(hiddenDecoration.range(start, lastHidden.to))
    if (hiddenFrom === 1) decorations.push(lineClass('cm-collapsed-line').range(0))
    const atomicEnd = end < doc.lines ? doc.line(end + 1).from : lastHidden.to
    if (atomicEnd > start) atomic.push(hiddenDecoration.range(start, atomicEnd))
    hiddenFrom = 0
  }
  for (let number = first; number <= last; number++) {
    const line = doc.line(number)
    if (empty.has(number)) {
      flushHidden(number - 1)
      decorations.push(lineClass('cm-empty-paragraph').range(line.from))
    } else if (number === caretLine) {
      flushHidden(number - 1)
      decorations.push(lineClass(number === first && number !== 1 ? 'cm-new-line' : 'cm-new-block').range(line.from))
      kept = line.from
    } else if (hiddenFrom === 0) {
      hiddenFrom = number
    }
  }
  flushHidden(last)
  if (kind === 'item' && last < doc.lines) decorations.push(lineClass('cm-item-paragraph').range(doc.line(last + 1).from))
  return kept
}

const noBlankLines: BlankLines = { decorations: Decoration.none, atomicRanges: RangeSet.empty, kept: null }

/**
 * Runs a step of the blank-line rendering; a fault in it falls back instead of failing the
 * transaction, since a state field that throws would stop every edit of the document.
 */
function guarded<T>(run: () => T, fallback: () => T): T {
  try {
    return run()
  } catch (error) {
    console.error(error)
    return fallback()
  }
}

function fullBuild(state: EditorState): BlankLines {
  const caret = state.doc.lineAt(state.selection.main.head).number
  const built = blankRunDecorations(state, 1, state.doc.lines, caret)
  return {
    decorations: Decoration.set(built.decorations, true),
    atomicRanges: RangeSet.of(built.atomic, true),
    kept: built.kept,
  }
}

/** The blank-line decorations of the whole document, built from scratch (what the field must always equal). */
export function buildBlankLines(state: EditorState): BlankLines {
  return fullBuild(state)
}

/** The top-level node that holds or follows `pos`, stepped back over two siblings (a change may reshape the block before it). */
function walkStart(tree: Tree, pos: number): SyntaxNode | null {
  let node: SyntaxNode | null = tree.topNode.childAfter(pos) ?? tree.topNode.lastChild
  for (let step = 0; step < 2 && node?.prevSibling; step++) node = node.prevSibling
  return node
}

/**
 * The stretch (new positions) of the top-level nodes that differ between the old tree, mapped
 * through the changes, and the new tree: both lists are walked from just before the first change
 * until they meet again past the last one. Null when nothing differs.
 */
function changedTopSpan(tr: Transaction, oldTree: Tree, newTree: Tree): { from: number; to: number } | null {
  let firstA = -1
  let firstB = -1
  let lastB = -1
  tr.changes.iterChangedRanges((fromA, _toA, fromB, toB) => {
    if (firstA < 0) {
      firstA = fromA
      firstB = fromB
    }
    lastB = toB
  })
  if (firstA < 0) return null
  const mapped = (node: SyntaxNode) => ({ name: node.name, from: tr.changes.mapPos(node.from, 1), to: tr.changes.mapPos(node.to, -1) })
  let before: SyntaxNode | null = walkStart(oldTree, firstA)
  let after: SyntaxNode | null = walkStart(newTree, firstB)
  let from = Math.min(firstB, before ? mapped(before).from : firstB, after ? after.from : firstB)
  let to = lastB
  let differs = false
  const oldEnd = tr.changes.mapPos(oldTree.length, -1)
  while (before || after) {
    // Past the end of either tree the other one's nodes have nothing to meet: what lies beyond a
    // tree's end is handled when that tree grows, so the walk stops instead of listing the rest.
    if (!after) {
      if (mapped(before!).from < newTree.length) to = Math.max(to, newTree.length)
      differs = true
      break
    }
    if (!before) {
      if (after.from < oldEnd) to = Math.max(to, oldEnd)
      differs = true
      break
    }
    const old = before ? mapped(before) : null
    if (old && after && old.name === after.name && old.from === after.from && old.to === after.to) {
      if (after.from > lastB) break
      before = before!.nextSibling
      after = after.nextSibling
      continue
    }
    differs = true
    // A new tree cut short (the parser stopped at the visible part) leaves what lies past its end
    // to be rebuilt when it grows there: an old node reaching further, such as a long list cut at
    // the screen's end, does not make every line of it be walked on each key.
    if (old) to = Math.max(to, Math.min(old.to, newTree.length))
    if (after) to = Math.max(to, after.to)
    if (!after || (old && old.from < after.from)) before = before!.nextSibling
    else if (!old || after.from < old.from) after = after.nextSibling
    else {
      before = before!.nextSibling
      after = after.nextSibling
    }
  }
  from = Math.max(0, from)
  // An edit past the new tree's end (typing at the end of a long text the parser has not reached
  // yet) is rebuilt as a changed range of its own; the lines between the tree's end and it are
  // left until the tree grows there, as above, instead of being walked on every key.
  to = Math.min(to, newTree.length)
  return differs || to > from ? { from, to: Math.min(to, tr.state.doc.length) } : null
}

/**
 * Where a tree cut short may first differ from the whole one: the start of its last top-level
 * node, or in a list the start of the item before its last one, since every earlier item was
 * closed by the one after it. A long list cut at the screen's end is then rebuilt from near the
 * cut when the tree grows, not from the list's start.
 */
function cutStart(last: SyntaxNode): number {
  if ((last.name !== 'BulletList' && last.name !== 'OrderedList') || !last.lastChild) return last.from
  const item = last.lastChild
  let before = item.prevSibling
  if (before) before = before.prevSibling ?? before
  return Math.max(last.from, (before ?? item).from)
}

function incremental(value: BlankLines, tr: Transaction): BlankLines {
  const state = tr.state
  const doc = state.doc
  const oldTree = syntaxTree(tr.startState)
  const newTree = syntaxTree(state)
  const wanted: { from: number; to: number }[] = []
  tr.changes.iterChangedRanges((_fromA, _toA, fromB, toB) => wanted.push({ from: fromB, to: toB }))
  const span = changedTopSpan(tr, oldTree, newTree)
  if (span) wanted.push(span)
  const oldLength = Math.min(tr.changes.mapPos(oldTree.length, -1), doc.length)
  const newLength = Math.min(newTree.length, doc.length)
  if (oldTree !== newTree && newLength >= oldLength) {
    // Where the old tree ended, its last block may have been cut short; the new one may reach further.
    // A tree that stops short of the old one's end (the parser ran out of time on this edit) leaves
    // the lines past its end as they were: they are rebuilt once the parser reaches them again.
    const lastOld = oldTree.topNode.lastChild
    const from = Math.min(oldLength, lastOld ? tr.changes.mapPos(cutStart(lastOld), 1) : 0)
    wanted.push({ from, to: newLength })
  }
  const kept = value.kept === null ? null : tr.changes.mapPos(value.kept, -1)
  if (kept !== null) wanted.push({ from: kept, to: kept })
  const caret = doc.lineAt(state.selection.main.head)
  if (blankText.test(caret.text)) wanted.push({ from: caret.from, to: caret.from })

  let decorations = value.decorations.map(tr.changes)
  let atomicRanges = value.atomicRanges.map(tr.changes)
  if (wanted.length === 0) return { decorations, atomicRanges, kept: null }
  const lines = wanted
    .map((range) => ({ first: doc.lineAt(Math.max(0, Math.min(range.from, doc.length))).number, last: doc.lineAt(Math.max(0, Math.min(range.to, doc.length))).number }))
    .map((range) => widenedLines(doc, range.first, range.last))
    .sort((a, b) => a.first - b.first)
  const merged: { first: number; last: number }[] = []
  for (const range of lines) {
    const previous = merged[merged.length - 1]
    if (previous && range.first <= previous.last) previous.last = Math.max(previous.last, range.last)
    else merged.push({ ...range })
  }
  let newKept: number | null = null
  for (const range of merged) {
    const built = blankRunDecorations(state, range.first, range.last, caret.number, newTree)
    const outside = (from: number): boolean => from < built.from || from > built.to
    decorations = decorations.update({ filter: outside, filterFrom: built.from, filterTo: built.to, add: built.decorations, sort: true })
    atomicRanges = atomicRanges.update({ filter: outside, filterFrom: built.from, filterTo: built.to, add: built.atomic, sort: true })
    if (built.kept !== null) newKept = built.kept
  }
  return { decorations, atomicRanges, kept: newKept }
}

/**
 * The blank-line decorations, atomic ranges and kept caret line of the text view. Built whole at
 * creation; after that only around what changed in the text or the syntax tree.
 */
export const blankLinesField = StateField.define<BlankLines>({
  create: (state) => guarded(() => fullBuild(state), () => noBlankLines),
  update(value, tr) {
    // A tree that only grew (the parser working on in the background) is handled like an edit
    // at its old end: rebuilding a long document whole on every parse step would stall typing.
    if (!tr.docChanged && !tr.selection && syntaxTree(tr.state) === syntaxTree(tr.startState)) return value
    return guarded(
      () => incremental(value, tr),
      () => guarded(() => fullBuild(tr.state), () => noBlankLines),
    )
  },
  provide: (field) => EditorView.atomicRanges.of((view) => view.state.field(field, false)?.atomicRanges ?? RangeSet.empty),
})

// ---------------------------------------------------------------------------------------------
// What the view is given. The view keeps a height entry for every hidden stretch it is given and
// walks them all on each measure, so a long document's blank lines are handed over only around
// what is on screen; the caret rules still use the whole field.

/** Documents up to this length give the view all their blank-line decorations. */
const coverAllUpTo = 100_000
/** How far around the visible part the view gets the decorations, and how near its edge the visible part may come. */
const coverMargin = 30_000
const coverSlack = 10_000

/** The stretch whose blank-line decorations the view gets; null for all of them. */
const setBlankCoverage = StateEffect.define<{ from: number; to: number } | null>()

const blankCoverage = StateField.define<{ from: number; to: number } | null>({
  create: () => null,
  update(value, tr) {
    for (const effect of tr.effects) if (effect.is(setBlankCoverage)) return effect.value
    if (!value || !tr.docChanged) return value
    return { from: tr.changes.mapPos(value.from, -1), to: tr.changes.mapPos(value.to, 1) }
  },
})

function coveredDecorations(decorations: DecorationSet, coverage: { from: number; to: number } | null): DecorationSet {
  if (!coverage) return decorations
  const ranges: Range<Decoration>[] = []
  decorations.between(coverage.from, coverage.to, (from, to, value) => {
    ranges.push(value.range(from, to))
  })
  return Decoration.set(ranges)
}

/** The coverage the view should have, or undefined when the current one still serves. */
function wantedCoverage(view: EditorView): { from: number; to: number } | null | undefined {
  const length = view.state.doc.length
  const current = view.state.field(blankCoverage, false)
  if (current === undefined) return undefined
  if (length <= coverAllUpTo) return current === null ? undefined : null
  const { from, to } = view.viewport
  if (current && (current.from <= Math.max(0, from - coverSlack)) && current.to >= Math.min(length, to + coverSlack)) return undefined
  return { from: Math.max(0, from - coverMargin), to: Math.min(length, to + coverMargin) }
}

const blankLineDecorations = EditorView.decorations.compute([blankLinesField, blankCoverage], (state) =>
  coveredDecorations(state.field(blankLinesField).decorations, state.field(blankCoverage)),
)

/** Moves the coverage along with the viewport, in a transaction of its own after the update that moved it. */
const blankCoverageKeeper = ViewPlugin.define((view) => {
  let pending = false
  let destroyed = false
  const check = (): void => {
    if (pending || destroyed || wantedCoverage(view) === undefined) return
    pending = true
    queueMicrotask(() => {
      pending = false
      if (destroyed) return
      const wanted = wantedCoverage(view)
      if (wanted !== undefined) view.dispatch({ effects: setBlankCoverage.of(wanted) })
    })
  }
  check()
  return {
    update: check,
    destroy: () => {
      destroyed = true
    },
  }
})

// ---------------------------------------------------------------------------------------------
// Caret rules.

function isTextLine(state: EditorState, lineNumber: number): boolean {
  return !blankText.test(state.doc.line(lineNumber).text)
}

type Filter = (tr: Transaction) => TransactionSpec | readonly TransactionSpec[]

/** A caret rule that lets the transaction pass unchanged when the rule itself fails. */
function filterGuard(filter: Filter): Filter {
  return (tr) => guarded(() => filter(tr), () => tr)
}

/** Where the caret goes from a hidden blank line: the end of the text above, else the start of the text below. */
function caretOffBlank(state: EditorState, lineNumber: number): number | null {
  for (let number = lineNumber - 1; number >= 1; number--) if (isTextLine(state, number)) return state.doc.line(number).to
  for (let number = lineNumber + 1; number <= state.doc.lines; number++) if (isTextLine(state, number)) return state.doc.line(number).from
  return null
}

/**
 * After a delete or cut that leaves the caret on a hidden free blank line, the caret goes to the
 * end of the text above (or the start of the text below when only blank lines are above).
 */
export const caretOffHiddenBlank = EditorState.transactionFilter.of(filterGuard((tr) => {
  if (!tr.docChanged || !(tr.isUserEvent('delete') || tr.isUserEvent('cut'))) return tr
  const selection = tr.newSelection.main
  if (!selection.empty || tr.newSelection.ranges.length > 1) return tr
  const state = tr.state
  const line = state.doc.lineAt(selection.head)
  if (!isFreeBlank(state, line.number) || isEmptyParagraphLine(state, line.number)) return tr
  const started = tr.startState.doc.lineAt(tr.startState.selection.main.head)
  if (tr.changes.mapPos(started.from, -1) === line.from && !blankText.test(started.text)) return tr
  const target = caretOffBlank(state, line.number)
  if (target === null || target === selection.head) return tr
  return [tr, { selection: EditorSelection.cursor(target), sequential: true }]
}))

function isBlankOrLooseComment(state: EditorState, lineNumber: number): boolean {
  const line = state.doc.line(lineNumber)
  return blankText.test(line.text) || inLooseComment(state, { from: line.from + line.text.search(/\S|$/) })
}

/**
 * A caret put below the last text (on blank or loose-comment lines) goes up to the nearest empty
 * paragraph above, or to the end of the last text line.
 */
export const trailingBlankCaret = EditorState.transactionFilter.of(filterGuard((tr) => {
  if (tr.docChanged || !tr.selection) return tr
  const selection = tr.newSelection.main
  if (!selection.empty || tr.newSelection.ranges.length > 1) return tr
  const state = tr.startState
  const line = state.doc.lineAt(selection.head)
  if (!isBlankOrLooseComment(state, line.number) || isEmptyParagraphLine(state, line.number)) return tr
  for (let number = line.number + 1; number <= state.doc.lines; number++) if (!isBlankOrLooseComment(state, number)) return tr
  for (let number = line.number - 1; number >= 1; number--) {
    if (isEmptyParagraphLine(state, number)) return [tr, { selection: EditorSelection.cursor(state.doc.line(number).from), sequential: true }]
    if (!isBlankOrLooseComment(state, number)) {
      const target = state.doc.line(number).to
      return target === selection.head ? tr : [tr, { selection: EditorSelection.cursor(target), sequential: true }]
    }
  }
  return tr
}))

/** The hidden blank range (from the field's atomic ranges) that holds `pos` inside it, or null. */
function hiddenRangeAt(state: EditorState, pos: number): { from: number; to: number } | null {
  let found: { from: number; to: number } | null = null
  state.field(blankLinesField, false)?.atomicRanges.between(pos, pos, (from, to) => {
    if (from < pos && pos < to) found = { from, to }
  })
  return found
}

/**
 * A keyboard motion that stops inside a hidden blank range goes to the range's start, the end
 * of the text above: the drawn line of a paragraph ends after its hidden line break, so End and
 * Shift+End would otherwise put the caret on the blank line below, where typing starts a new line.
 */
export const lineEndOffHiddenBlank = EditorState.transactionFilter.of(filterGuard((tr) => {
  if (tr.docChanged || !tr.selection || !tr.isUserEvent('select') || tr.isUserEvent('select.pointer')) return tr
  const state = tr.startState
  let isMoved = false
  const ranges = tr.newSelection.ranges.map((range) => {
    const hidden = hiddenRangeAt(state, range.head)
    if (!hidden) return range
    isMoved = true
    return range.empty ? EditorSelection.cursor(hidden.from) : EditorSelection.range(range.anchor, hidden.from)
  })
  return isMoved ? [tr, { selection: EditorSelection.create(ranges, tr.newSelection.mainIndex), sequential: true }] : tr
}))

/**
 * A plain press inside a hidden blank range starts the selection at the range's start (the end
 * of the text above); dragging extends to the range start nearest the pointer.
 */
export const blankLineMouseSelection = EditorView.mouseSelectionStyle.of((view, event) => {
  if (event.button !== 0 || event.detail > 1 || event.shiftKey || event.altKey) return null
  const at = (e: MouseEvent): number | null => {
    const pos = view.posAtCoords({ x: e.clientX, y: e.clientY }, false)
    const hidden = hiddenRangeAt(view.state, pos)
    return hidden ? hidden.from : null
  }
  const anchor = at(event)
  if (anchor === null) return null
  return {
    get(current) {
      const pos = view.posAtCoords({ x: current.clientX, y: current.clientY }, false)
      const head = at(current) ?? pos
      return EditorSelection.single(anchor, head)
    },
    update: () => false,
  }
})

function endsInsideBlock(tree: Tree, pos: number): boolean {
  for (let node: SyntaxNode | null = tree.resolve(pos, -1); node; node = node.parent) {
    if (/^(?:ListItem|Blockquote|FencedCode|CodeBlock|HTMLBlock|CommentBlock|Table)$/.test(node.name)) return true
  }
  return false
}

/**
 * When the caret leaves the kept line below a paragraph and the blank lines from it down are an
 * even number, one more line break goes in at its start, so that the blank lines below the text
 * form whole empty paragraphs instead of leaving a half one hidden.
 */
export const keptLineKeeper = EditorState.transactionFilter.of(filterGuard((tr) => {
  if (tr.docChanged || !tr.selection) return tr
  const state = tr.startState
  const kept = state.field(blankLinesField, false)?.kept ?? null
  if (kept === null) return tr
  const doc = state.doc
  const line = doc.lineAt(kept)
  if (doc.lineAt(tr.newSelection.main.head).number === line.number) return tr
  if (line.number === 1 || !blankText.test(line.text)) return tr
  const above = doc.line(line.number - 1)
  if (blankText.test(above.text) || endsInsideBlock(syntaxTree(state), above.to)) return tr
  let count = 0
  for (let number = line.number; number <= doc.lines && blankText.test(doc.line(number).text); number++) count++
  if (count % 2 !== 0) return tr
  return [tr, { changes: { from: line.from, insert: '\n' }, sequential: true }]
}))

/**
 * Where a caret on a hidden surplus blank line goes when the text view comes back: the end of
 * the text above, else the start of the text below; null when it is not on such a line.
 */
export function hiddenBlankExit(state: EditorState, pos: number): number | null {
  const line = state.doc.lineAt(pos)
  if (!isFreeBlank(state, line.number) || isEmptyParagraphLine(state, line.number)) return null
  return caretOffBlank(state, line.number)
}

/** The blank-lines field with its caret rules: what the text view needs for blank lines. */
export function blankLineHandling(): Extension {
  return [blankLinesField, blankLineDecorations, blankCoverage, blankCoverageKeeper, caretOffHiddenBlank, trailingBlankCaret, lineEndOffHiddenBlank, blankLineMouseSelection, keptLineKeeper]
}
