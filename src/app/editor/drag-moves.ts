/**
 * What a drag of blocks moves and where it can land: the drag source at a line (a table body
 * row, a nested list item, or blocks with a heading standing for its section), its drop targets
 * found by playing the keyboard moves forward, and the drop as one transaction that gives the
 * same text as that number of Alt+ArrowUp or Alt+ArrowDown presses.
 */
import { isolateHistory } from '@codemirror/commands'
import { Annotation, ChangeSet, EditorSelection, type EditorState, type TransactionSpec } from '@codemirror/state'
import { blockMoveSpec, type Direction } from './block-moves'
import { blockIndexAt, blockRanges, lastLineOf, listItemAt } from './block-structure'
import { cellCaret, tableAt, tableCellAt } from './table-model'

/** What a drag moves; `from` and `to` are its first and last line numbers. */
export interface DragSource {
  selection: EditorSelection
  from: number
  to: number
  blocks?: { first: number; last: number }
  isRow?: boolean
}

/** A place the dragged lines can land: the cut where they go in, and the lines that move aside. */
export interface DropTarget {
  cut: { line: number; edge: 'top' | 'bottom' }
  shift: { from: number; to: number }
}

/** Carries the dropped block's new first line number. */
export const dropLineAnnotation = Annotation.define<number>()

/** The most keyboard moves played forward in one direction. */
const stepLimit = 500

/** The drag source at a position, or null (front matter, nothing there). */
export function dragSourceAt(state: EditorState, pos: number): DragSource | null {
  const doc = state.doc
  const line = doc.lineAt(pos)
  const table = tableAt(state, pos)
  if (table && pos >= table.from && pos <= table.to) {
    const at = tableCellAt(table, pos)
    const row = at ? table.rows[at.row] : null
    if (at && row && at.row >= table.headers && row.line.number === line.number) {
      const caret = row.cells.length ? cellCaret(row.cells[0]).start : row.line.from
      return { selection: EditorSelection.single(caret), from: line.number, to: line.number, isRow: true }
    }
  }
  const item = listItemAt(state, pos)
  if (item && item.parent?.parent?.name === 'ListItem' && doc.lineAt(item.from).number === line.number) {
    // A selection over sibling items of this list drags them all, from its first to its last line.
    const main = state.selection.main
    const first = main.empty ? null : listItemAt(state, main.from)
    if (first && first.parent && item.parent && first.parent.from === item.parent.from && main.from <= item.to && main.to >= item.from) {
      const lastLine = doc.lineAt(main.to).number
      let last = first
      for (let next = first.nextSibling; next && next.name === 'ListItem' && doc.lineAt(next.from).number <= lastLine; next = next.nextSibling) last = next
      return { selection: state.selection, from: doc.lineAt(first.from).number, to: lastLineOf(doc, last) }
    }
    return { selection: EditorSelection.single(line.to), from: line.number, to: lastLineOf(doc, item) }
  }
  const blocks = blockRanges(state, { complete: true })
  const index = blockIndexAt(blocks, pos)
  const block = blocks[index]
  if (!block || pos < block.from || pos > block.to || block.type === 'frontmatter') return null
  const sectionEnd = (i: number) => {
    let end = i
    if (blocks[i].type !== 'heading') return end
    while (end + 1 < blocks.length && !(blocks[end + 1].type === 'heading' && blocks[end + 1].level <= blocks[i].level)) end++
    return end
  }
  const main = state.selection.main
  const touches = main.from <= block.to && main.to >= block.from
  if (touches && !main.empty) {
    const first = blockIndexAt(blocks, main.from)
    const lastIndex = blockIndexAt(blocks, main.to)
    if (first >= 0 && lastIndex > first) {
      const last = sectionEnd(lastIndex)
      const to = lastLineOf(doc, blocks[last])
      return { selection: state.selection, from: doc.lineAt(blocks[first].from).number, to, blocks: { first, last } }
    }
  }
  const last = sectionEnd(index)
  return { selection: EditorSelection.single(block.from), from: doc.lineAt(block.from).number, to: lastLineOf(doc, blocks[last]), blocks: { first: index, last } }
}

/** The non-blank line numbers of a text outside the source's lines. */
function otherLines(state: EditorState, source: DragSource): number[] {
  const lines: number[] = []
  for (let n = 1; n <= state.doc.lines; n++) {
    if (n >= source.from && n <= source.to) continue
    if (state.doc.line(n).text.trim() !== '') lines.push(n)
  }
  return lines
}

/** Plays the keyboard moves forward from the source, one state per step, until nothing moves. */
function* playMoves(state: EditorState, source: DragSource, direction: Direction, limit = stepLimit): Generator<EditorState> {
  let current = state.update({ selection: source.selection }).state
  for (let step = 0; step < limit; step++) {
    const spec = blockMoveSpec(current, direction)
    if (!spec) return
    const next = current.update(spec).state
    if (next.doc.eq(current.doc)) return
    yield next
    current = next
  }
}

/** The source's first line in a state the moves made. */
function movedFirstLine(state: EditorState, source: DragSource, moved: EditorState): number {
  const offset = state.doc.lineAt(source.selection.main.from).number - source.from
  return moved.doc.lineAt(moved.selection.main.from).number - offset
}

/** Where a drag from `source` can land, each direction nearest first. */
export function dropTargets(state: EditorState, source: DragSource): { up: DropTarget[]; down: DropTarget[] } {
  const lines = otherLines(state, source)
  const count = source.to - source.from
  const up: DropTarget[] = []
  const down: DropTarget[] = []
  for (const moved of playMoves(state, source, 'up')) {
    const first = movedFirstLine(state, source, moved)
    const { above, blanks } = linesAbove(moved, first)
    // The line after the nearest non-blank line above and the blanks between, in the unmoved text.
    const cut = (above === 0 ? 0 : lines[above - 1]) + blanks + 1
    if (cut >= source.from) break
    up.push({ cut: { line: cut, edge: 'top' }, shift: { from: cut, to: source.from - 1 } })
  }
  for (const moved of playMoves(state, source, 'down')) {
    const first = movedFirstLine(state, source, moved)
    const { above } = linesAbove(moved, first)
    const blanks = blanksBelow(moved, first + count)
    const next = above < lines.length ? lines[above] : state.doc.lines + 1
    const cut = next - blanks - 1
    if (cut <= source.to) break
    down.push({ cut: { line: cut, edge: 'bottom' }, shift: { from: source.to + 1, to: cut } })
  }
  return { up, down }
}

/** The count of non-blank lines above line `first`, and of the blank lines right above it. */
function linesAbove(state: EditorState, first: number): { above: number; blanks: number } {
  let above = 0
  let blanks = 0
  let isGap = true
  for (let n = first - 1; n >= 1; n--) {
    const isBlank = state.doc.line(n).text.trim() === ''
    if (isBlank && isGap) blanks++
    else {
      isGap = false
      if (!isBlank) above++
    }
  }
  return { above, blanks }
}

/** The count of blank lines right below line `last`. */
function blanksBelow(state: EditorState, last: number): number {
  let blanks = 0
  for (let n = last + 1; n <= state.doc.lines && state.doc.line(n).text.trim() === ''; n++) blanks++
  return blanks
}

/**
 * The drop at slot `slot` (−k the k-th target up, +k the k-th down) as one transaction spec: the
 * keyboard moves played |k| times, the text between its common start and end replaced. Null for
 * slot 0 or when a step cannot move.
 */
export function dropTransaction(state: EditorState, source: DragSource, slot: number): TransactionSpec | null {
  if (!Number.isInteger(slot) || slot === 0) return null
  const direction: Direction = slot < 0 ? 'up' : 'down'
  const steps = Math.abs(slot)
  let last: EditorState | null = null
  let taken = 0
  for (const moved of playMoves(state, source, direction, steps)) {
    last = moved
    taken++
  }
  if (!last || taken < steps) return null
  const before = state.doc.toString()
  const after = last.doc.toString()
  let start = 0
  while (start < before.length && start < after.length && before[start] === after[start]) start++
  let tail = 0
  while (tail < before.length - start && tail < after.length - start && before[before.length - 1 - tail] === after[after.length - 1 - tail]) tail++
  const changes = ChangeSet.of({ from: start, to: before.length - tail, insert: after.slice(start, after.length - tail) }, before.length)
  return {
    changes,
    selection: last.selection,
    userEvent: 'move.drop',
    annotations: [isolateHistory.of('full'), dropLineAnnotation.of(movedFirstLine(state, source, last))],
  }
}
