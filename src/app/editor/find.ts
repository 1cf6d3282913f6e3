/**
 * Find and replace over the text as the user sees it. In the text view the hidden marks, hidden
 * lines and hidden indentation are left out of a per-line searchable text that maps each of its
 * characters back to a document position, so a phrase is found across the marks of a bold word.
 * The Markdown view searches the text as written. Matches live in `findField`; the `findScan`
 * plugin fills it in time slices and draws the visible ones.
 */
import { ensureSyntaxTree, syntaxTree } from '@codemirror/language'
import { EditorSelection, StateEffect, StateField, type StateEffectType, type ChangeSet, type ChangeSpec, type EditorState, type Extension } from '@codemirror/state'
import { Decoration, EditorView, ViewPlugin, type DecorationSet, type ViewUpdate } from '@codemirror/view'
import type { SyntaxNode, Tree } from '@lezer/common'
import { firstIndexNotBefore } from '../functions/sorted'
import { locateSettingsComment } from './settings-comment'
import { scrollerOf, smoothScrollTo, clampScroll } from './scrolling'
import { commentsShownFacet, markdownViewFacet } from './view-facets'

/** What the user searches for; an empty `text` counts as no query. */
export interface FindQuery {
  text: string
  isCase: boolean
  isWord: boolean
}

/** A match: from the first matched shown character to after the last one. */
export interface Match {
  from: number
  to: number
}

/** A document range. */
export interface Range {
  from: number
  to: number
}

/** One line as searched, with the map from its indexes back to document positions. */
export interface SearchableLine {
  from: number
  text: string
  at(index: number): number
  owners: Range[]
}

/** What a stretch of the document hides, as `hiddenRanges` answers it. */
export interface HiddenRanges {
  hidden: Range[]
  breaks: number[]
  code: Range[]
  owners: Range[]
}

/** The find field's value. */
export interface FindValue {
  query: FindQuery | null
  matches: readonly Match[]
  isDone: boolean
}

/** Lines searched in one slice of a scan. */
export const sliceLines = 400
/** The time a scan works before it yields to the page, in milliseconds. */
export const sliceBudget = 6
/** The wait after the last edit before a rescan, in milliseconds. */
export const rescanDelay = 300
/** How close to an edge of the scroller a match may stand and still count as visible. */
export const visibleMargin = 24

const ownerTypes = new Set(['Emphasis', 'StrongEmphasis', 'Strikethrough', 'Underline', 'InlineCode', 'Link'])
const wholeNodeTypes = new Set(['EmphasisMark', 'StrikethroughMark', 'UnderlineMark', 'CodeMark', 'Comment', 'HorizontalRule'])
const breakTag = /^<br[ \t]*\/?[ \t]*>$/i

/** The range of the whole lines that `from`..`to` touches. */
function linesOf(state: EditorState, from: number, to: number): Range {
  return { from: state.doc.lineAt(from).from, to: state.doc.lineAt(to).to }
}

/** The end of the spaces and tabs from `pos` on (or before `pos` when `isBackward`). */
function blanksFrom(state: EditorState, pos: number, isBackward = false): number {
  const line = state.doc.lineAt(pos)
  const text = line.text
  let i = pos - line.from
  if (isBackward) {
    while (i > 0 && (text[i - 1] === ' ' || text[i - 1] === '\t')) i--
  } else {
    while (i < text.length && (text[i] === ' ' || text[i] === '\t')) i++
  }
  return line.from + i
}

function children(node: SyntaxNode, name: string): SyntaxNode[] {
  const found: SyntaxNode[] = []
  for (let child = node.firstChild; child; child = child.nextSibling) if (child.name === name) found.push(child)
  return found
}

function markdownViewHidden(state: EditorState, from: number, to: number, tree: Tree): HiddenRanges {
  const answer: HiddenRanges = { hidden: [], breaks: [], code: [], owners: [] }
  if (state.facet(commentsShownFacet)) return answer
  const comment = locateSettingsComment(state.doc)
  if (comment && comment.from <= to && comment.to >= from) answer.hidden.push({ from: comment.from, to: comment.to })
  tree.iterate({
    from,
    to,
    enter: (node) => {
      if (node.name === 'CommentBlock') {
        answer.hidden.push(linesOf(state, node.from, node.to))
        return false
      }
      if (node.name === 'Comment') answer.hidden.push({ from: node.from, to: node.to })
      return undefined
    },
  })
  return answer
}

/** The text view's hidden range for a heading mark. */
function headerMarkHidden(state: EditorState, mark: SyntaxNode): Range | null {
  const heading = mark.parent
  if (!heading) return null
  if (heading.name.startsWith('SetextHeading')) return linesOf(state, mark.from, mark.to)
  const line = state.doc.lineAt(mark.from)
  if (/^[ \t]*#{1,6}[ \t]*$/.test(line.text)) return null
  if (mark.from === heading.firstChild?.from) return { from: mark.from, to: blanksFrom(state, mark.to) }
  return { from: blanksFrom(state, mark.from, true), to: mark.to }
}

function listMarkHidden(state: EditorState, mark: SyntaxNode): Range | null {
  const item = mark.parent
  const list = item?.parent
  const line = state.doc.lineAt(mark.from)
  const isLone = list !== null && list !== undefined && children(list, 'ListItem').length === 1
  if (isLone && line.text.trim() === state.sliceDoc(mark.from, mark.to)) return null
  return { from: mark.from, to: blanksFrom(state, mark.to) }
}

/** The parts of a table row outside its cells: the pipes and the blanks around them. */
function rowGaps(row: SyntaxNode): Range[] {
  const gaps: Range[] = []
  let at = row.from
  for (const cell of children(row, 'TableCell')) {
    if (cell.from > at) gaps.push({ from: at, to: cell.from })
    at = cell.to
  }
  if (row.to > at) gaps.push({ from: at, to: row.to })
  return gaps
}

function textViewHidden(state: EditorState, from: number, to: number, tree: Tree): HiddenRanges {
  const answer: HiddenRanges = { hidden: [], breaks: [], code: [], owners: [] }
  const hide = (range: Range | null) => {
    if (range && range.to > range.from) answer.hidden.push(range)
  }
  const comment = locateSettingsComment(state.doc)
  if (comment && comment.from <= to && comment.to >= from) hide({ from: comment.from, to: comment.to })
  tree.iterate({
    from,
    to,
    enter: (ref) => {
      const name = ref.name
      if (ownerTypes.has(name)) answer.owners.push({ from: ref.from, to: ref.to })
      if (wholeNodeTypes.has(name)) return void hide({ from: ref.from, to: ref.to })
      switch (name) {
        case 'HeaderMark':
          return void hide(headerMarkHidden(state, ref.node))
        case 'Escape':
          return void hide({ from: ref.from, to: ref.from + 1 })
        case 'QuoteMark': {
          const next = state.sliceDoc(ref.to, ref.to + 1)
          return void hide({ from: ref.from, to: ref.to + (next === ' ' || next === '\t' ? 1 : 0) })
        }
        case 'ListMark':
          return void hide(listMarkHidden(state, ref.node))
        case 'TaskMarker':
          return void hide({ from: ref.from, to: blanksFrom(state, ref.to) })
        case 'TableHeader':
        case 'TableRow':
          for (const gap of rowGaps(ref.node)) hide(gap)
          return undefined
        case 'TableDelimiter':
          if (ref.node.parent?.name === 'Table') hide(linesOf(state, ref.from, ref.to))
          return undefined
        case 'HTMLTag':
          if (ref.node.parent?.name === 'TableCell' && breakTag.test(state.sliceDoc(ref.from, ref.to))) {
            hide({ from: ref.from, to: ref.to })
            answer.breaks.push(ref.from)
          }
          return undefined
        case 'Image':
          hide({ from: ref.from, to: ref.to })
          return false
        case 'Link': {
          const marks = children(ref.node, 'LinkMark')
          // Entered for its text, so that marks inside a link's text stay hidden as well.
          if (marks.length >= 2) {
            hide({ from: marks[0].from, to: marks[0].to })
            hide({ from: marks[1].from, to: ref.to })
          }
          return undefined
        }
        case 'Autolink':
          for (const mark of children(ref.node, 'LinkMark')) hide({ from: mark.from, to: mark.to })
          return false
        case 'FencedCode': {
          const marks = children(ref.node, 'CodeMark')
          if (marks[0]) hide(linesOf(state, marks[0].from, marks[0].to))
          if (marks.length > 1) hide(linesOf(state, marks[marks.length - 1].from, marks[marks.length - 1].to))
          answer.code.push({ from: ref.from, to: ref.to })
          return false
        }
        case 'CodeBlock':
          answer.code.push({ from: ref.from, to: ref.to })
          return false
        case 'Frontmatter':
        case 'CommentBlock':
          hide(linesOf(state, ref.from, ref.to))
          return false
        case 'HTMLBlock':
          return false
      }
      return undefined
    },
  })
  return answer
}

/** What the current view hides between `from` and `to`, with the code ranges and inline spans. */
export function hiddenRanges(state: EditorState, from: number, to: number, tree: Tree = syntaxTree(state)): HiddenRanges {
  return state.facet(markdownViewFacet) ? markdownViewHidden(state, from, to, tree) : textViewHidden(state, from, to, tree)
}

const byFrom = (a: Range, b: Range) => a.from - b.from || a.to - b.to

/** Sorted ranges with the overlapping ones joined; touching ones stay apart so a break keeps its own range. */
function joined(ranges: Range[]): Range[] {
  const sorted = ranges.slice().sort(byFrom)
  const out: Range[] = []
  for (const range of sorted) {
    const last = out[out.length - 1]
    if (last && range.from < last.to) last.to = Math.max(last.to, range.to)
    else out.push({ ...range })
  }
  return out
}

/** The searchable lines from line `first` to line `last`, both counted from 1. */
export function searchableText(state: EditorState, first: number, last = first, tree: Tree = syntaxTree(state)): SearchableLine[] {
  const doc = state.doc
  const start = doc.line(first).from
  const end = doc.line(last).to
  const found = hiddenRanges(state, start, end, tree)
  const hidden = joined(found.hidden)
  const breaks = new Set(found.breaks)
  const code = found.code.sort(byFrom)
  const owners = found.owners.sort(byFrom)
  const isText = !state.facet(markdownViewFacet)
  const lines: SearchableLine[] = []
  let h = 0
  let c = 0
  let o = 0
  for (let n = first; n <= last; n++) {
    const line = doc.line(n)
    while (h < hidden.length && hidden[h].to < line.from) h++
    while (c < code.length && code[c].to < line.from) c++
    while (o < owners.length && owners[o].to < line.from) o++
    const ranges: Range[] = []
    for (let i = h; i < hidden.length && hidden[i].from <= line.to; i++) {
      const from = Math.max(hidden[i].from, line.from)
      const to = Math.min(hidden[i].to, line.to)
      if (to > from || (breaks.has(hidden[i].from) && from === hidden[i].from)) ranges.push({ from, to })
    }
    const isInCode = c < code.length && code[c].from <= line.from && code[c].to >= line.from
    if (isText && !isInCode) {
      const blanks = blanksFrom(state, line.from)
      if (blanks > line.from) ranges.push({ from: line.from, to: blanks })
    }
    const lineOwners = owners.slice(o).filter((owner) => owner.from <= line.to && owner.to >= line.from)
    if (ranges.length === 0) {
      const lineFrom = line.from
      lines.push({ from: lineFrom, text: line.text, at: (index) => lineFrom + index, owners: lineOwners })
      continue
    }
    ranges.sort(byFrom)
    let text = ''
    const positions: number[] = []
    let at = line.from
    for (const range of ranges) {
      if (range.from > at) {
        text += doc.sliceString(at, range.from)
        for (let p = at; p < range.from; p++) positions.push(p)
      }
      if (breaks.has(range.from) && range.from >= at) {
        text += '\n'
        positions.push(range.from)
      }
      at = Math.max(at, range.to)
    }
    if (line.to > at) {
      text += doc.sliceString(at, line.to)
      for (let p = at; p < line.to; p++) positions.push(p)
    }
    lines.push({ from: line.from, text, at: (index) => positions[index] ?? line.to, owners: lineOwners })
  }
  return lines
}

/** The shown characters between `from` and `to`, or null when `to` lies beyond the line of `from`. */
export function shownTextBetween(state: EditorState, from: number, to: number): string | null {
  const line = state.doc.lineAt(from)
  if (to > line.to) return null
  const [searchable] = searchableText(state, line.number)
  let text = ''
  for (let i = 0; i < searchable.text.length; i++) {
    const pos = searchable.at(i)
    if (pos >= from && pos < to) text += searchable.text[i]
  }
  return text
}

/** The text lower-cased character by character, keeping its length so that indexes stay aligned. */
export function caseFold(text: string): string {
  const lower = text.toLowerCase()
  if (lower.length === text.length) return lower
  let out = ''
  for (const char of text) {
    const folded = char.toLowerCase()
    out += folded.length === char.length ? folded : char
  }
  return out
}

/** The lines a search covers: the focused section's, or the whole document. */
export function findLineRange(state: EditorState): { first: number; last: number } {
  const focused = focusedLines.of(state)
  return focused ?? { first: 1, last: state.doc.lines }
}

/** Where the section focus tells find which lines it covers; the section focus fills it. */
export const focusedLines: { of(state: EditorState): { first: number; last: number } | null } = { of: () => null }

const wordChar = /^[\p{L}\p{N}_]$/u

function charBefore(text: string, index: number): string {
  if (index <= 0) return ''
  const code = text.charCodeAt(index - 1)
  if (code >= 0xdc00 && code <= 0xdfff && index >= 2) return text.slice(index - 2, index)
  return text[index - 1]
}

function charAt(text: string, index: number): string {
  if (index >= text.length) return ''
  return String.fromCodePoint(text.codePointAt(index)!)
}

/** Whether a hit of `needle` from `start` to `end` stands as a whole word in `haystack`. */
export function wholeWordRule(needle: string, haystack: string, start: number, end: number): boolean {
  const isFirstWord = wordChar.test(charAt(needle, 0))
  const isLastWord = wordChar.test(charBefore(needle, needle.length))
  if (isFirstWord && wordChar.test(charBefore(haystack, start))) return false
  if (isLastWord && wordChar.test(charAt(haystack, end))) return false
  return true
}

/** The matches of a query in the given searchable lines. */
export function matchesInLines(lines: readonly SearchableLine[], query: FindQuery): Match[] {
  const needle = query.isCase ? query.text : caseFold(query.text)
  const matches: Match[] = []
  if (needle.length === 0) return matches
  for (const line of lines) {
    const haystack = query.isCase ? line.text : caseFold(line.text)
    let index = haystack.indexOf(needle)
    while (index >= 0) {
      const end = index + needle.length
      if (!query.isWord || wholeWordRule(needle, haystack, index, end)) {
        matches.push({ from: line.at(index), to: line.at(end - 1) + 1 })
        index = haystack.indexOf(needle, end)
      } else {
        index = haystack.indexOf(needle, index + 1)
      }
    }
  }
  return matches
}

/** The syntax tree parsed at least up to `to`, working for at most `budget` milliseconds. */
function treeUpTo(state: EditorState, to: number, budget: number): Tree {
  return ensureSyntaxTree(state, to, budget) ?? syntaxTree(state)
}

/** All matches of a query in the lines that a search covers; none for an empty query. */
export function findMatches(state: EditorState, query: FindQuery | null): Match[] {
  if (!query || query.text === '') return []
  const { first, last } = findLineRange(state)
  const tree = treeUpTo(state, state.doc.line(last).to, 2000)
  return matchesInLines(searchableText(state, first, last, tree), query)
}

/** Sets the query (null or an empty text clears it). */
export const setFindQueryEffect = StateEffect.define<FindQuery | null>()
/** A scan's result, taken only for the very query object that the field holds. */
export const findResultsEffect = StateEffect.define<{ query: FindQuery; matches: readonly Match[] }>()
/** Effects after which the matches are dropped until the next scan (the section focus adds its own). */
export const findResetEffects: StateEffectType<unknown>[] = []

function mapMatches(matches: readonly Match[], tr: { changes: ChangeSet }): Match[] {
  const changed: Range[] = []
  tr.changes.iterChangedRanges((fromA, toA) => changed.push({ from: fromA, to: toA }))
  const out: Match[] = []
  for (const match of matches) {
    const isTouched = changed.some((c) => (c.from < match.to && c.to > match.from) || (c.from === c.to && c.from > match.from && c.from < match.to))
    if (isTouched) continue
    const from = tr.changes.mapPos(match.from, 1)
    const to = tr.changes.mapPos(match.to, -1)
    if (to > from) out.push({ from, to })
  }
  return out
}

/** The query, its matches in document order, and whether the matches are final. */
export const findField = StateField.define<FindValue>({
  create: () => ({ query: null, matches: [], isDone: true }),
  update(value, tr) {
    let next = value
    if (tr.docChanged && (next.matches.length > 0 || next.query)) {
      next = { query: next.query, matches: mapMatches(next.matches, tr), isDone: false }
    }
    for (const effect of tr.effects) {
      if (effect.is(setFindQueryEffect)) {
        const query = effect.value && effect.value.text !== '' ? effect.value : null
        next = { query, matches: [], isDone: query === null }
      } else if (effect.is(findResultsEffect)) {
        if (effect.value.query === next.query) next = { query: next.query, matches: effect.value.matches, isDone: true }
      } else if (findResetEffects.some((type) => effect.is(type))) {
        next = { query: next.query, matches: [], isDone: next.query === null }
      }
    }
    return next
  },
})

/** The index of the match that equals the main selection exactly, else -1. */
export function currentMatchIndex(state: EditorState): number {
  const { matches } = state.field(findField, false) ?? { matches: [] }
  const { from, to } = state.selection.main
  const index = firstAtOrAfter(matches, from)
  return matches[index]?.from === from && matches[index].to === to ? index : -1
}

/** The index of the first match that starts at or after `pos`, or the match count. */
function firstAtOrAfter(matches: readonly Match[], pos: number): number {
  return firstIndexNotBefore(matches.length, (index) => matches[index].from < pos)
}

/** Selects the next (or previous) match, wrapping around; false when there is none. */
export function selectNextMatch(view: EditorView, isBackward = false): boolean {
  const { matches } = view.state.field(findField)
  if (matches.length === 0) return false
  const current = currentMatchIndex(view.state)
  const selection = view.state.selection.main
  let index: number
  if (current >= 0) index = current + (isBackward ? -1 : 1)
  else if (isBackward) index = firstAtOrAfter(matches, selection.from) - 1
  else index = firstAtOrAfter(matches, selection.empty ? selection.head : selection.to)
  index = (index + matches.length) % matches.length
  const match = matches[index]
  view.dispatch({ selection: EditorSelection.single(match.from, match.to), userEvent: 'select.find' })
  scrollMatchIntoView(view, match.from, match.to)
  return true
}

/** Scrolls so that the line at `from` stands a third down the scroller, unless `from`..`to` is well in view. */
export function scrollMatchIntoView(view: EditorView, from: number, to = from): void {
  const scroller = scrollerOf(view)
  view.requestMeasure({
    key: 'findMatchIntoView',
    read: () => {
      const box = scroller.getBoundingClientRect()
      const top = view.documentTop + view.lineBlockAt(from).top - box.top
      const bottom = view.documentTop + view.lineBlockAt(to).bottom - box.top
      if (top >= visibleMargin && bottom <= scroller.clientHeight - visibleMargin) return null
      return scroller.scrollTop + top - scroller.clientHeight / 3
    },
    write: (target) => {
      if (target === null) return
      smoothScrollTo(view, () => clampScroll(scroller, target))
    },
  })
}

/** The innermost table cell around `pos`, if any. */
function cellAt(state: EditorState, pos: number): SyntaxNode | null {
  for (let node: SyntaxNode | null = syntaxTree(state).resolveInner(pos, 1); node; node = node.parent) {
    if (node.name === 'TableCell') return node
  }
  return null
}

/** A text made fit for a table cell: line breaks as "<br>" (trailing ones dropped), "|" escaped, tabs as spaces. */
export function cellText(text: string): string {
  const lines = text.replace(/(?:\r\n?|\n)+$/, '').split(/\r\n?|\n/)
  return lines.join('<br>').replace(/(\\*)\|/g, (all, slashes: string) => (slashes.length % 2 === 0 ? `${slashes}\\|` : all)).replace(/\t/g, ' ')
}

/** The changes that replace a match with `text`, taking along the marks of the spans it wholly holds. */
export function replacementChanges(state: EditorState, match: Match, text: string): ChangeSpec[] {
  const insert = cellAt(state, match.from) ? cellText(text) : text
  if (state.facet(markdownViewFacet)) return [{ from: match.from, to: match.to, insert }]
  const [line] = searchableText(state, state.doc.lineAt(match.from).number)
  const shown: number[] = []
  for (let i = 0; i < line.text.length; i++) {
    const pos = line.at(i)
    if (line.text[i] === '\n' && state.sliceDoc(pos, pos + 1) !== '\n') continue
    shown.push(pos)
  }
  const ranges: Range[] = []
  for (const pos of shown) {
    if (pos < match.from || pos >= match.to) continue
    const last = ranges[ranges.length - 1]
    if (last && last.to === pos) last.to = pos + 1
    else ranges.push({ from: pos, to: pos + 1 })
  }
  if (ranges.length === 0) return [{ from: match.from, to: match.to, insert }]
  for (const owner of line.owners) {
    const inside = shown.filter((pos) => pos >= owner.from && pos < owner.to)
    if (!inside.every((pos) => pos >= match.from && pos < match.to)) continue
    if (owner.from <= match.from) {
      // A span whose whole text is replaced by nothing goes with its marks: empty marks would
      // show as literal characters, and "****" alone on a line reads as a rule.
      if (insert === '' && inside.length > 0) ranges.push({ from: owner.from, to: owner.to })
      continue
    }
    if (inside.length > 0 || owner.to <= match.to) ranges.push({ from: owner.from, to: owner.to })
  }
  // An escaped character that is replaced takes its hidden backslash along; left behind, the
  // backslash would escape the new text or show as a character of its own.
  syntaxTree(state).iterate({
    from: match.from,
    to: match.to,
    enter: (ref) => {
      if (ref.name === 'Escape' && ref.from + 1 >= match.from && ref.from + 1 < match.to) ranges.push({ from: ref.from, to: ref.to })
    },
  })
  ranges.sort(byFrom)
  const merged: Range[] = []
  for (const range of ranges) {
    const last = merged[merged.length - 1]
    if (last && range.from <= last.to) last.to = Math.max(last.to, range.to)
    else merged.push({ ...range })
  }
  return merged.map((range, i) => ({ from: range.from, to: range.to, insert: i === 0 ? insert : '' }))
}

type Replacement = { from: number; to: number; insert: string }

/** Replaces the selected match and selects the next; without one it finds the next. */
export function replaceCurrent(view: EditorView, text: string): void {
  const index = currentMatchIndex(view.state)
  if (index < 0) return void selectNextMatch(view)
  const match = view.state.field(findField).matches[index]
  const specs = replacementChanges(view.state, match, text) as Replacement[]
  // The first change comes first in the document, so nothing before it moves.
  const caret = specs[0].from + specs[0].insert.length
  view.dispatch({ changes: specs, selection: EditorSelection.cursor(caret), userEvent: 'input.replace' })
  selectNextMatch(view)
}

/** Replaces every match of the field's query in one step; answers how many. */
export function replaceAllMatches(view: EditorView, text: string): number {
  const matches = findMatches(view.state, view.state.field(findField).query)
  if (matches.length === 0) return 0
  const specs: Replacement[] = []
  const all: Replacement[] = []
  for (const match of matches) {
    for (const spec of replacementChanges(view.state, match, text) as Replacement[]) all.push(spec)
  }
  all.sort(byFrom)
  let end = -1
  for (const spec of all) {
    // Two matches never share a range; should a span's marks be claimed twice, the first claim wins.
    if (spec.from < end) continue
    specs.push(spec)
    end = spec.to
  }
  view.dispatch({ changes: specs, userEvent: 'input.replace.all' })
  return matches.length
}

/** The shown text of a selection on one line, or null when it is empty, spans lines or shows nothing. */
export function selectionQuery(state: EditorState): string | null {
  const { from, to, empty } = state.selection.main
  if (empty) return null
  const text = shownTextBetween(state, from, to)
  return text ? text : null
}

const matchMark = Decoration.mark({ class: 'cm-find-match' })
const currentMark = Decoration.mark({ class: 'cm-find-match cm-find-current' })

function matchDecorations(view: EditorView): DecorationSet {
  const { matches } = view.state.field(findField)
  const { from: selFrom, to: selTo } = view.state.selection.main
  const marks = []
  for (const visible of view.visibleRanges) {
    for (let i = firstAtOrAfter(matches, visible.from - 1); i < matches.length && matches[i].from <= visible.to; i++) {
      const match = matches[i]
      if (match.to <= match.from || match.to < visible.from) continue
      marks.push((match.from === selFrom && match.to === selTo ? currentMark : matchMark).range(match.from, match.to))
    }
  }
  return Decoration.set(marks, true)
}

/** Yields to the page: a new task after the current one. */
const nextTurn = (run: () => void) => setTimeout(run, 0)

/** The scanning and drawing half of find. */
const scanPlugin = ViewPlugin.fromClass(
  class {
    decorations: DecorationSet
    private timer: ReturnType<typeof setTimeout> | null = null
    private scanId = 0

    constructor(readonly view: EditorView) {
      this.decorations = matchDecorations(view)
      if (view.state.field(findField).query) this.scan()
    }

    update(update: ViewUpdate): void {
      const field = update.state.field(findField)
      const before = update.startState.field(findField)
      if (!field.query) {
        this.cancel()
      } else if (
        field.query !== before.query ||
        update.state.facet(markdownViewFacet) !== update.startState.facet(markdownViewFacet) ||
        update.state.facet(commentsShownFacet) !== update.startState.facet(commentsShownFacet) ||
        update.transactions.some((tr) => tr.effects.some((effect) => findResetEffects.some((type) => effect.is(type))))
      ) {
        this.cancel()
        this.scan()
      } else if (update.docChanged || syntaxTree(update.state) !== syntaxTree(update.startState)) {
        this.cancel()
        this.timer = setTimeout(() => {
          this.timer = null
          this.scan()
        }, rescanDelay)
      }
      if (field !== before || update.selectionSet || update.viewportChanged) this.decorations = matchDecorations(update.view)
    }

    cancel(): void {
      if (this.timer !== null) clearTimeout(this.timer)
      this.timer = null
      this.scanId++
    }

    scan(): void {
      const id = ++this.scanId
      const state = this.view.state
      const query = state.field(findField).query
      if (!query) return
      const { first, last } = findLineRange(state)
      const matches: Match[] = []
      let line = first
      const work = () => {
        if (id !== this.scanId || this.view.state.doc !== state.doc) return
        const began = performance.now()
        while (line <= last && performance.now() - began < sliceBudget) {
          const end = Math.min(last, line + sliceLines - 1)
          const tree = treeUpTo(state, state.doc.line(end).to, 2)
          for (const match of matchesInLines(searchableText(state, line, end, tree), query)) matches.push(match)
          line = end + 1
        }
        if (line <= last) return void nextTurn(work)
        const now = this.view.state
        if (now.doc === state.doc && now.field(findField).query === query) {
          this.view.dispatch({ effects: findResultsEffect.of({ query, matches }) })
        }
      }
      // Started after the update that asked for it, since a plugin may not dispatch during one.
      queueMicrotask(work)
    }

    destroy(): void {
      this.cancel()
    }
  },
  { decorations: (plugin) => plugin.decorations },
)

const matchTheme = EditorView.baseTheme({
  '.cm-find-match': { backgroundColor: 'var(--color--highlight--background)', borderRadius: '2px' },
  '.cm-find-match.cm-find-current': {
    backgroundColor: 'var(--color--highlight--current--background)',
    color: 'var(--color--highlight--current--text)',
  },
})

/** The find field with the plugin that scans in slices and draws the visible matches. */
export function findScan(): Extension {
  return [findField, scanPlugin, matchTheme]
}
