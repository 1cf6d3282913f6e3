/**
 * Moving whole blocks up and down: past an empty block, before the previous block or section,
 * or swapping with the next one. Each move is one undo step with the user event "move.block";
 * the moved lines slide to their new place, and a move that cannot happen makes the block bump.
 */
import { isolateHistory } from '@codemirror/commands'
import { syntaxTree } from '@codemirror/language'
import { Annotation, ChangeSet, EditorSelection, Prec, StateEffect, StateField, type EditorState, type Text, type Extension, type Transaction, type TransactionSpec } from '@codemirror/state'
import { Decoration, EditorView, keymap, type DecorationSet } from '@codemirror/view'
import type { SyntaxNode } from '@lezer/common'
import { keyBindingOf } from '@/config/app/shortcuts'
import { fullyParsed } from '@/app/functions/markdown/dialect'
import { looksLikeListMarker } from '@/app/functions/markdown/lines'
import { moveTableRow, tableRowBlock } from './table-commands'
import { locateSettingsComment } from './settings-comment'
import { blockRanges, emptyBlockCount, isSameNumberList, lastLineOf, listContentIndent, listItemAt, renumberLists, shiftBlockHeading, type BlockRange } from './block-structure'

/** A part of a move: its old lines and its new first line. */
export interface SlidePart {
  from: number
  to: number
  newFrom: number
}

/** The slide record of a move. */
export interface Slide {
  above: SlidePart
  below: SlidePart
}

/** The slide record that a move transaction carries. */
export const slideAnnotation = Annotation.define<Slide>()

/** A block that could not move. */
export interface Bump {
  from: number
  to: number
  kind: BlockRange['type'] | 'tableRow'
  level: number
  columns?: number
}

/** A move: the transaction spec with its slide record. */
export interface BlockMove {
  spec: TransactionSpec
  slide: Slide
  /** The moved range in the new text, for renumbering. */
  moved: { from: number; to: number }
}

export type Direction = 'up' | 'down'

/**
 * Where the movable text begins: after the front matter and after the document settings comment.
 * Nothing moves into the head, and a block passes empty blocks below it as it would below front
 * matter.
 */
function headerEnd(state: EditorState): number {
  const first = syntaxTree(state).topNode.firstChild
  const frontMatter = first?.name === 'Frontmatter' ? first.to : 0
  return Math.max(frontMatter, locateSettingsComment(state.doc)?.to ?? 0)
}

const isListItem = (block: BlockRange | undefined) => block?.type === 'listItem'
const isNumbered = (state: EditorState, block: BlockRange) => /^[ \t]*\d/.test(state.doc.lineAt(block.from).text)

/** Whether two blocks are list items of the same sort (both numbered or both not). */
function isItemPair(state: EditorState, a: BlockRange | undefined, b: BlockRange | undefined): boolean {
  return !!a && !!b && isListItem(a) && isListItem(b) && isNumbered(state, a) === isNumbered(state, b)
}

/** The separator for a new pair of neighbours, reusing the text that stood between the old pair. */
function separator(state: EditorState, old: string, wasPair: boolean, first: BlockRange | undefined, second: BlockRange | undefined): string {
  if (!first || !second) return old
  const breaks = old.split('\n').length - 1
  if (isItemPair(state, first, second)) return wasPair ? old : '\n'
  return breaks >= 2 ? old : '\n\n'
}

/** The blocks the selection covers, a heading standing for its whole section; null for none. */
function selectedBlocks(state: EditorState, blocks: readonly BlockRange[]): { from: number; to: number } | null {
  const { from, to } = state.selection.main
  const lastLine = state.doc.lineAt(to)
  let first = blocks.findIndex((block) => block.to >= from)
  if (first < 0) return null
  let last = first
  while (last + 1 < blocks.length && blocks[last + 1].from <= lastLine.to) last++
  if (blocks[first].from > lastLine.to) {
    // Between blocks: the block above moves.
    if (first === 0) return null
    first = last = first - 1
  }
  const sectionEnd = (index: number) => {
    const level = blocks[index].level
    let end = index
    while (end + 1 < blocks.length && !(blocks[end + 1].type === 'heading' && blocks[end + 1].level <= level)) end++
    return end
  }
  if (blocks[first].type === 'heading') last = Math.max(last, sectionEnd(first))
  if (blocks[last].type === 'heading') last = sectionEnd(last)
  return { from: first, to: last }
}

/**
 * Moves the run of blocks `from`…`to` (indexes) before the block `before` (an index; the block
 * count for the end), shifting the span's headings by `levelDelta`. `moving` says which part
 * the selection goes with: the span, or the blocks between it and the target. Null when the
 * target lies inside or right after the span.
 */
export function moveBlocks(
  state: EditorState,
  blocks: readonly BlockRange[],
  { from, to, before, levelDelta = 0, moving = 'span' }: { from: number; to: number; before: number; levelDelta?: number; moving?: 'span' | 'other' },
): BlockMove | null {
  if (before >= from && before <= to + 1) return null
  if (from < 0 || to >= blocks.length || before < 0 || before > blocks.length) return null
  const doc = state.doc
  const top = headerEnd(state)
  if (blocks[from].from < top || (before < blocks.length && blocks[before].from < top)) return null
  const isUp = before < from
  const upper = isUp ? { first: before, last: from - 1 } : { first: from, last: to }
  const lower = isUp ? { first: from, last: to } : { first: to + 1, last: before - 1 }
  const spanPart = isUp ? lower : upper
  const partText = (part: { first: number; last: number }) => {
    const start = blocks[part.first].from
    let text = doc.sliceString(start, blocks[part.last].to)
    if (levelDelta !== 0 && part === spanPart) {
      for (let i = part.last; i >= part.first; i--) {
        if (blocks[i].type !== 'heading') continue
        const change = shiftBlockHeading(doc, blocks[i], levelDelta)
        if (change) text = text.slice(0, change.from - start) + change.insert + text.slice(change.to - start)
      }
    }
    return text
  }
  const previous = blocks[upper.first - 1]
  const next = blocks[lower.last + 1]
  // Below the document's head (front matter, the settings comment) the change starts at the
  // first moved block: the head and the text after it stay as they are and out of the change,
  // so the header guard has nothing to rewrite.
  const isBelowHead = !previous || previous.type === 'frontmatter'
  const regionFrom = isBelowHead ? blocks[upper.first].from : previous.to
  const regionTo = next ? next.from : doc.length
  const oldA = doc.sliceString(regionFrom, blocks[upper.first].from)
  const oldB = doc.sliceString(blocks[upper.last].to, blocks[lower.first].from)
  const oldC = doc.sliceString(blocks[lower.last].to, regionTo)
  const sepA = isBelowHead ? '' : separator(state, oldA, isItemPair(state, previous, blocks[upper.first]), previous, blocks[lower.first])
  const sepB = separator(state, oldB, isItemPair(state, blocks[upper.last], blocks[lower.first]), blocks[lower.last], blocks[upper.first])
  const sepC = separator(state, oldC, isItemPair(state, blocks[lower.last], next), blocks[upper.last], next)
  const lowerText = partText(lower)
  const upperText = partText(upper)
  const insert = sepA + lowerText + sepB + upperText + sepC
  const newLowerFrom = regionFrom + sepA.length
  const newUpperFrom = newLowerFrom + lowerText.length + sepB.length
  const movingPart = (moving === 'span') === isUp ? lower : upper
  const oldStart = blocks[movingPart.first].from
  const oldEnd = blocks[movingPart.last].to
  const newStart = movingPart === lower ? newLowerFrom : newUpperFrom
  const newEnd = newStart + (movingPart === lower ? lowerText.length : upperText.length)
  const place = (pos: number) => Math.min(newEnd, Math.max(newStart, newStart + (Math.min(oldEnd, Math.max(oldStart, pos)) - oldStart)))
  const selection = EditorSelection.create(state.selection.ranges.map((range) => EditorSelection.range(place(range.anchor), place(range.head))))
  const lineOf = (pos: number) => doc.lineAt(pos).number
  const changes = { from: regionFrom, to: regionTo, insert }
  const newDoc = state.changes(changes).apply(doc)
  const slide: Slide = {
    above: { from: lineOf(blocks[upper.first].from), to: lineOf(blocks[upper.last].to), newFrom: newDoc.lineAt(newUpperFrom).number },
    below: { from: lineOf(blocks[lower.first].from), to: lineOf(blocks[lower.last].to), newFrom: newDoc.lineAt(newLowerFrom).number },
  }
  const spanIsLower = spanPart === lower
  const movedFrom = spanIsLower ? newLowerFrom : newUpperFrom
  return {
    spec: { changes, selection },
    slide,
    moved: { from: movedFrom, to: movedFrom + (spanIsLower ? lowerText : upperText).length },
  }
}

/** Whether text holds only blanks and line breaks. */
const isBlank = (text: string) => /^[ \t\n]*$/.test(text)

/** Passes the selected blocks over one empty block on the moving side; null when there is none to pass. */
export function moveThroughEmptyBlocks(state: EditorState, blocks: readonly BlockRange[], span: { from: number; to: number }, direction: Direction): BlockMove | null {
  const doc = state.doc
  const top = headerEnd(state)
  const first = blocks[span.from]
  const last = blocks[span.to]
  const aboveFrom = blocks[span.from - 1]?.to ?? top
  const belowTo = blocks[span.to + 1]?.from ?? doc.length
  const above = { from: aboveFrom, to: first.from, isStart: span.from === 0 && top === 0 }
  const below = { from: last.to, to: belowTo, isStart: false }
  const [moving, other] = direction === 'up' ? [above, below] : [below, above]
  const movingText = doc.sliceString(moving.from, moving.to)
  const otherText = doc.sliceString(other.from, other.to)
  if (!isBlank(movingText) || !isBlank(otherText)) return null
  const blankLines = (text: string, isStart: boolean) => text.split('\n').length - (isStart ? 1 : 2)
  const atEnd = moving === below && span.to === blocks.length - 1
  if (emptyBlockCount(blankLines(movingText, moving.isStart) + (atEnd ? 1 : 0), moving.isStart) < 1) return null
  const hasBlankLine = blankLines(otherText, other.isStart) > 0
  const gain = !other.isStart && !hasBlankLine ? '\n\n\n' : '\n\n'
  // The moving side loses two of its line breaks, next to the blocks.
  const cut = direction === 'up' ? { from: moving.to - 2, to: moving.to } : { from: moving.from, to: moving.from + 2 }
  if (doc.sliceString(cut.from, cut.to) !== '\n\n') return null
  const add = direction === 'up' ? { from: other.from, insert: gain } : { from: other.to, insert: gain }
  const changes = state.changes([{ from: cut.from, to: cut.to }, add])
  const blockFrom = doc.lineAt(first.from).number
  const blockTo = doc.lineAt(last.to).number
  const shift = direction === 'up' ? -2 : gain.length
  const passed = direction === 'up' ? blockFrom - 2 : blockTo + 2
  const slide: Slide =
    direction === 'up'
      ? { above: { from: passed, to: passed, newFrom: blockTo }, below: { from: blockFrom, to: blockTo, newFrom: blockFrom + shift } }
      : { above: { from: blockFrom, to: blockTo, newFrom: blockFrom + shift }, below: { from: passed, to: passed, newFrom: blockFrom } }
  const moved = { from: changes.mapPos(first.from, 1), to: changes.mapPos(last.to, -1) }
  // The added breaks stand after the blocks going up and before them going down.
  return { spec: { changes, selection: state.selection.map(changes, direction === 'up' ? -1 : 1) }, slide, moved }
}

/** Moves the selected blocks before the previous block, or a section before the previous section of its rank. */
export function moveSectionUp(state: EditorState, blocks: readonly BlockRange[], span: { from: number; to: number }): BlockMove | null {
  let target = span.from - 1
  const first = blocks[span.from]
  if (first.type === 'heading') {
    while (target >= 0 && !(blocks[target].type === 'heading' && blocks[target].level <= first.level)) target--
  }
  if (target < 0) return null
  return moveBlocks(state, blocks, { from: span.from, to: span.to, before: target })
}

/** Moves the block (or section) after the selected blocks before them. */
export function moveSectionDown(state: EditorState, blocks: readonly BlockRange[], span: { from: number; to: number }): BlockMove | null {
  const next = span.to + 1
  if (next >= blocks.length) return null
  let end = next
  if (blocks[next].type === 'heading') {
    while (end + 1 < blocks.length && !(blocks[end + 1].type === 'heading' && blocks[end + 1].level <= blocks[next].level)) end++
  }
  return moveBlocks(state, blocks, { from: next, to: end, before: span.from, moving: 'other' })
}

const orderedLine = /^([ \t]*(?:>[ \t]?[ \t]*)*)(\d{1,9})([.)])/
const indentOf = (line: string) => /^[ \t]*(?:>[ \t]?[ \t]*)*/.exec(line)![0].length

/**
 * The numbers to set to 1 in `lines`: every ordered-list line that starts a list — its nearest
 * non-blank line above is less indented, or as indented but no list line. Otherwise a list
 * moved under another item would start with, say, "2." and read as the paragraph's text. The
 * first line is left as it is when `isFirstKept`. Answers offsets into the joined lines.
 */
function firstNumbers(lines: string[], lineAbove: string, isFirstKept: boolean): { from: number; to: number; insert: string }[] {
  const changes: { from: number; to: number; insert: string }[] = []
  let above = lineAbove
  let offset = 0
  lines.forEach((line, i) => {
    const match = orderedLine.exec(line)
    if (match && match[2] !== '1' && above.trim() !== '' && !(i === 0 && isFirstKept)) {
      const isStart = indentOf(above) < match[1].length || (indentOf(above) === match[1].length && !looksLikeListMarker(above.slice(quotePrefix(above).length)))
      if (isStart) changes.push({ from: offset + match[1].length, to: offset + match[1].length + match[2].length, insert: '1' })
    }
    if (line.trim() !== '') above = line
    offset += line.length + 1
  })
  return changes
}

const quotePrefix = (line: string) => /^(?:[ \t]*>[ \t]?)*/.exec(line)![0]

/** A line moved `delta` columns deeper (or shallower), after its quote marks; blank lines stay. */
function shiftLine(line: string, delta: number): string {
  if (delta === 0 || line.trim() === '' || line.trim() === quotePrefix(line).trim()) return line
  const prefix = quotePrefix(line)
  const rest = line.slice(prefix.length)
  if (delta > 0) return prefix + ' '.repeat(delta) + rest
  return prefix + rest.slice(Math.min(-delta, /^[ \t]*/.exec(rest)![0].length))
}

/** One rewrite of a list move: the old text [from, to] becomes `insert`, in which the span's lines start at `spanFrom`, shifted by `delta`. */
interface ListRewrite {
  from: number
  to: number
  insert: string
  spanFrom: number
  delta: number
  /** The span's old lines. */
  span: { from: number; to: number }
  /** The other moved part: its old lines and where its first line lands in `insert`. */
  other: { from: number; to: number; newFrom: number }
}

/**
 * Finishes a list move: the change takes in the next line when it ends at a line's end, every
 * ordered line that now starts a list gets the number 1, and the selection follows the span's
 * lines with their new indentation.
 */
function finishListMove(state: EditorState, rewrite: ListRewrite, direction: Direction): BlockMove {
  const doc = state.doc
  let { to, insert } = rewrite
  const endLine = doc.lineAt(to)
  if (to === endLine.to && endLine.number < doc.lines) {
    const next = doc.line(endLine.number + 1)
    insert += doc.sliceString(to, next.to)
    to = next.to
  }
  const startLine = doc.lineAt(rewrite.from)
  const lead = doc.sliceString(startLine.from, rewrite.from)
  const above = startLine.number > 1 ? doc.line(startLine.number - 1).text : ''
  const first = state.changes({ from: rewrite.from, to, insert })
  const newDoc = first.apply(doc)
  const numbers = firstNumbers((lead + insert).split('\n'), above, rewrite.from > startLine.from)
  const renumber = ChangeSet.of(numbers.map((change) => ({ ...change, from: change.from + startLine.from, to: change.to + startLine.from })), newDoc.length)
  const lineShift = newDoc.lineAt(rewrite.from + rewrite.spanFrom).number - doc.lineAt(rewrite.span.from).number
  const place = (pos: number) => {
    const line = doc.lineAt(pos)
    const target = newDoc.line(line.number + lineShift)
    const column = pos - line.from
    const isShifted = line.text.trim() !== '' && column >= quotePrefix(line.text).length
    return renumber.mapPos(target.from + Math.max(0, Math.min(target.length, column + (isShifted ? rewrite.delta : 0))))
  }
  const selection = EditorSelection.create(
    state.selection.ranges.map((range) => EditorSelection.range(place(range.anchor), place(range.head))),
    state.selection.mainIndex,
  )
  const spanLines = doc.lineAt(rewrite.span.to).number - doc.lineAt(rewrite.span.from).number
  const otherLines = doc.lineAt(rewrite.other.to).number - doc.lineAt(rewrite.other.from).number
  const spanPart = { from: doc.lineAt(rewrite.span.from).number, to: doc.lineAt(rewrite.span.from).number + spanLines, newFrom: newDoc.lineAt(rewrite.from + rewrite.spanFrom).number }
  const otherPart = { from: doc.lineAt(rewrite.other.from).number, to: doc.lineAt(rewrite.other.from).number + otherLines, newFrom: newDoc.lineAt(rewrite.from + rewrite.other.newFrom).number }
  const slide: Slide = direction === 'up' ? { above: otherPart, below: spanPart } : { above: spanPart, below: otherPart }
  const spanStart = renumber.mapPos(rewrite.from + rewrite.spanFrom, -1)
  const spanEnd = renumber.mapPos(newDoc.line(spanPart.newFrom + spanLines).to, 1)
  return { spec: { changes: first.compose(renumber), selection }, slide, moved: { from: spanStart, to: spanEnd } }
}
const isItem = (node: SyntaxNode | null): node is SyntaxNode => node?.name === 'ListItem'

/** The last line end of a list item's own text: before its nested list, if it has one. */
function ownTextEnd(doc: Text, item: SyntaxNode): number {
  const first = doc.lineAt(item.from).number
  for (let child = item.firstChild; child; child = child.nextSibling) {
    if (child.name !== 'BulletList' && child.name !== 'OrderedList') continue
    let number = doc.lineAt(child.from).number - 1
    while (number > first && doc.line(number).text.trim() === '') number--
    return doc.line(Math.max(first, number)).to
  }
  return doc.line(lastLineOf(doc, item)).to
}

/**
 * Moves the item of a nested list at the selection start (with the later sibling items the
 * selection reaches): past its neighbouring sibling item, or, at the list's end, on to the
 * neighbouring item of its parent — as the last nested item of the parent's previous item, or
 * the first of the next one's. Null when there is no such item; undefined when the selection is
 * not in an item of a nested list.
 */
export function moveListItem(state: EditorState, direction: Direction): BlockMove | null | undefined {
  const doc = state.doc
  const { from, to } = state.selection.main
  const item = listItemAt(state, from)
  const list = item?.parent
  const parent = list?.parent
  if (!item || !list || !parent || parent.name !== 'ListItem') return undefined
  // An item that shares its line with its parent's mark ("- - a") cannot leave it.
  if (doc.lineAt(item.from).number === doc.lineAt(parent.from).number) return null
  const lastLine = doc.lineAt(to).number
  let last = item
  for (let next = item.nextSibling; isItem(next) && doc.lineAt(next.from).number <= lastLine; next = next.nextSibling) last = next
  const lines = (node: { from: number; to: number }) => ({ from: doc.lineAt(node.from).from, to: doc.line(lastLineOf(doc, node)).to })
  const span = { from: lines(item).from, to: lines(last).to }
  const sibling = direction === 'up' ? item.prevSibling : last.nextSibling
  if (isItem(sibling)) {
    const other = lines(sibling)
    const [upper, lower] = direction === 'up' ? [other, span] : [span, other]
    const lowerText = doc.sliceString(lower.from, lower.to)
    const between = doc.sliceString(upper.to, lower.from)
    const upperAt = lowerText.length + between.length
    return finishListMove(
      state,
      {
        from: upper.from,
        to: lower.to,
        insert: lowerText + between + doc.sliceString(upper.from, upper.to),
        spanFrom: direction === 'up' ? 0 : upperAt,
        delta: 0,
        span,
        other: { ...other, newFrom: direction === 'up' ? upperAt : 0 },
      },
      direction,
    )
  }
  const neighbour = direction === 'up' ? parent.prevSibling : parent.nextSibling
  if (!isItem(neighbour)) return null
  const delta = listContentIndent(doc, neighbour) - listContentIndent(doc, parent)
  const shifted = doc.sliceString(span.from, span.to).split('\n').map((line) => shiftLine(line, delta)).join('\n')
  const parentStart = doc.lineAt(parent.from).from
  if (direction === 'up') {
    const target = lines(neighbour).to
    const between = doc.sliceString(target, parentStart)
    const parentBefore = doc.sliceString(parentStart, span.from - 1)
    return finishListMove(
      state,
      {
        from: target,
        to: span.to,
        insert: '\n' + shifted + between + parentBefore,
        spanFrom: 1,
        delta,
        span,
        other: { from: parentStart, to: span.from - 1, newFrom: 1 + shifted.length + between.length },
      },
      direction,
    )
  }
  const ownEnd = ownTextEnd(doc, neighbour)
  const middle = doc.sliceString(span.to, ownEnd)
  const neighbourStart = doc.lineAt(neighbour.from).from
  return finishListMove(
    state,
    { from: span.from - 1, to: ownEnd, insert: middle + '\n' + shifted, spanFrom: middle.length + 1, delta, span, other: { from: neighbourStart, to: ownEnd, newFrom: neighbourStart - span.to } },
    direction,
  )
}

/** A table body row's swap with its neighbour as a block move. */
function rowMove(state: EditorState, spec: TransactionSpec, line: number, direction: Direction): BlockMove {
  const other = direction === 'up' ? line - 1 : line + 1
  const slide: Slide =
    direction === 'up'
      ? { above: { from: other, to: other, newFrom: line }, below: { from: line, to: line, newFrom: other } }
      : { above: { from: line, to: line, newFrom: other }, below: { from: other, to: other, newFrom: line } }
  const newDoc = state.changes(spec.changes!).apply(state.doc)
  const moved = newDoc.line(other)
  const head = (spec.selection as { anchor: number }).anchor
  return { spec: { changes: spec.changes, selection: EditorSelection.create([EditorSelection.cursor(head)]) }, slide, moved: { from: moved.from, to: moved.to } }
}

/** The general move of the selected blocks, or null when they cannot move. */
export function blockMove(given: EditorState, direction: Direction): { move: BlockMove | null; bump: Bump | null } {
  // The blocks, items and rows around the selection are read from a tree of the whole text: one
  // the editor has parsed only in part ends in the middle of a list or table.
  const state = fullyParsed(given)
  if (!state) return { move: null, bump: null }
  const row = tableRowBlock(state)
  if (row) {
    const spec = moveTableRow(state, direction === 'up' ? -1 : 1)
    if (spec) return { move: rowMove(state, spec, row.from, direction), bump: null }
    return { move: null, bump: { from: row.from, to: row.to, kind: 'tableRow', level: 0, columns: row.columns } }
  }
  const itemMove = moveListItem(state, direction)
  if (itemMove !== undefined) {
    const { from, to } = state.selection.main
    const bump: Bump = { from: state.doc.lineAt(from).number, to: state.doc.lineAt(to).number, kind: 'listItem', level: 0 }
    return { move: itemMove, bump: itemMove ? null : bump }
  }
  const blocks = blockRanges(state, { complete: true })
  const span = selectedBlocks(state, blocks)
  if (!span) return { move: null, bump: null }
  const move =
    moveThroughEmptyBlocks(state, blocks, span, direction) ??
    (direction === 'up' ? moveSectionUp(state, blocks, span) : moveSectionDown(state, blocks, span))
  const first = blocks[span.from]
  const bump: Bump = { from: state.doc.lineAt(first.from).number, to: state.doc.lineAt(blocks[span.to].to).number, kind: first.type, level: first.level }
  return { move, bump: move ? null : bump }
}

/** The move's transaction with the ordered lists around it renumbered, as one step. */
function finishedMove(state: EditorState, move: BlockMove): TransactionSpec {
  const moved = state.update(move.spec).state
  const wasSame = isSameNumberList(state, state.doc.lineAt(state.selection.main.from).number)
  const renumber = moved.changes(renumberLists(moved, move.moved.from, move.moved.to, { ...move.moved, wasSame }))
  const first = state.changes(move.spec.changes as never)
  const selection = (move.spec.selection as EditorSelection).map(renumber)
  return {
    changes: first.compose(renumber),
    selection,
    userEvent: 'move.block',
    scrollIntoView: true,
    annotations: [slideAnnotation.of(move.slide), isolateHistory.of('full')],
  }
}

/** Starts a slide: marks the lines that moved with their offset, then lets them glide home. */
export const slideEffect = StateEffect.define<{ lines: { from: number; to: number; offset: number }[]; phase: 'from' | 'to' | 'done' }>()

const slideField = StateField.define<DecorationSet>({
  create: () => Decoration.none,
  update(value, tr) {
    let next = tr.docChanged ? Decoration.none : value
    for (const effect of tr.effects) {
      if (!effect.is(slideEffect)) continue
      if (effect.value.phase === 'done') {
        next = Decoration.none
        continue
      }
      const marks = []
      for (const part of effect.value.lines) {
        for (let n = part.from; n <= part.to && n <= tr.state.doc.lines; n++) {
          marks.push(
            Decoration.line({
              class: effect.value.phase === 'from' ? 'cm-slide-from' : 'cm-slide-to',
              attributes: { style: effect.value.phase === 'from' ? `transform: translateY(${part.offset}px)` : '' },
            }).range(tr.state.doc.line(n).from),
          )
        }
      }
      next = Decoration.set(marks, true)
    }
    return next
  },
  provide: (field) => EditorView.decorations.from(field),
})

/** The line element of the view at `pos`, or null outside the drawn viewport. */
export function lineElementAt(view: EditorView, pos: number): HTMLElement | null {
  if (pos < view.viewport.from || pos > view.viewport.to) return null
  let node: Node | null = view.domAtPos(pos).node
  while (node && node !== view.contentDOM) {
    if (node instanceof HTMLElement && node.classList.contains('cm-line')) return node
    node = node.parentNode
  }
  return null
}

/** The screen top of a line, or null outside the drawn part. */
function lineScreenTop(view: EditorView, line: number): number | null {
  if (line < 1 || line > view.state.doc.lines) return null
  const pos = view.state.doc.line(line).from
  if (pos < view.viewport.from || pos > view.viewport.to) return null
  return view.coordsAtPos(pos, 1)?.top ?? null
}

/** Dispatches a move and slides its two parts from their old to their new place. */
export function dispatchWithSlide(view: EditorView, spec: TransactionSpec): void {
  const tr: Transaction = view.state.update(spec)
  const slide = tr.annotation(slideAnnotation)
  const before = slide ? [lineScreenTop(view, slide.above.from), lineScreenTop(view, slide.below.from)] : []
  view.dispatch(tr)
  if (!slide) return
  const after = [lineScreenTop(view, slide.above.newFrom), lineScreenTop(view, slide.below.newFrom)]
  const scale = view.scaleY || 1
  const lines: { from: number; to: number; offset: number }[] = []
  ;[slide.above, slide.below].forEach((part, i) => {
    if (before[i] === null || after[i] === null || before[i] === undefined) return
    lines.push({ from: part.newFrom, to: part.newFrom + (part.to - part.from), offset: (before[i]! - after[i]!) / scale })
  })
  if (lines.length === 0) return
  view.dispatch({ effects: slideEffect.of({ lines, phase: 'from' }) })
  requestAnimationFrame(() =>
    requestAnimationFrame(() => {
      if (view.state.field(slideField, false) === Decoration.none) return
      view.dispatch({ effects: slideEffect.of({ lines, phase: 'to' }) })
      setTimeout(() => view.dispatch({ effects: slideEffect.of({ lines, phase: 'done' }) }), 200)
    }),
  )
}

/** Shows that a block cannot move. */
export const bumpEffect = StateEffect.define<{ bump: Bump; direction: Direction; phase: 'a' | 'b'; rowHeight?: number } | null>()

/** The bump's distance in pixels and its duration in milliseconds. */
export function bumpMotion(bump: Pick<Bump, 'kind' | 'level'>): { distance: number; duration: number } {
  const distance = bump.kind === 'heading' ? Math.max(4, 8 - bump.level) : bump.kind === 'listItem' ? 2 : 3
  return { distance, duration: Math.round(260 * Math.sqrt(distance / 5)) }
}

const round5 = (value: number) => Math.round(value * 1e5) / 1e5

/**
 * The classes and style of a bumped line. A table row also scales with the bump (its height
 * `rowHeight` without borders) and keeps its column grid drawn.
 */
export function bumpLook(bump: Bump, direction: Direction, phase: 'a' | 'b', rowHeight?: number): { className: string; style: string } {
  const { distance, duration } = bumpMotion(bump)
  let className = `cm-bump cm-bump--${direction}-${phase}`
  let style = `--bump: ${distance}px; --bump-duration: ${duration}ms`
  if (bump.kind === 'tableRow') {
    const last = Math.max(0, (bump.columns ?? 1) - 1)
    className += ` cm-row-bump cm-dnd-columns cm-dnd-right-${last} cm-dnd-edge-${last}`
    if (rowHeight && rowHeight > 0) {
      style += `; --dnd-row-h: ${round5(rowHeight)}px; --bump-scale: ${round5((rowHeight + distance) / rowHeight)}; --bump-scale-back: ${round5((rowHeight - 0.375 * distance) / rowHeight)}`
    }
  }
  return { className, style }
}

const bumpField = StateField.define<{ decorations: DecorationSet; phase: 'a' | 'b' }>({
  create: () => ({ decorations: Decoration.none, phase: 'b' }),
  update(value, tr) {
    let next = tr.docChanged ? { ...value, decorations: Decoration.none } : value
    for (const effect of tr.effects) {
      if (!effect.is(bumpEffect)) continue
      if (!effect.value) {
        next = { ...next, decorations: Decoration.none }
        continue
      }
      const { bump, direction, phase, rowHeight } = effect.value
      const { className, style } = bumpLook(bump, direction, phase, rowHeight)
      const marks = []
      for (let n = bump.from; n <= bump.to && n <= tr.state.doc.lines; n++) {
        marks.push(Decoration.line({ class: className, attributes: { style } }).range(tr.state.doc.line(n).from))
      }
      next = { decorations: Decoration.set(marks, true), phase }
    }
    return next
  },
  provide: (field) => EditorView.decorations.from(field, (value) => value.decorations),
})

let bumpTimer: ReturnType<typeof setTimeout> | null = null

/** Makes the lines of a block that cannot move bump in the direction of the move. */
export function bumpBlock(view: EditorView, bump: Bump, direction: Direction): void {
  const phase = view.state.field(bumpField, false)?.phase === 'a' ? 'b' : 'a'
  const row = bump.kind === 'tableRow' && bump.from <= view.state.doc.lines ? lineElementAt(view, view.state.doc.line(bump.from).from) : null
  view.dispatch({ effects: bumpEffect.of({ bump, direction, phase, rowHeight: row?.clientHeight }) })
  if (bumpTimer !== null) clearTimeout(bumpTimer)
  bumpTimer = setTimeout(() => {
    bumpTimer = null
    view.dispatch({ effects: bumpEffect.of(null) })
  }, bumpMotion(bump).duration + 50)
}

/** The whole move of the selected blocks as one transaction spec, or null when they cannot move. */
export function blockMoveSpec(state: EditorState, direction: Direction): TransactionSpec | null {
  const { move } = blockMove(state, direction)
  return move ? finishedMove(state, move) : null
}

function moveCommand(direction: Direction) {
  return (view: EditorView): boolean => {
    const { move, bump } = blockMove(view.state, direction)
    if (move) dispatchWithSlide(view, finishedMove(view.state, move))
    else if (bump) bumpBlock(view, bump, direction)
    return true
  }
}

/** Moves the selected blocks up; the key is always handled. */
export const moveBlockUp = moveCommand('up')
/** Moves the selected blocks down; the key is always handled. */
export const moveBlockDown = moveCommand('down')

const motionTheme = EditorView.baseTheme({
  '.cm-slide-to': { transition: 'transform var(--move-duration) ease, opacity var(--move-duration) ease' },
  '.cm-bump': { animationDuration: 'var(--bump-duration)', animationTimingFunction: 'ease-out' },
  '.cm-bump--up-a': { animationName: 'cm-bump-up-a' },
  '.cm-bump--up-b': { animationName: 'cm-bump-up-b' },
  '.cm-bump--down-a': { animationName: 'cm-bump-down-a' },
  '.cm-bump--down-b': { animationName: 'cm-bump-down-b' },
  '@keyframes cm-bump-up-a': bumpFrames(-1),
  '@keyframes cm-bump-up-b': bumpFrames(-1),
  '@keyframes cm-bump-down-a': bumpFrames(1),
  '@keyframes cm-bump-down-b': bumpFrames(1),
})

function bumpFrames(sign: number) {
  return {
    '0%, 100%': { transform: 'translateY(0)' },
    '30%': { transform: `translateY(calc(${sign} * var(--bump)))` },
    '65%': { transform: `translateY(calc(${-sign * 0.375} * var(--bump)))` },
  }
}

/** Block moves with their keys (from the shortcut table), the slide and the bump. */
export function blockMoves(): Extension {
  return [
    slideField,
    bumpField,
    motionTheme,
    EditorView.editorAttributes.of({ style: '--move-duration: 150ms' }),
    Prec.high(keymap.of([...keyBindingOf('moveBlockUp', moveBlockUp), ...keyBindingOf('moveBlockDown', moveBlockDown)])),
  ]
}
