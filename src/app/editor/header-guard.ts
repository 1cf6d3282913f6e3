/**
 * Protects the header (front matter and the document settings comment) from ordinary edits in the
 * text view, and in the Markdown view while comments are hidden.
 */
import { ChangeSet, EditorSelection, EditorState, Transaction, type ChangeSpec, type SelectionRange, type Text, type TransactionSpec, type Extension } from '@codemirror/state'
import { frontMatterClosingLine } from '@/app/functions/markdown/dialect-frontmatter'
import { locateSettingsComment } from './settings-comment'
import { commentsShownFacet, markdownViewFacet } from './view-facets'

/** The end of the closed front matter's closing line, or null when the text has none. */
function frontMatterEnd(doc: Text): number | null {
  const closing = frontMatterClosingLine(doc.lines, (index) => doc.line(index + 1).text)
  return closing === null || closing < 0 ? null : doc.line(closing + 1).to
}

/** A range of whole lines protected from ordinary edits. */
export interface HeaderRange {
  from: number
  to: number
}

function headerOf(doc: Text, isMarkdownView: boolean): HeaderRange | null {
  const comment = locateSettingsComment(doc)
  const frontMatter = isMarkdownView ? null : frontMatterEnd(doc)
  if (comment) return { from: frontMatter !== null ? 0 : comment.from, to: comment.to }
  return frontMatter !== null ? { from: 0, to: frontMatter } : null
}

/**
 * The protected header: the settings comment's range, reaching back to the document start
 * when the text begins with front matter; without a comment, the front matter alone. In the
 * Markdown view only the settings comment is protected.
 */
export function headerRange(state: EditorState): HeaderRange | null {
  return headerOf(state.doc, state.facet(markdownViewFacet))
}

/** The first place after the header where a selection may start. */
function bodyPlace(doc: Text, header: HeaderRange, isMarkdownView: boolean): number {
  const last = doc.lineAt(header.to).number
  if (last === doc.lines) return doc.length
  let target = last + 1
  while (target < doc.lines && doc.line(target).text.trim() === '') target++
  const blanks = target - last - 1
  if (isMarkdownView) target = Math.min(target, last + 2)
  else if (blanks >= 3) target = last + 2
  return doc.line(target).from
}

function isGuarded(state: EditorState): boolean {
  return !(state.facet(markdownViewFacet) && state.facet(commentsShownFacet))
}

/**
 * Rewrites changes so that none lands inside the header: a change before the header, a
 * deletion up to its start and a change after its line break pass; of a change that touches
 * the header, the part before it still deletes up to its start and the rest, with its inserted
 * text, lands right after the header's line break (on a new line when the header ends the
 * document). A deletion may not join the header's first line to the line above it.
 */
export function moveEditsBelowHeader(doc: Text, changes: ChangeSet, header: HeaderRange): ChangeSet {
  const specs: ChangeSpec[] = []
  const afterBreak = header.to < doc.length ? header.to + 1 : null
  // Keeps the line break right before the header, so the header still starts a line.
  const clipBefore = (from: number) =>
    header.from > 0 && from > 0 && from < header.from && doc.sliceString(from - 1, from) !== '\n' ? header.from - 1 : header.from
  changes.iterChanges((fromA, toA, _fromB, _toB, inserted) => {
    const text = inserted.toString()
    if (toA < header.from || (fromA < toA && toA === header.from)) {
      const to = toA === header.from ? clipBefore(fromA) : toA
      if (to > fromA || text) specs.push({ from: fromA, to: Math.max(fromA, to), insert: text })
      return
    }
    if (afterBreak !== null && fromA >= afterBreak) {
      specs.push({ from: fromA, to: toA, insert: text })
      return
    }
    if (fromA < header.from) {
      const to = clipBefore(fromA)
      if (to > fromA) specs.push({ from: fromA, to })
    }
    if (afterBreak !== null) {
      const to = Math.max(afterBreak, toA)
      if (to > afterBreak || text) specs.push({ from: afterBreak, to, insert: text })
    } else if (text) specs.push({ from: doc.length, insert: '\n' + text })
  })
  return ChangeSet.of(specs, doc.length)
}

function touchesHeader(doc: Text, changes: ChangeSet, header: HeaderRange): boolean {
  const afterBreak = header.to < doc.length ? header.to + 1 : Infinity
  let touches = false
  changes.iterChangedRanges((fromA, toA) => {
    if (toA < header.from || (fromA < toA && toA === header.from) || fromA >= afterBreak) return
    touches = true
  })
  // A deletion that would join the header to the line above counts as touching too.
  if (!touches && header.from > 0)
    changes.iterChangedRanges((fromA, toA) => {
      if (fromA < toA && toA === header.from && fromA > 0 && doc.sliceString(fromA - 1, fromA) !== '\n') touches = true
    })
  return touches
}

function raiseSelection(selection: EditorSelection, header: HeaderRange, place: number): EditorSelection | null {
  const raise = (pos: number) => (pos >= header.from && pos < place ? place : pos)
  let changed = false
  const ranges = selection.ranges.map((range: SelectionRange) => {
    const anchor = raise(range.anchor)
    const head = raise(range.head)
    if (anchor === range.anchor && head === range.head) return range
    changed = true
    return EditorSelection.range(anchor, head)
  })
  return changed ? EditorSelection.create(ranges, selection.mainIndex) : null
}

const keptEvents = ['format.document', 'undo', 'redo']

/**
 * The transaction filter that protects the header in the text view and in the Markdown view
 * while comments are hidden: ordinary edits that touch it are moved below it, and no
 * selection may start inside it. Changes of the document settings themselves, undo and redo
 * keep their changes; so do changes that no user made (a reload of the file from disk must
 * stay equal to the file).
 */
export const headerGuard = EditorState.transactionFilter.of((tr) => {
  const start = tr.startState
  if (!isGuarded(start)) return tr
  const isMarkdownView = start.facet(markdownViewFacet)
  const userEvent = tr.annotation(Transaction.userEvent)
  const keeps = tr.changes.empty || userEvent === undefined || keptEvents.some((event) => tr.isUserEvent(event))
  const header = keeps ? null : headerOf(start.doc, isMarkdownView)
  if (header && touchesHeader(start.doc, tr.changes, header)) {
    const changes = moveEditsBelowHeader(start.doc, tr.changes, header)
    let selection: EditorSelection
    if (tr.selection && tr.selection.ranges.every((range) => range.empty)) {
      let end = -1
      changes.iterChangedRanges((_fromA, _toA, _fromB, toB) => (end = toB))
      selection = end < 0 ? start.selection.map(changes) : EditorSelection.single(end)
    } else selection = start.selection.map(changes)
    const doc = changes.apply(start.doc)
    const newHeader = headerOf(doc, isMarkdownView)
    if (newHeader) selection = raiseSelection(selection, newHeader, bodyPlace(doc, newHeader, isMarkdownView)) ?? selection
    const spec: TransactionSpec = {
      changes,
      selection,
      effects: tr.effects,
      scrollIntoView: tr.scrollIntoView,
      annotations: [
        ...(userEvent !== undefined ? [Transaction.userEvent.of(userEvent)] : []),
        ...(tr.annotation(Transaction.addToHistory) !== undefined ? [Transaction.addToHistory.of(tr.annotation(Transaction.addToHistory)!)] : []),
      ],
    }
    return spec
  }
  if (tr.changes.empty && !tr.selection) return tr
  const newHeader = headerOf(tr.newDoc, isMarkdownView)
  if (!newHeader) return tr
  const raised = raiseSelection(tr.newSelection, newHeader, bodyPlace(tr.newDoc, newHeader, isMarkdownView))
  return raised ? [tr, { selection: raised, sequential: true }] : tr
})

/** The header's protection, as the views' extension lists take it. */
export function headerProtection(): Extension {
  return headerGuard
}
