/**
 * The editor's blocks: whole-line ranges with a type, in document order, the rule by which runs
 * of blank lines stand for empty paragraphs, ordered-list renumbering and heading shifts. The
 * rules are plain functions; `block-classes.ts` draws the line classes from them.
 */
import { ensureSyntaxTree, syntaxTree } from '@codemirror/language'
import type { EditorState, Text } from '@codemirror/state'
import type { ChangeSpec } from '@codemirror/state'
import type { SyntaxNode, Tree } from '@lezer/common'
import { isEmptyHeading, isLoneEmptyListItem, syntaxTreeWithin } from '../functions/markdown/dialect'
import { listItemTextColumn } from '../functions/markdown/lines'
import { isBlockSettingsLine } from './block-settings'
import { isLooseComment } from './loose-comments'
import { locateSettingsComment } from './settings-comment'
import { commentsShownFacet, markdownViewFacet } from './view-facets'

/** Optional blanks, a list mark, then blanks or the line end. */
export const listMarkPattern = /^[ \t]*(?:[-*+]|\d{1,9}[.)])(?=[ \t]|$)[ \t]*/

/** One or more quote marks, each optional blanks, ">" and an optional blank. */
export const quotePrefixPattern = /^(?:[ \t]*>[ \t]?)+/

/**
 * The line numbers of a run of blank lines (`first` to `last`) that stand for empty paragraphs.
 * Between two blocks every second line from the second on counts, at the document start every
 * second line from the first, each only when at least one more blank line follows it.
 */
export function emptyBlockLines(first: number, last: number, isDocumentStart: boolean): number[] {
  const lines: number[] = []
  for (let line = isDocumentStart ? first : first + 1; line < last; line += 2) lines.push(line)
  return lines
}

/** How many empty paragraphs `count` blank lines stand for. */
export function emptyBlockCount(count: number, isDocumentStart: boolean): number {
  if (count <= 0) return 0
  return isDocumentStart ? Math.floor(count / 2) : Math.floor((count - 1) / 2)
}

/** A block range: whole lines with the block's type (see `blockRanges`). */
export interface BlockRange {
  from: number
  to: number
  type: 'paragraph' | 'heading' | 'listItem' | 'code' | 'quote' | 'table' | 'rule' | 'html' | 'reference' | 'frontmatter' | 'other'
  level: number
  hasOwnLine: boolean
  list?: number
  kind?: 'task' | 'number' | 'bullet'
}

/** Index of the last range that starts at or before `pos`; 0 before the first, −1 for none. */
export function blockIndexAt(ranges: readonly Pick<BlockRange, 'from'>[], pos: number): number {
  if (ranges.length === 0) return -1
  let low = 0
  let high = ranges.length - 1
  while (low < high) {
    const middle = (low + high + 1) >> 1
    if (ranges[middle].from <= pos) low = middle
    else high = middle - 1
  }
  return low
}

/** The few document operations these rules need; a CodeMirror `Text` has them. */
export interface LineDoc {
  readonly length: number
  lineAt(pos: number): { number: number; from: number; to: number; text: string }
  sliceString(from: number, to?: number): string
}

/** The line a range ends on: the line before when it ends exactly at a line start and is not empty. */
export function lastLineOf(doc: LineDoc, range: { from: number; to: number }): number {
  const line = doc.lineAt(range.to)
  return range.to > range.from && line.from === range.to && line.number > 1 ? line.number - 1 : line.number
}

const atxPattern = /^( {0,3})(#{1,6})(?=[ \t]|$)/
const setextPattern = /^ {0,3}(?:=+|-+)[ \t]*$/

/**
 * A heading's text with its level moved by `delta` (kept within 1 to 6): an ATX heading gets
 * the new number of "#"; a setext heading becomes one ATX line followed by the lines after its
 * underline. Any other text is returned unchanged.
 */
export function shiftHeading(text: string, level: number, delta: number, lineBreak = '\n'): string {
  if (delta === 0) return text
  const next = Math.min(6, Math.max(1, level + delta))
  const lines = text.split(lineBreak)
  const atx = atxPattern.exec(lines[0])
  if (atx) {
    lines[0] = atx[1] + '#'.repeat(next) + lines[0].slice(atx[0].length)
    return lines.join(lineBreak)
  }
  const underline = lines.findIndex((line, index) => index > 0 && setextPattern.test(line))
  if (underline < 0) return text
  const heading = `${'#'.repeat(next)} ${lines
    .slice(0, underline)
    .map((line) => line.trim())
    .join(' ')}`
  return [heading, ...lines.slice(underline + 1)].join(lineBreak)
}

/**
 * The change that shifts the heading of a block range by `delta`, leaving its settings comment
 * line untouched; null when nothing changes.
 */
export function shiftBlockHeading(
  doc: LineDoc,
  range: Pick<BlockRange, 'from' | 'to' | 'level' | 'hasOwnLine'>,
  delta: number,
): { from: number; to: number; insert: string } | null {
  let from = range.from
  if (range.hasOwnLine) {
    const line = doc.lineAt(range.from)
    if (line.to >= range.to) return null
    from = line.to + 1
  }
  const text = doc.sliceString(from, range.to)
  const shifted = shiftHeading(text, range.level, delta)
  return shifted === text ? null : { from, to: range.to, insert: shifted }
}

// ---------------------------------------------------------------------------------------------
// The block range list over the syntax tree.

function topLevelType(doc: Text, node: SyntaxNode): BlockRange['type'] {
  const name = node.name
  if (name === 'Paragraph') return 'paragraph'
  if (/^ATXHeading[1-6]$/.test(name)) return isEmptyHeading(doc, node) ? 'paragraph' : 'heading'
  if (/^SetextHeading[12]$/.test(name)) return 'heading'
  if (name === 'FencedCode' || name === 'CodeBlock') return 'code'
  if (name === 'Blockquote') return 'quote'
  if (name === 'Table') return 'table'
  if (name === 'HorizontalRule') return 'rule'
  if (name === 'HTMLBlock' || name === 'CommentBlock') return 'html'
  if (name === 'LinkReference') return 'reference'
  if (name === 'Frontmatter') return 'frontmatter'
  return 'other'
}

function lineEndOf(doc: Text, from: number, to: number): number {
  return doc.line(lastLineOf(doc, { from, to })).to
}

interface Walk {
  state: EditorState
  settingsComment: { from: number; to: number } | null
  isMarkdownView: boolean
}

/** True for a top-level comment block that is the settings comment of the node right after it. */
function isOwnCommentOf(walk: Walk, node: SyntaxNode): boolean {
  const next = node.nextSibling
  if (node.name !== 'CommentBlock' || !next) return false
  const doc = walk.state.doc
  const line = doc.lineAt(node.from)
  return lastLineOf(doc, node) === line.number && doc.lineAt(next.from).number === line.number + 1 && isBlockSettingsLine(walk.state, line)
}

/** Whether a top-level node gives no range of its own. */
function isSkipped(walk: Walk, node: SyntaxNode): boolean {
  if (node.name === 'Frontmatter') return !walk.isMarkdownView
  if (node.name !== 'CommentBlock') return false
  const comment = walk.settingsComment
  if (comment && node.from >= comment.from && node.from <= comment.to) return true
  return isOwnCommentOf(walk, node) || isLooseComment(walk.state, node)
}

/** The item of a list that a window's items start from: the one before the window's start, and one more as its neighbour. */
function firstItemFor(list: SyntaxNode, from: number): SyntaxNode | null {
  let item = list.childBefore(from + 1) ?? list.firstChild
  let previous = item?.prevSibling ?? null
  while (previous && previous.name !== 'ListItem') previous = previous.prevSibling
  return previous ?? item
}

/**
 * The ranges of a top-level node; a list gives one per item. Given a window, a list gives only
 * the items that meet it and one neighbour on each side, so that drawing a few lines of a long
 * list does not walk all its items.
 */
function nodeRanges(walk: Walk, node: SyntaxNode, ownLine: number | null, window?: { from: number; to: number }): BlockRange[] {
  const doc = walk.state.doc
  const startOf = (from: number, isFirst: boolean): number => (isFirst && ownLine !== null ? ownLine : doc.lineAt(from).from)
  if (node.name === 'BulletList' || node.name === 'OrderedList') {
    const ranges: BlockRange[] = []
    const first = window ? firstItemFor(node, window.from) : node.firstChild
    let before = first?.prevSibling ?? null
    while (before && before.name !== 'ListItem') before = before.prevSibling
    let isFirst = !before
    let isPastEnd = false
    for (let item = first; item; item = item.nextSibling) {
      if (item.name !== 'ListItem') continue
      if (window && item.from > window.to) {
        if (isPastEnd) break
        isPastEnd = true
      }
      const isLone = isLoneEmptyListItem(doc, item)
      const range: BlockRange = {
        from: startOf(item.from, isFirst),
        to: lineEndOf(doc, item.from, item.to),
        type: isLone ? 'paragraph' : 'listItem',
        level: 0,
        hasOwnLine: isFirst && ownLine !== null,
      }
      if (!isLone) {
        range.list = node.from
        range.kind = item.getChild('Task') ? 'task' : node.name === 'OrderedList' ? 'number' : 'bullet'
      }
      ranges.push(range)
      isFirst = false
    }
    return ranges
  }
  const type = topLevelType(doc, node)
  const level = type === 'heading' ? Number(node.name.slice(-1)) : 0
  return [{ from: startOf(node.from, true), to: lineEndOf(doc, node.from, node.to), type, level, hasOwnLine: ownLine !== null }]
}

function pushMerged(ranges: BlockRange[], range: BlockRange): void {
  const last = ranges[ranges.length - 1]
  if (last && range.from <= last.to) last.to = Math.max(last.to, range.to)
  else ranges.push(range)
}

function walkOf(state: EditorState): Walk {
  return { state, settingsComment: locateSettingsComment(state.doc), isMarkdownView: state.facet(markdownViewFacet) }
}

/** The top-level node at or before `pos`, or the first one. */
function topLevelBefore(tree: Tree, pos: number): SyntaxNode | null {
  let node: SyntaxNode | null = tree.topNode.firstChild
  if (!node) return null
  const at = tree.topNode.childBefore(pos + 1)
  return at ?? node
}

/**
 * The block ranges of a window of the document: from the top-level node before `from` to the
 * last one that starts at or before `to`. With `withNeighbours` (for drawing) the real block
 * before the window and one range after its end are included too.
 */
export function blockRangesIn(
  state: EditorState,
  from: number,
  to: number,
  { tree = syntaxTree(state), withNeighbours = false }: { tree?: Tree; withNeighbours?: boolean } = {},
): BlockRange[] {
  const walk = walkOf(state)
  let node = topLevelBefore(tree, from)
  if (withNeighbours && node) {
    let previous = node.prevSibling
    while (previous && isSkipped(walk, previous)) previous = previous.prevSibling
    if (previous) node = previous
  }
  const ranges: BlockRange[] = []
  let ownLine: number | null = null
  let isPastEnd = false
  for (; node; node = node.nextSibling) {
    if (node.from > to) {
      if (!withNeighbours || isPastEnd) break
      isPastEnd = true
    }
    if (isSkipped(walk, node)) {
      if (isOwnCommentOf(walk, node)) ownLine = state.doc.lineAt(node.from).from
      continue
    }
    const before = ranges.length
    for (const range of nodeRanges(walk, node, ownLine, withNeighbours ? { from, to } : undefined)) pushMerged(ranges, range)
    ownLine = null
    if (isPastEnd && ranges.length > before) break
  }
  return ranges
}

type RangeCache = { modes: Map<string, BlockRange[]> }
const rangeCache = new WeakMap<Tree, RangeCache>()

/**
 * The block list of the whole document, cached per syntax tree and view mode. The text view,
 * the Markdown view and the Markdown view with comments shown each have their own entry, since
 * front matter and loose comments give ranges in some of them and not in others. With
 * `complete` the tree is first parsed to the end, waiting up to 5 seconds.
 */
export function blockRanges(state: EditorState, { complete = false }: { complete?: boolean } = {}): BlockRange[] {
  const tree = complete ? syntaxTreeWithin(state, { wait: 5000 }) : syntaxTree(state)
  const isMarkdownView = state.facet(markdownViewFacet)
  const mode = isMarkdownView ? (state.facet(commentsShownFacet) ? 'markdown+comments' : 'markdown') : 'text'
  let cache = rangeCache.get(tree)
  if (!cache) rangeCache.set(tree, (cache = { modes: new Map() }))
  let ranges = cache.modes.get(mode)
  if (!ranges) cache.modes.set(mode, (ranges = blockRangesIn(state, 0, state.doc.length, { tree })))
  return ranges
}

/**
 * The innermost list item that holds the first non-blank character of the line at `pos` (after
 * its quote marks, so that a list inside a quote is found too), or null.
 */
export function listItemAt(state: EditorState, pos: number, { tree = syntaxTree(state) }: { tree?: Tree } = {}): SyntaxNode | null {
  const line = state.doc.lineAt(pos)
  const prefix = quotePrefixPattern.exec(line.text)?.[0].length ?? 0
  const rest = line.text.slice(prefix).search(/\S/)
  if (rest < 0) return null
  const offset = prefix + rest
  const at = line.from + offset
  for (let node: SyntaxNode | null = tree.resolve(at, 1); node; node = node.parent) {
    if (node.name === 'ListItem' && node.from <= at && at < Math.max(node.to, node.from + 1)) return node
  }
  return null
}

/** The column of a list item's text on its first line (see `listItemTextColumn`), quote marks left out. */
export function listContentIndent(doc: Text, item: SyntaxNode): number {
  const line = doc.lineAt(item.from)
  const prefix = quotePrefixPattern.exec(line.text)?.[0] ?? ''
  return listItemTextColumn(line.text.slice(prefix.length))
}

// ---------------------------------------------------------------------------------------------
// Renumbering ordered lists.

interface NumberedItem {
  from: number
  to: number
  number: number
  delimiter: string
}

function numberedItems(doc: Text, list: SyntaxNode): NumberedItem[] {
  if (list.name !== 'OrderedList') return []
  const items: NumberedItem[] = []
  for (let item = list.firstChild; item; item = item.nextSibling) {
    const mark = item.name === 'ListItem' ? item.getChild('ListMark') : null
    if (!mark) continue
    const match = /^(\d{1,9})([.)])$/.exec(doc.sliceString(mark.from, mark.to))
    if (match) items.push({ from: mark.from, to: mark.to, number: Number(match[1]), delimiter: match[2] })
  }
  return items
}

function nestedLists(list: SyntaxNode): SyntaxNode[] {
  const found: SyntaxNode[] = []
  const visit = (node: SyntaxNode): void => {
    for (let child = node.firstChild; child; child = child.nextSibling) {
      if (child.name === 'OrderedList' || child.name === 'BulletList') found.push(child)
      visit(child)
    }
  }
  visit(list)
  return found
}

function renumbered(items: NumberedItem[], isNested: boolean, moved: { from: number; to: number; wasSame: boolean } | null): ChangeSpec[] {
  if (items.length === 0) return []
  const changes: ChangeSpec[] = []
  const setNumber = (item: NumberedItem, number: number): void => {
    if (item.number !== number) changes.push({ from: item.from, to: item.to, insert: `${number}${item.delimiter}` })
  }
  const isSame = (list: NumberedItem[]): boolean => list.every((item) => item.number === list[0].number)
  const inside = moved ? items.filter((item) => item.from >= moved.from && item.from <= moved.to) : []
  if (moved && inside.length > 0) {
    const outside = items.filter((item) => !inside.includes(item))
    if (outside.length > (moved.wasSame ? 0 : 1) && isSame(outside)) {
      for (const item of items) setNumber(item, outside[0].number)
      return changes
    }
  } else if (isSame(items) && !(isNested && items.length === 1)) {
    return changes
  }
  const start = isNested ? 1 : Math.min(...items.map((item) => item.number))
  items.forEach((item, index) => setNumber(item, start + index))
  return changes
}

/**
 * The changes that renumber the ordered lists touching [from, to]: lists of one repeated number
 * stay so, any other list counts up, nested lists from 1 and top-level lists from their
 * smallest number. `moved` names the items just moved and whether their list had one number.
 */
export function renumberLists(
  state: EditorState,
  from: number,
  to: number,
  moved: { from: number; to: number; wasSame: boolean } | null = null,
): ChangeSpec[] {
  const tree = ensureSyntaxTree(state, Math.min(state.doc.length, to + 1), 1000) ?? syntaxTree(state)
  const changes: { from: number; to: number; insert: string }[] = []
  for (let node = tree.topNode.firstChild; node; node = node.nextSibling) {
    if (node.from > to) break
    if (node.to < from || (node.name !== 'OrderedList' && node.name !== 'BulletList')) continue
    for (const list of [node, ...nestedLists(node)]) {
      changes.push(...(renumbered(numberedItems(state.doc, list), list !== node, moved) as { from: number; to: number; insert: string }[]))
    }
  }
  return changes.sort((a, b) => a.from - b.from)
}

/** True when the line's item is in an ordered list of at least two items that all carry one number. */
export function isSameNumberList(state: EditorState, lineNumber: number): boolean {
  if (lineNumber < 1 || lineNumber > state.doc.lines) return false
  const item = listItemAt(state, state.doc.line(lineNumber).from)
  const list = item?.parent
  if (!list) return false
  const items = numberedItems(state.doc, list)
  return items.length >= 2 && items.every((entry) => entry.number === items[0].number)
}
