/**
 * The format commands: headings, inline marks (with pending marks at an empty caret), links,
 * code, lists and tasks, span colours and highlight; the `formats` record of what is in force
 * at the selection; the table of commands by name and the format keymap.
 */
import { insertTable } from './table-commands'
import { syntaxTree } from '@codemirror/language'
import { ChangeSet, EditorSelection, Prec, type ChangeSpec, type EditorState, type Extension, type SelectionRange } from '@codemirror/state'
import { EditorView, keymap, type Command, type KeyBinding } from '@codemirror/view'
import type { SyntaxNode } from '@lezer/common'
import { parseSpanSettings, writeSpanSettings } from '@/app/functions/markdown/dialect'
import {
  formatLines,
  linePrefixLength,
  listItemAround,
  listItemStartingAt,
  looksLikeListMarker,
  removeListMarks,
  replaceLinePrefixes,
} from '@/app/functions/markdown/lines'
import { keyBindingOf } from '@/config/app/shortcuts'
import type { SettingsRecord } from '@/config/document/schema'
import { clipToText, closingOf, emphasisNodes, widenOverInlineNodes, formatNameOfNode, formatNodeOfMark, formatNodesIn, isInlineMark, markOfFormat, marksOf, textPieces } from './inline-marks'
import { dispatchLineChanges } from './line-changes'
import { pendingAt, pendingMarksEffect, type PendingMarks } from './pending-marks'

type Range = { from: number; to: number }

// ---------------------------------------------------------------------------------------------
// Headings and lists

const taskLinePattern = /^(?:[ \t]*>[ \t]?)*[ \t]*(?:[-*+]|\d{1,9}[.)])[ \t]+\[([ xX])\]/

/** Whether a line is a continuation line: inside a list item that started on an earlier line. */
function isContinuation(state: EditorState, number: number): boolean {
  const line = state.doc.line(number)
  const first = line.from + (line.text.length - line.text.trimStart().length)
  const item = listItemAround(state, first)
  return !!item && state.doc.lineAt(item.from).number < number
}

const leadingBlanks = (text: string) => /^[ \t]*/.exec(text)![0]
const quotePrefix = (text: string) => /^(?:[ \t]*>[ \t]?)*/.exec(text)![0]

/** Sets the target lines' heading level; 0 removes heading, list and quote marks. */
export function setHeading(level: number): Command {
  return (view) => {
    const { state } = view
    const targets = formatLines(state)
    const prefix = level > 0 ? '#'.repeat(level) + ' ' : ''
    const changes: ChangeSpec[] = replaceLinePrefixes(state, targets, () => prefix, true)
    if (level === 0) {
      const targetSet = new Set(targets)
      for (const number of targets) {
        const line = state.doc.line(number)
        if (number > 1 && !targetSet.has(number - 1)) {
          const above = state.doc.line(number - 1)
          if (above.text.trim() !== '' && listItemAround(state, above.from + leadingBlanks(above.text).length)) changes.push({ from: line.from, insert: '\n' })
        }
        if (targetSet.has(number + 1)) continue
        for (let next = number + 1; next <= state.doc.lines; next++) {
          const after = state.doc.line(next)
          if (after.text.trim() === '' || targetSet.has(next)) break
          if (listItemStartingAt(state, after.from)) {
            changes.push({ from: after.from, insert: '\n' })
            break
          }
          if (!listItemAround(state, after.from + leadingBlanks(after.text).length)) break
        }
      }
    }
    return dispatchLineChanges(view, changes, 'format.heading', { isRenumbered: true })
  }
}

/** Heading n, or no heading when the selection already is one of level n. */
export function toggleHeading(level: number): Command {
  return (view) => setHeading(formatsAt(view.state).heading === level ? 0 : level)(view)
}

/** The item lines of the line commands: the target lines that are no continuation lines. */
function itemLines(state: EditorState): { targets: number[]; items: number[] } {
  const targets = formatLines(state)
  return { targets, items: targets.filter((number) => !isContinuation(state, number)) }
}

/** Line breaks that keep blank item lines apart from neighbouring text, and deletions that join item lines into one list. */
function itemSpacing(state: EditorState, items: number[]): ChangeSpec[] {
  const { doc } = state
  const changes: ChangeSpec[] = []
  const isPlainNeighbour = (number: number) => number >= 1 && number <= doc.lines && doc.line(number).text.trim() !== '' && !looksLikeListMarker(doc.line(number).text)
  const itemSet = new Set(items)
  for (const number of items) {
    const line = doc.line(number)
    if (line.text.trim() !== '') continue
    if (isPlainNeighbour(number - 1) && !itemSet.has(number - 1)) changes.push({ from: line.from, insert: '\n' })
    if (isPlainNeighbour(number + 1) && !itemSet.has(number + 1)) changes.push({ from: line.to, insert: '\n' })
  }
  for (let index = 1; index < items.length; index++) {
    for (let between = items[index - 1] + 1; between < items[index]; between++) {
      const line = doc.line(between)
      if (line.text.trim() === '') changes.push({ from: line.from - 1, to: line.to })
      else break
    }
  }
  return changes
}

/** The renumbering of the items of numbered lists that stay after some of their lines lose their marks. */
function renumberRemaining(state: EditorState, removed: Set<number>): ChangeSpec[] {
  const changes: ChangeSpec[] = []
  const seen = new Set<number>()
  for (const number of removed) {
    const item = listItemStartingAt(state, state.doc.line(number).from)
    const list = item?.parent
    if (!list || list.name !== 'OrderedList' || seen.has(list.from)) continue
    seen.add(list.from)
    const numbers = list.getChildren('ListItem').map((child) => {
      const line = state.doc.lineAt(child.from)
      const match = /^([ \t]*(?:>[ \t]?)*[ \t]*)(\d{1,9})([.)])/.exec(line.text)
      return { line, match }
    })
    const firstNumber = Number(numbers[0]?.match?.[2] ?? 1)
    const allSame = numbers.every((entry) => Number(entry.match?.[2]) === firstNumber)
    let next = firstNumber
    for (const { line, match } of numbers) {
      if (!match || removed.has(line.number)) continue
      const value = allSame ? firstNumber : next++
      const from = line.from + match[1].length
      if (String(value) !== match[2]) changes.push({ from, to: from + match[2].length, insert: String(value) })
    }
  }
  return changes
}

/** Makes the selected lines a bulleted or numbered list, or removes the list when they all are one already. */
export function toggleList(kind: 'bullet' | 'ordered'): Command {
  return (view) => {
    const { state } = view
    const { doc } = state
    const { targets, items } = itemLines(state)
    if (!targets.length) return true
    if (!items.length) {
      const changes: ChangeSpec[] = []
      for (const number of targets) {
        const line = doc.line(number)
        const item = listItemAround(state, line.from + leadingBlanks(line.text).length)
        const firstLine = item ? doc.lineAt(item.from) : line
        const lead = leadingBlanks(firstLine.text).length
        const width = lead + (linePrefixLength(firstLine.text) - lead)
        const own = leadingBlanks(line.text).length
        let marker = '- '
        if (kind === 'ordered') {
          const numbered = /^[ \t]*(\d{1,9})([.)])/.exec(firstLine.text)
          marker = own < width && own === lead && numbered ? `${Number(numbered[1]) + 1}${numbered[2]} ` : '1. '
        }
        changes.push({ from: line.from, to: line.from + own, insert: ' '.repeat(Math.min(own, width)) + marker })
        for (let above = number - 1; above > firstLine.number && doc.line(above).text.trim() === ''; above--) {
          changes.push({ from: doc.line(above).from - 1, to: doc.line(above).to })
        }
      }
      return dispatchLineChanges(view, changes, 'format.list', { isRenumbered: true })
    }
    const isBullet = (number: number) => {
      const item = listItemStartingAt(state, doc.line(number).from)
      return item?.parent?.name === 'BulletList' && !taskLinePattern.test(doc.line(number).text)
    }
    const isOrdered = (number: number) => listItemStartingAt(state, doc.line(number).from)?.parent?.name === 'OrderedList'
    const isAll = items.every(kind === 'bullet' ? isBullet : isOrdered)
    const changes: ChangeSpec[] = []
    if (isAll) {
      const tasks = items.filter((number) => kind === 'ordered' && taskLinePattern.test(doc.line(number).text))
      const taskSet = new Set(tasks)
      changes.push(
        ...replaceLinePrefixes(state, tasks, (line) => `${leadingBlanks(line.text)}- [${taskLinePattern.exec(line.text)![1]}] `, true),
        ...removeListMarks(state, items.filter((number) => !taskSet.has(number))),
        ...renumberRemaining(state, new Set(items)),
      )
      return dispatchLineChanges(view, changes, 'format.list', { isRenumbered: true })
    }
    changes.push(
      ...replaceLinePrefixes(
        state,
        items,
        (line, index) => {
          const quote = quotePrefix(line.text)
          const rest = line.text.slice(quote.length)
          const lead = leadingBlanks(rest)
          if (kind === 'bullet') return quote + lead + '- '
          const box = taskLinePattern.exec(line.text)
          return quote + lead + `${index + 1}. ` + (box ? `[${box[1]}] ` : '')
        },
        true,
      ),
      ...itemSpacing(state, items),
    )
    if (kind === 'bullet') changes.push(...renumberRemaining(state, new Set(items.filter(isOrdered))))
    return dispatchLineChanges(view, changes, 'format.list', { isRenumbered: true })
  }
}

/** Whether every item line is a task line. */
const allTasks = (state: EditorState, items: number[]) => items.every((number) => taskLinePattern.test(state.doc.line(number).text))

/** The changes that make the item lines tasks. */
function makeTasks(state: EditorState, items: number[]): ChangeSpec[] {
  const changes: ChangeSpec[] = []
  for (const number of items) {
    const line = state.doc.line(number)
    if (taskLinePattern.test(line.text)) continue
    const marker = /^((?:[ \t]*>[ \t]?)*[ \t]*(?:[-*+]|\d{1,9}[.)])[ \t]+)/.exec(line.text)
    if (marker && listItemStartingAt(state, line.from)) changes.push({ from: line.from + marker[1].length, insert: '[ ] ' })
    else {
      const quote = quotePrefix(line.text)
      const prefix = linePrefixLength(line.text)
      const lead = leadingBlanks(line.text.slice(quote.length))
      changes.push({ from: line.from, to: line.from + prefix, insert: quote + lead + '- [ ] ' })
    }
  }
  return [...changes, ...itemSpacing(state, items)]
}

/** Makes the item lines tasks, or removes all their block marks when they all are tasks. */
export const formatTask: Command = (view) => {
  const { items } = itemLines(view.state)
  if (!items.length) return true
  if (allTasks(view.state, items)) return setHeading(0)(view)
  return dispatchLineChanges(view, makeTasks(view.state, items), 'format.list', { isRenumbered: true })
}

/** Ticks or clears the boxes of the selected tasks; makes tasks of other lines. */
export const toggleTask: Command = (view) => {
  const { state } = view
  const { items } = itemLines(state)
  if (!items.length) return true
  if (!allTasks(state, items)) return dispatchLineChanges(view, makeTasks(state, items), 'format.list', { isRenumbered: true })
  const boxes = items.map((number) => {
    const line = state.doc.line(number)
    const match = taskLinePattern.exec(line.text)!
    return { at: line.from + match[0].length - 2, box: match[1] }
  })
  const ticked = boxes.every(({ box }) => box !== ' ')
  const changes = boxes.map(({ at }) => ({ from: at, to: at + 1, insert: ticked ? ' ' : 'x' }))
  return dispatchLineChanges(view, changes, 'input.toggle')
}

// ---------------------------------------------------------------------------------------------
// Inline marks

/** The inline marks that overlap [from, to]. */
function markIntervals(state: EditorState, from: number, to: number): Range[] {
  const marks: Range[] = []
  syntaxTree(state).iterate({
    from,
    to,
    enter: (ref) => {
      if (isInlineMark(ref.node)) marks.push({ from: ref.from, to: ref.to })
    },
  })
  return marks
}

/** Whether [from, to) holds a character outside every inline mark. */
function hasRealText(state: EditorState, from: number, to: number): boolean {
  if (to <= from) return false
  const marks = markIntervals(state, from, to)
  for (let at = from; at < to; at++) if (!marks.some((mark) => mark.from <= at && at < mark.to)) return true
  return false
}

/** A text piece trimmed of blanks and of inline marks that stick out of it at its ends. */
function trimPiece(state: EditorState, piece: Range): Range {
  let { from, to } = piece
  for (let guard = 0; guard < 50; guard++) {
    const clipped = clipToText(state, from, to)
    let next = clipped
    const text = state.sliceDoc(next.from, next.to)
    const start = text.length - text.trimStart().length
    const end = text.trimEnd().length
    next = end <= start ? { from: next.from + start, to: next.from + start } : { from: next.from + start, to: next.from + end }
    for (const mark of markIntervals(state, next.from, next.to)) {
      if (mark.from === next.from && mark.to < next.to) next = { from: mark.to, to: next.to }
      if (mark.to === next.to && mark.from > next.from) next = { from: next.from, to: mark.from }
    }
    if (next.from === from && next.to === to) break
    from = next.from
    to = next.to
  }
  return { from, to }
}

/** The trimmed, non-empty text pieces of a range, widened so the marks never land inside code, a link's address or another format's marks. */
function trimmedPieces(state: EditorState, range: Range, mark: string | null): Range[] {
  return textPieces(state, range.from, range.to)
    .map((piece) => trimPiece(state, piece))
    .filter((piece) => piece.to > piece.from)
    .map((piece) => widenOverInlineNodes(state, piece, mark === null ? null : formatNodeOfMark[mark]))
}

/** The changes that add or remove a mark over the pieces of one non-empty range. */
function markPieces(state: EditorState, pieces: Range[], mark: string): ChangeSpec[] {
  const name = formatNodeOfMark[mark]
  const names = new Set([name])
  const closing = closingOf(mark)
  const covered = pieces.every((piece) => {
    const inside = [...markIntervals(state, piece.from, piece.to)]
    for (const node of formatNodesIn(state, piece.from, piece.to, names)) {
      const marks = marksOf(node)
      if (marks) inside.push({ from: marks.open.to, to: marks.close.from })
    }
    for (let at = piece.from; at < piece.to; at++) if (!inside.some((range) => range.from <= at && at < range.to)) return false
    return true
  })
  const changes: ChangeSpec[] = []
  for (const piece of pieces) {
    const nodes = formatNodesIn(state, piece.from, piece.to, names)
      .filter((node) => node.to > piece.from && node.from < piece.to)
      .map((node) => ({ node, marks: marksOf(node) }))
      .filter((entry): entry is { node: SyntaxNode; marks: NonNullable<ReturnType<typeof marksOf>> } => entry.marks !== null)
    if (covered) {
      for (const { marks } of nodes) {
        const { open, close } = marks
        if (hasRealText(state, open.to, piece.from)) {
          let at = piece.from
          while (at > open.to && /[ \t]/.test(state.sliceDoc(at - 1, at))) at--
          changes.push({ from: at, insert: state.sliceDoc(close.from, close.to) })
        } else changes.push({ from: open.from, to: open.to })
        if (hasRealText(state, piece.to, close.from)) {
          let at = piece.to
          while (at < close.from && /[ \t]/.test(state.sliceDoc(at, at + 1))) at++
          changes.push({ from: at, insert: state.sliceDoc(open.from, open.to) })
        } else changes.push({ from: close.from, to: close.to })
      }
    } else {
      const start = Math.min(piece.from, ...nodes.map(({ node }) => node.from))
      const end = Math.max(piece.to, ...nodes.map(({ node }) => node.to))
      for (const { marks } of nodes) changes.push({ from: marks.open.from, to: marks.open.to }, { from: marks.close.from, to: marks.close.to })
      changes.push({ from: start, insert: mark }, { from: end, insert: closing })
    }
  }
  return changes
}

/** Whether a line holds only blanks, where a pair of "**" or "~~" marks alone would read as a rule or a fence. */
const isBlankLine = (state: EditorState, pos: number) => state.doc.lineAt(pos).text.trim() === ''

/** Switches a mark on or off in the pending record at the caret. */
function togglePending(view: EditorView, mark: string, record: PendingMarks): true {
  const format = formatNameOfNode[formatNodeOfMark[mark]]
  let next: PendingMarks | null
  if (record.on?.includes(format)) {
    const others = record.on.filter((name) => name !== format).map((name) => markOfFormat[name]).filter((value): value is string => !!value)
    next = { pos: record.pos, markers: [...record.markers, ...others], off: [mark] }
  } else if (record.markers.includes(mark)) {
    const markers = record.markers.filter((value) => value !== mark)
    next = markers.length || record.span ? { ...record, markers } : null
  } else next = { ...record, markers: [...record.markers, mark], off: record.off?.filter((value) => value !== mark) }
  view.dispatch({ effects: pendingMarksEffect.of(next) })
  return true
}

/** Adds or removes an inline mark over the selection, around the word at the caret, or as a pending mark. */
export function toggleInlineMark(mark: string): Command {
  return (view) => {
    const { state } = view
    const closing = closingOf(mark)
    const record = pendingAt(state)
    if (record) return togglePending(view, mark, record)
    const ranges = state.selection.ranges
    const changes: ChangeSpec[] = []
    const plans: ((set: import('@codemirror/state').ChangeSet) => SelectionRange)[] = []
    for (const range of ranges) {
      if (!range.empty) {
        const pieces = trimmedPieces(state, range, mark)
        if (!pieces.length) {
          plans.push((set) => range.map(set))
          continue
        }
        changes.push(...markPieces(state, pieces, mark))
        const first = pieces[0].from
        const last = pieces.at(-1)!.to
        plans.push((set) => (range.head < range.anchor ? EditorSelection.range(set.mapPos(last, -1), set.mapPos(first, 1)) : EditorSelection.range(set.mapPos(first, 1), set.mapPos(last, -1))))
        continue
      }
      const pos = range.head
      const around = formatNodesIn(state, pos, pos, new Set([formatNodeOfMark[mark]])).filter((node) => node.from <= pos && node.to >= pos).at(-1)
      const marks = around && marksOf(around)
      if (around && marks) {
        changes.push({ from: marks.open.from, to: marks.open.to }, { from: marks.close.from, to: marks.close.to })
        plans.push((set) => EditorSelection.cursor(set.mapPos(pos, -1)))
        continue
      }
      const word = state.wordAt(pos)
      if (word) {
        changes.push({ from: word.from, insert: mark }, { from: word.to, insert: closing })
        plans.push((set) => EditorSelection.cursor(set.mapPos(pos, pos === word.to ? -1 : 1)))
        continue
      }
      if (ranges.length === 1) {
        view.dispatch({ effects: pendingMarksEffect.of({ pos, markers: [mark] }) })
        return true
      }
      // Alone on a blank line "**" "**" or "~~" "~~" would read as a rule or a code fence that takes the rest of the document.
      if ((mark === '**' || mark === '~~') && isBlankLine(state, pos)) {
        plans.push((set) => EditorSelection.cursor(set.mapPos(pos, 1)))
        continue
      }
      changes.push({ from: pos, insert: mark + closing })
      plans.push((set) => EditorSelection.cursor(set.mapPos(pos, -1) + mark.length))
    }
    const set = state.changes(changes)
    const selection = EditorSelection.create(
      plans.map((plan) => plan(set)),
      state.selection.mainIndex,
    )
    view.dispatch({ changes: set, selection, scrollIntoView: true, userEvent: 'format.inline' })
    return true
  }
}

// ---------------------------------------------------------------------------------------------
// Links and code

/**
 * The pieces of a selection that each become a link: its text in each paragraph, heading or
 * cell, trimmed and widened so the brackets never land in code, a picture or another format's
 * marks. Text that holds a link already is left out, as a link cannot hold another one; null
 * when only such text was selected, and no pieces when the selection holds no text.
 */
function linkPieces(state: EditorState, range: Range): Range[] | null {
  const pieces = trimmedPieces(state, range, null)
  const linked = (piece: Range) => {
    let found = false
    syntaxTree(state).iterate({
      from: piece.from,
      to: piece.to,
      enter: (ref) => {
        if ((ref.name === 'Link' || ref.name === 'Autolink') && ref.to > piece.from && ref.from < piece.to) found = true
        return !found
      },
    })
    return found
  }
  const free = pieces.filter((piece) => !linked(piece))
  return pieces.length > 0 && free.length === 0 ? null : free
}

/** Wraps the selection in a link, or collapses the link around the caret to its text. */
export const toggleLink: Command = (view) => {
  const { state } = view
  const tx = state.changeByRange((range) => {
    if (range.empty) {
      for (let node: SyntaxNode | null = syntaxTree(state).resolveInner(range.head, 1); node; node = node.parent) {
        if (node.name !== 'Link') continue
        const marks = node.getChildren('LinkMark')
        if (marks.length < 2 || range.head <= node.from || range.head >= node.to) break
        const text = state.sliceDoc(marks[0].to, marks[1].from)
        const caret = Math.min(Math.max(range.head - 1, node.from), node.from + text.length)
        return { changes: { from: node.from, to: node.to, insert: text }, range: EditorSelection.cursor(caret) }
      }
    }
    const pieces = range.empty ? [] : linkPieces(state, range)
    if (pieces === null) return { range }
    if (pieces.length === 0) {
      const text = state.sliceDoc(range.from, range.to)
      const caret = range.from + 1 + text.length + (range.empty ? 0 : 2)
      return { changes: { from: range.from, to: range.to, insert: `[${text}]()` }, range: EditorSelection.cursor(caret) }
    }
    const changes = pieces.flatMap((piece) => [{ from: piece.from, insert: '[' }, { from: piece.to, insert: ']()' }])
    return { changes, range: EditorSelection.cursor(pieces[0].to + 3) }
  })
  view.dispatch(state.update(tx, { scrollIntoView: true, userEvent: 'format.link' }))
  return true
}

/** Removes the fences of code blocks in the selection, fences lines of a larger selection, or toggles inline code. */
export const toggleCode: Command = (view) => {
  const { state } = view
  const { doc } = state
  const blocks = new Map<number, SyntaxNode>()
  for (const range of state.selection.ranges) {
    syntaxTree(state).iterate({
      from: range.from,
      to: range.to,
      enter: (ref) => {
        if (ref.name === 'FencedCode') blocks.set(ref.from, ref.node)
      },
    })
  }
  if (blocks.size) {
    const changes: ChangeSpec[] = []
    for (const block of blocks.values()) {
      const open = doc.lineAt(block.from)
      const close = doc.lineAt(block.to)
      changes.push(open.number < doc.lines ? { from: open.from, to: open.to + 1 } : { from: open.from, to: open.to })
      if (close.number > open.number && /^\s*(`{3,}|~{3,})\s*$/.test(close.text)) changes.push({ from: close.from - 1, to: close.to })
    }
    view.dispatch({ changes, scrollIntoView: true, userEvent: 'format.code' })
    return true
  }
  const main = state.selection.main
  const first = doc.lineAt(main.from)
  let last = doc.lineAt(main.to)
  if (last.number > first.number && main.to === last.from) last = doc.line(last.number - 1)
  const isContained = (() => {
    for (let node: SyntaxNode | null = syntaxTree(state).resolveInner(first.from, 1); node; node = node.parent) {
      if (/^(?:ListItem|Blockquote|Table)$/.test(node.name)) return true
    }
    return false
  })()
  if ((last.number > first.number || first.text.trim() === '') && !isContained && state.selection.ranges.length === 1) {
    const above = first.number > 1 && doc.line(first.number - 1).text.trim() !== ''
    const below = last.number < doc.lines && doc.line(last.number + 1).text.trim() !== ''
    const opening = (above ? '\n' : '') + '```\n'
    const closing = '\n```' + (below ? '\n' : '')
    const changes = state.changes([
      { from: first.from, insert: opening },
      { from: last.to, insert: closing },
    ])
    const selection =
      first.number === last.number && first.text.trim() === ''
        ? // Right after the opening fence: on an empty line both fences are inserted at one place,
          // and mapping that place would put the caret past the closing fence.
          EditorSelection.cursor(first.from + opening.length)
        : EditorSelection.range(changes.mapPos(main.anchor, 1), changes.mapPos(main.head, main.head === last.to ? -1 : 1))
    view.dispatch({ changes, selection, scrollIntoView: true, userEvent: 'format.code' })
    return true
  }
  return toggleInlineMark('`')(view)
}

// ---------------------------------------------------------------------------------------------
// Span colours

/** The last background colour chosen, used by the highlight command. */
export const highlightColour = { last: 'yellow' as string }

interface SpanInfo {
  node: SyntaxNode
  content: Range
  settings: SettingsRecord
  settingsRange: Range
}

function spanInfo(state: EditorState, node: SyntaxNode): SpanInfo | null {
  if (node.name !== 'Span') return null
  const marks = node.getChildren('SpanMark')
  const group = node.getChild('SpanSettings')
  if (marks.length < 2 || !group) return null
  const settings = parseSpanSettings(state.sliceDoc(group.from + 1, group.to - 1)) ?? {}
  return { node, content: { from: marks[0].to, to: marks[1].from }, settings, settingsRange: { from: marks[1].from, to: node.to } }
}

/** The spans whose content holds [from, to], outermost first. */
function enclosingSpans(state: EditorState, from: number, to: number, strict: boolean): SpanInfo[] {
  const found: SpanInfo[] = []
  for (let node: SyntaxNode | null = syntaxTree(state).resolveInner(from, 1); node; node = node.parent) {
    const info = spanInfo(state, node)
    if (!info) continue
    const inside = strict ? info.content.from < from && to < info.content.to : info.content.from <= from && to <= info.content.to
    if (inside) found.unshift(info)
  }
  return found
}

const valueAt = (settings: SettingsRecord, path: string): unknown =>
  path === 'color' ? settings.color : (settings.background as SettingsRecord | undefined)?.color

function withValue(settings: SettingsRecord, path: string, value: string | null): SettingsRecord {
  const next: SettingsRecord = structuredClone(settings)
  if (path === 'color') {
    if (value === null) delete next.color
    else next.color = value
  } else {
    const background = { ...((next.background as SettingsRecord | undefined) ?? {}) }
    if (value === null) delete background.color
    else background.color = value
    if (Object.keys(background).length) next.background = background
    else delete next.background
  }
  return next
}

/** The text colour and background in force at the main selection. */
export function currentSpanColours(state: EditorState): { color: string | null; background: string | null } {
  const main = state.selection.main
  const colours = { color: null as string | null, background: null as string | null }
  for (const span of enclosingSpans(state, main.from, main.to, main.empty)) {
    const color = valueAt(span.settings, 'color')
    const background = valueAt(span.settings, 'background.color')
    if (typeof color === 'string') colours.color = color
    if (typeof background === 'string') colours.background = background
  }
  const record = pendingAt(state)
  if (record?.span) {
    const color = valueAt(record.span, 'color')
    const background = valueAt(record.span, 'background.color')
    if (typeof color === 'string') colours.color = color
    if (typeof background === 'string') colours.background = background
  }
  return colours
}

/** The spans directly inside `area` (not nested in another span there) that overlap or touch [from, to], in text order. */
function spansBeside(state: EditorState, area: Range, target: Range, container: SpanInfo | null): SpanInfo[] {
  const found: SpanInfo[] = []
  syntaxTree(state).iterate({
    from: area.from,
    to: area.to,
    enter: (ref) => {
      if (ref.name !== 'Span') return true
      const info = spanInfo(state, ref.node)
      if (!info || (container && info.node.from === container.node.from && info.node.to === container.node.to)) return true
      if (info.node.from < area.from || info.node.to > area.to) return true
      if (info.node.to >= target.from && info.node.from <= target.to) found.push(info)
      return false
    },
  })
  return found
}

type CutFormat = { from: number; to: number; open: string; close: string }

const beforeTrailingBlanks = (text: string, insert: string) => {
  const end = text.trimEnd().length
  return text.slice(0, end) + insert + text.slice(end)
}
const afterLeadingBlanks = (text: string, insert: string) => {
  const start = text.length - text.trimStart().length
  return text.slice(0, start) + insert + text.slice(start)
}

/**
 * The bold, italic, struck and underlined runs that a span target cuts, outermost first: those
 * cut at its start and those cut at its end. An end on a run's marks, or with none of the run's
 * text on its far side, takes the run whole instead.
 */
function cutFormats(state: EditorState, wanted: Range): { target: Range; atFrom: CutFormat[]; atTo: CutFormat[] } {
  let { from, to } = wanted
  let atFrom: CutFormat[] = []
  let atTo: CutFormat[] = []
  for (let guard = 0; guard < 20; guard++) {
    const before = { from, to }
    atFrom = []
    atTo = []
    for (const node of formatNodesIn(state, from, to)) {
      if (!emphasisNodes.has(node.name)) continue
      const marks = marksOf(node)
      if (!marks) continue
      const holdsFrom = node.from < from && from < node.to
      const holdsTo = node.from < to && to < node.to
      if (holdsFrom === holdsTo) continue
      const cut = { from: node.from, to: node.to, open: state.sliceDoc(marks.open.from, marks.open.to), close: state.sliceDoc(marks.close.from, marks.close.to) }
      if (holdsFrom) {
        if (from <= marks.open.to) from = node.from
        else if (from >= marks.close.from) from = node.to
        else atFrom.push(cut)
      } else if (to >= marks.close.from) to = node.to
      else if (to <= marks.open.to) to = node.from
      else atTo.push(cut)
    }
    if (before.from === from && before.to === to) break
  }
  return { target: { from, to }, atFrom, atTo }
}

/**
 * The change that gives [from, to] the value (or removes it, for null): the spans there and
 * beside it are rebuilt as segments of equal settings, so a span the range cuts is split and
 * a setting the enclosing span already gives is left to it.
 */
function spanChange(state: EditorState, wanted: Range, path: string, value: string | null): { changes: ChangeSpec[]; selection: Range } {
  const { target, atFrom, atTo } = cutFormats(state, wanted)
  const enclosing = enclosingSpans(state, target.from, target.to, false)
  const exact = [...enclosing].reverse().find((span) => span.content.from === target.from && span.content.to === target.to)
  let container: SpanInfo | null
  if (value === null) {
    const setting = enclosing.findIndex((span) => valueAt(span.settings, path) !== undefined)
    container = setting >= 0 ? (enclosing[setting - 1] ?? null) : (enclosing.filter((span) => span !== exact).at(-1) ?? null)
  } else container = enclosing.filter((span) => span !== exact).at(-1) ?? null
  const outer = container ? enclosing.slice(0, enclosing.indexOf(container) + 1) : []
  const inherited = outer.map((span) => valueAt(span.settings, path)).reverse().find((found) => found !== undefined)
  const own = value !== null && inherited === value ? null : value
  const area = container ? container.content : { from: 0, to: state.doc.length }
  const spans = spansBeside(state, area, target, container)
  const from = Math.min(target.from, ...spans.map((span) => span.node.from), ...atFrom.map((cut) => cut.from))
  const to = Math.max(target.to, ...spans.map((span) => span.node.to), ...atTo.map((cut) => cut.to))
  // Segments: the gaps between the spans without settings, and the spans' contents with theirs.
  const segments: { from: number; to: number; settings: SettingsRecord }[] = []
  let at = from
  for (const span of spans) {
    if (span.node.from > at) segments.push({ from: at, to: span.node.from, settings: {} })
    segments.push({ from: span.content.from, to: span.content.to, settings: span.settings })
    at = span.node.to
  }
  if (to > at) segments.push({ from: at, to, settings: {} })
  const pieces: { text: string; settings: string; isInside: boolean; isCutBefore: boolean }[] = []
  for (const segment of segments) {
    const cuts = [segment.from, ...[target.from, target.to].filter((pos) => pos > segment.from && pos < segment.to), segment.to]
    for (let index = 0; index + 1 < cuts.length; index++) {
      const [a, b] = [cuts[index], cuts[index + 1]]
      if (b <= a) continue
      const isInside = a >= target.from && b <= target.to
      const settings = isInside ? withValue(segment.settings, path, own) : segment.settings
      // A bold, italic, struck or underlined run that the range cuts is closed before the cut and opened again after it.
      let text = state.sliceDoc(a, b)
      const closing = [...(b === target.from ? atFrom : []), ...(b === target.to ? atTo : [])]
      const opening = [...(a === target.from ? atFrom : []), ...(a === target.to ? atTo : [])]
      if (closing.length) text = beforeTrailingBlanks(text, [...closing].reverse().map((cut) => cut.close).join(''))
      if (opening.length) text = afterLeadingBlanks(text, opening.map((cut) => cut.open).join(''))
      pieces.push({ text, settings: writeSpanSettings(settings), isInside, isCutBefore: opening.length > 0 })
    }
  }
  const merged: { text: string; settings: string; insideFrom: number; insideTo: number }[] = []
  for (const piece of pieces) {
    const last = merged.at(-1)
    const entry = last && last.settings === piece.settings && !piece.isCutBefore ? last : null
    const base = entry ? entry.text.length : 0
    const target = entry ?? { text: '', settings: piece.settings, insideFrom: -1, insideTo: -1 }
    if (piece.isInside) {
      if (target.insideFrom < 0) target.insideFrom = base
      target.insideTo = base + piece.text.length
    }
    target.text += piece.text
    if (!entry) merged.push(target)
  }
  let text = ''
  let selFrom = -1
  let selTo = -1
  for (const piece of merged) {
    if (piece.settings) text += '['
    if (piece.insideFrom >= 0 && selFrom < 0) selFrom = text.length + piece.insideFrom
    if (piece.insideTo >= 0) selTo = text.length + piece.insideTo
    text += piece.text
    if (piece.settings) text += ']' + piece.settings
  }
  return { changes: [{ from, to, insert: text }], selection: { from: from + Math.max(0, selFrom), to: from + Math.max(0, selTo) } }
}

/** Sets or removes a span colour over the selection, the span or word at the caret, or the pending record. */
export function setSpanValue(path: 'color' | 'background.color', value: string | null): Command {
  return (view) => {
    const { state } = view
    if (state.selection.ranges.length > 1) return false
    if (path === 'background.color' && value !== null) highlightColour.last = value
    const main = state.selection.main
    let targets: Range[]
    if (!main.empty) {
      targets = textPieces(state, main.from, main.to)
        .map((piece) => clipToText(state, piece.from, piece.to))
        .map((piece) => {
          const text = state.sliceDoc(piece.from, piece.to)
          const start = /^\s*\n\s*/.exec(text)?.[0].length ?? 0
          const end = /\s*\n\s*$/.exec(text.slice(start))?.[0].length ?? 0
          let range = { from: piece.from + start, to: piece.to - end }
          for (const mark of markIntervals(state, range.from, range.to)) {
            if (mark.from === range.from) range = { ...range, from: mark.to }
            if (mark.to === range.to) range = { ...range, to: mark.from }
          }
          return range
        })
        .filter((range) => range.to > range.from && state.sliceDoc(range.from, range.to).trim() !== '')
        .map((range) => widenOverInlineNodes(state, range, 'Span', true))
      if (!targets.length) return true
    } else {
      const spans = enclosingSpans(state, main.head, main.head, true).filter((span) => value !== null || valueAt(span.settings, path) !== undefined)
      const span = spans.at(-1)
      const word = state.wordAt(main.head)
      if (span) targets = [span.content]
      else if (word) targets = [widenOverInlineNodes(state, word, 'Span', true)]
      else {
        const record = pendingAt(state) ?? { pos: main.head, markers: [] }
        const span = withValue(record.span ?? {}, path, value)
        view.dispatch({ effects: pendingMarksEffect.of({ ...record, span: Object.keys(span).length ? span : null }) })
        return true
      }
    }
    // Each target is rebuilt on the text that the targets after it left, from the last one back.
    let next = state
    let total = ChangeSet.empty(state.doc.length)
    const selections: Range[] = []
    for (const target of [...targets].reverse()) {
      const result = spanChange(next, target, path, value)
      const set = next.changes(result.changes)
      total = total.compose(set)
      next = next.update({ changes: set }).state
      for (const range of selections) Object.assign(range, { from: set.mapPos(range.from, 1), to: set.mapPos(range.to, -1) })
      selections.unshift(result.selection)
    }
    const set = total
    const first = selections[0].from
    const last = selections.at(-1)!.to
    const offset = main.empty ? main.head - targets[0].from : 0
    const selection = main.empty ? EditorSelection.cursor(Math.min(first + offset, last)) : EditorSelection.range(first, last)
    view.dispatch({ changes: set, selection, scrollIntoView: true, userEvent: 'format.span' })
    return true
  }
}

/** Highlights with the last highlight colour, or removes it where the selection already has it. */
export const toggleHighlight: Command = (view) => {
  const colour = highlightColour.last
  return setSpanValue('background.color', currentSpanColours(view.state).background === colour ? null : colour)(view)
}

// ---------------------------------------------------------------------------------------------
// The formats in force

export interface Formats {
  heading: number
  bold: boolean
  italic: boolean
  strikethrough: boolean
  underline: boolean
  code: boolean
  link: boolean
  table: boolean
  codeBlock: boolean
  inlineCode: boolean
  quote: boolean
  task: boolean
  bullet: boolean
  ordered: boolean
  span: { color: string | null; background: string | null }
  highlight: boolean
}

/** The formats in force at the main selection. */
export function formatsAt(state: EditorState): Formats {
  const { from, to, empty } = state.selection.main
  const formats: Formats = {
    heading: 0, bold: false, italic: false, strikethrough: false, underline: false, code: false, link: false, table: false,
    codeBlock: false, inlineCode: false, quote: false, task: false, bullet: false, ordered: false,
    span: currentSpanColours(state), highlight: false,
  }
  const covers = (node: SyntaxNode, edges: boolean) => (edges ? node.from <= from && node.to >= to : node.from < from && node.to > to)
  let item: SyntaxNode | null = null
  let heading: SyntaxNode | null = null
  let innermost = syntaxTree(state).resolveInner(from, 1)
  if (!innermost.parent) innermost = syntaxTree(state).resolveInner(from, -1)
  for (let node: SyntaxNode | null = innermost; node; node = node.parent) {
    const format = formatNameOfNode[node.name]
    if (format && covers(node, true)) (formats as unknown as Record<string, boolean>)[format] = true
    if (!covers(node, true)) continue
    const heading1 = /^(?:ATXHeading|SetextHeading)([1-6])$/.exec(node.name)
    if (heading1 && !heading) {
      heading = node
      formats.heading = Number(heading1[1])
    }
    if (node.name === 'Link' && (empty ? covers(node, false) : true)) formats.link = true
    if (node.name === 'Table') formats.table = true
    if (node.name === 'FencedCode' || node.name === 'CodeBlock') formats.codeBlock = true
    if (node.name === 'FencedCode') formats.code = true
    if (node.name === 'Blockquote') formats.quote = true
    if (node.name === 'ListItem' && !item) item = node
  }
  if (empty) {
    for (const side of [-1, 1] as const) {
      for (let node: SyntaxNode | null = syntaxTree(state).resolveInner(from, side); node; node = node.parent) {
        const format = formatNameOfNode[node.name]
        if (format && node.from <= from && node.to >= from) (formats as unknown as Record<string, boolean>)[format] = true
      }
    }
  }
  if (item) {
    formats.task = !!item.getChild('Task')
    formats.bullet = item.parent?.name === 'BulletList' && !formats.task
    formats.ordered = item.parent?.name === 'OrderedList'
  }
  const record = pendingAt(state)
  if (record) {
    const set = formats as unknown as Record<string, boolean>
    for (const mark of record.markers) set[formatNameOfNode[formatNodeOfMark[mark]]] = true
    for (const name of record.on ?? []) set[name] = true
    for (const mark of record.off ?? []) set[formatNameOfNode[formatNodeOfMark[mark]]] = false
  }
  formats.inlineCode = formats.code && !formats.codeBlock
  formats.highlight = formats.span.background !== null
  return formats
}

// ---------------------------------------------------------------------------------------------
// The commands by name and their keys

/** A format command by name: runs on the view with its value, answering whether it applied. */
export type FormatCommand = (view: EditorView, value?: unknown) => boolean

const colourOf = (value: unknown): string | null => (typeof value === 'string' && value !== '' ? value : null)

export const formatCommands: Record<string, FormatCommand> = {
  heading: (view, level) => setHeading(Math.max(0, Math.min(6, Number(level) || 0)))(view),
  bold: toggleInlineMark('**'),
  italic: toggleInlineMark('*'),
  strikethrough: toggleInlineMark('~~'),
  underline: toggleInlineMark('<u>'),
  color: (view, value) => setSpanValue('color', colourOf(value))(view),
  background: (view, value) => setSpanValue('background.color', colourOf(value))(view),
  highlight: toggleHighlight,
  code: toggleCode,
  link: toggleLink,
  bullet: toggleList('bullet'),
  ordered: toggleList('ordered'),
  task: formatTask,
  toggleTask,
  table: (view) => insertTable(view),
}

/** The format keys of the user's shortcut table, each bound at high precedence. */
export function formatKeymap(options: { isUnderlineEnabled(): boolean }): Extension {
  const bindings: KeyBinding[] = []
  for (let level = 1; level <= 6; level++) {
    bindings.push(...keyBindingOf(`heading${level}`, toggleHeading(level)))
    bindings.push({ key: `Mod-Alt-${level}`, run: toggleHeading(level), preventDefault: true })
  }
  bindings.push(
    ...keyBindingOf('ordered', toggleList('ordered')),
    ...keyBindingOf('bullet', toggleList('bullet')),
    ...keyBindingOf('task', formatTask),
    ...keyBindingOf('toggleTask', toggleTask),
    ...keyBindingOf('bold', toggleInlineMark('**')),
    ...keyBindingOf('italic', toggleInlineMark('*')),
    ...keyBindingOf('underline', (view) => (options.isUnderlineEnabled() ? toggleInlineMark('<u>')(view) : true)),
    ...keyBindingOf('strikethrough', toggleInlineMark('~~')),
    ...keyBindingOf('highlight', toggleHighlight),
    ...keyBindingOf('link', toggleLink),
  )
  if (formatCommands.table) bindings.push(...keyBindingOf('table', (view) => formatCommands.table(view)))
  return Prec.high(keymap.of(bindings))
}
