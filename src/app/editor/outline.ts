/**
 * The document's outline: its top-level headings as entries with their titles and ids, and the
 * outline's actions on their sections — select, focus, move, rename and set the level. The plans
 * are plain functions of an editor state; `OutlineController` runs them on the mounted view and
 * publishes the outline into the `document` store.
 */
import { isolateHistory } from '@codemirror/commands'
import { syntaxTree } from '@codemirror/language'
import { type Annotation, ChangeSet, EditorSelection, Transaction, type EditorState, type Text, type TransactionSpec } from '@codemirror/state'
import type { EditorView, ViewUpdate } from '@codemirror/view'
import { IterMode, type SyntaxNode, type Tree, type TreeCursor } from '@lezer/common'
import { isEmptyHeading, syntaxTreeWithin } from '@/app/functions/markdown/dialect'
import { dispatchWithSlide, moveBlocks, slideAnnotation } from './block-moves'
import { blockIndexAt, blockRanges, shiftBlockHeading, shiftHeading, type BlockRange } from './block-structure'
import { redrawCaret } from './caret-restore'
import { clampScroll, lineTop, scrollSnapshot, scrollerOf, scrollToPosition } from './scrolling'
import { focusExemption, focusedRange, sectionAt, sectionFirstLine, sectionFocusEffect, type FocusedRange } from './section-focus'

/** A heading of the outline. */
export interface OutlineEntry {
  id: string
  title: string
  level: number
  /** The start of the heading's first line. */
  from: number
}

/** Where a dragged section lands: before, after or as the first child of the entry `index`. */
export interface DropTarget {
  index: number
  position: 'before' | 'after' | 'onto'
}

/** What the outline publishes into the `document` store. */
export interface OutlineOutputs {
  sections(list: { id: string; title: string; level: number }[]): void
  activeSection(index: number): void
  focusedSections(focus: { first: number; last: number } | null): void
}

/** Marks the outline's own edits, which a section focus lets through. */
export const outlineEditAnnotation = focusExemption

const headingPattern = /^(?:ATXHeading([1-6])|SetextHeading([12]))$/
const removedMarks = new Set(['HeaderMark', 'EmphasisMark', 'CodeMark', 'StrikethroughMark', 'UnderlineMark', 'LinkMark', 'URL', 'LinkTitle', 'LinkLabel'])

/** The heading level of a node, or 0 when it is no heading. */
function headingLevel(node: SyntaxNode): number {
  const match = headingPattern.exec(node.name)
  return match ? Number(match[1] ?? match[2]) : 0
}

/** A heading's text without its marks, white space collapsed to single blanks. */
export function headingTitle(doc: Text, heading: SyntaxNode): string {
  const cuts: { from: number; to: number }[] = []
  // Inline nesting is bounded by the parser; the depth bound keeps a crafted tree harmless too.
  const walk = (node: SyntaxNode, depth: number) => {
    for (let child = node.firstChild; child; child = child.nextSibling) {
      if (removedMarks.has(child.name)) cuts.push({ from: child.from, to: child.to })
      else if (child.name === 'Escape') cuts.push({ from: child.from, to: child.from + 1 })
      else if (depth < 64) walk(child, depth + 1)
    }
  }
  walk(heading, 0)
  cuts.sort((a, b) => a.from - b.from)
  let text = ''
  let at = heading.from
  for (const cut of cuts) {
    if (cut.from > at) text += doc.sliceString(at, cut.from)
    at = Math.max(at, cut.to)
  }
  if (heading.to > at) text += doc.sliceString(at, heading.to)
  return text.replace(/\s+/g, ' ').trim()
}

function treeOf(state: EditorState, complete: boolean): Tree {
  return complete ? syntaxTreeWithin(state, { wait: 5000 }) : syntaxTree(state)
}

/** A top-level heading found in the tree: its level, its title and the start of its line. */
interface TreeHeading {
  level: number
  title: string
  from: number
}

// The headings inside each grouping node of the syntax tree, their line starts relative to the
// node. After an edit the parser hands the unchanged groups of blocks over whole, with their text
// unchanged (a group is taken only when the lines it starts on are unchanged too, so the blanks
// before an indented heading are), so an outline after a keystroke reads only the groups around
// the edit instead of every block of the document.
const groupHeadings = new WeakMap<Tree, readonly TreeHeading[]>()

/** Appends the headings among the children of the cursor's node, then returns the cursor to it. */
function collectHeadings(cursor: TreeCursor, doc: Text, out: TreeHeading[]): void {
  if (!cursor.firstChild()) return
  do {
    if (cursor.type.isAnonymous) {
      const group = cursor.tree
      const start = cursor.from
      let headings = group ? groupHeadings.get(group) : undefined
      if (!headings) {
        const found: TreeHeading[] = []
        collectHeadings(cursor, doc, found)
        headings = found.map((heading) => ({ ...heading, from: heading.from - start }))
        if (group) groupHeadings.set(group, headings)
      }
      for (const heading of headings) out.push({ ...heading, from: heading.from + start })
      continue
    }
    const node = cursor.node
    const level = headingLevel(node)
    if (level && !isEmptyHeading(doc, node)) out.push({ level, title: headingTitle(doc, node), from: doc.lineAt(node.from).from })
  } while (cursor.nextSibling())
  cursor.parent()
}

/**
 * The outline entries: the document's own headings (not those inside quotes or lists, not an
 * ATX heading of marks alone) in order; a repeated title gets its occurrence number in its id.
 */
export function outlineEntries(state: EditorState, complete = false): OutlineEntry[] {
  const headings: TreeHeading[] = []
  collectHeadings(treeOf(state, complete).cursor(IterMode.IncludeAnonymous), state.doc, headings)
  const entries: OutlineEntry[] = []
  const seen = new Map<string, number>()
  for (const { level, title, from } of headings) {
    const count = (seen.get(title) ?? 0) + 1
    seen.set(title, count)
    entries.push({ id: count === 1 ? title : `${title} ${count}`, title, level, from })
  }
  return entries
}

/** The heading node that starts on the line at `from`, or null. */
function headingNodeAt(state: EditorState, from: number, complete = true): SyntaxNode | null {
  for (let node = treeOf(state, complete).topNode.firstChild; node; node = node.nextSibling) {
    if (node.to < from) continue
    if (node.from > state.doc.lineAt(from).to) return null
    return headingLevel(node) ? node : null
  }
  return null
}

/** Where the caret goes in a heading: after its "#" marks and the blanks behind them, or the line start. */
export function headingTextStart(state: EditorState, from: number): number {
  const line = state.doc.lineAt(from)
  const marks = /^ {0,3}#{1,6}(?:[ \t]+|$)/.exec(line.text)
  return line.from + (marks ? marks[0].length : 0)
}

/** The index of the last entry that a section of entry `index` holds (its deeper followers). */
function sectionLastEntry(entries: readonly OutlineEntry[], index: number): number {
  let last = index
  while (last + 1 < entries.length && entries[last + 1].level > entries[index].level) last++
  return last
}

/**
 * The level the section of entry `index` gets when dropped at `target`, or null when the drop is
 * refused: a target inside the moved section, or a heading pushed below level 6.
 */
export function sectionDropLevel(entries: readonly OutlineEntry[], index: number, target: DropTarget): number | null {
  const entry = entries[index]
  const at = entries[target.index]
  if (!entry || !at) return null
  const last = sectionLastEntry(entries, index)
  if (target.index >= index && target.index <= last) return null
  let level = at.level
  if (target.position === 'onto') {
    const next = entries[target.index + 1]
    level = next && next.level > at.level ? next.level : at.level + 1
  }
  let deepest = entry.level
  for (let i = index; i <= last; i++) deepest = Math.max(deepest, entries[i].level)
  if (deepest + level - entry.level > 6) return null
  return level
}

/** The index of the block after the section that starts at block `index`. */
function sectionEndBlock(blocks: readonly BlockRange[], index: number): number {
  const level = blocks[index].level
  let end = index + 1
  while (end < blocks.length && !(blocks[end].type === 'heading' && blocks[end].level <= level)) end++
  return end
}

/**
 * The transaction that moves the section of entry `index` to `target`, re-levelled as the drop
 * says; null when nothing changes or the move is refused.
 */
export function sectionMoveSpec(state: EditorState, entries: readonly OutlineEntry[], index: number, target: DropTarget): TransactionSpec | null {
  const level = sectionDropLevel(entries, index, target)
  if (level === null) return null
  const entry = entries[index]
  const blocks = blockRanges(state, { complete: true })
  const from = blockIndexAt(blocks, entry.from)
  const at = blockIndexAt(blocks, entries[target.index].from)
  if (from < 0 || at < 0 || blocks[from].type !== 'heading' || blocks[at].type !== 'heading') return null
  const to = sectionEndBlock(blocks, from) - 1
  const targetEnd = sectionEndBlock(blocks, at)
  let place = at
  if (target.position === 'after') place = targetEnd
  else if (target.position === 'onto') {
    place = at + 1
    while (place < targetEnd && blocks[place].type !== 'heading') place++
  }
  const delta = level - entry.level
  const annotations = [isolateHistory.of('full'), outlineEditAnnotation.of(true)]
  if (place >= from && place <= to + 1) {
    if (delta === 0) return null
    const changes = []
    for (let i = from; i <= to; i++) {
      if (blocks[i].type !== 'heading') continue
      const change = shiftBlockHeading(state.doc, blocks[i], delta)
      if (change) changes.push(change)
    }
    if (changes.length === 0) return null
    return { changes, userEvent: 'move.block', annotations }
  }
  const move = moveBlocks(state, blocks, { from, to, before: place, levelDelta: delta })
  if (!move) return null
  return { ...move.spec, userEvent: 'move.block', annotations: [...annotations, slideAnnotation.of(move.slide)] }
}

/**
 * The change that gives the heading of `entry` the text `text`, keeping its marks: the "#" runs
 * of an ATX heading, or a setext heading's underline (its text lines become the one new line).
 */
export function renameChange(state: EditorState, entry: OutlineEntry, text: string): { from: number; to: number; insert: string } | null {
  if (text === entry.title) return null
  const node = headingNodeAt(state, entry.from)
  if (!node) return null
  const doc = state.doc
  let from: number
  let to: number
  if (node.name.startsWith('ATX')) {
    const line = doc.lineAt(node.from)
    const marks = node.getChildren('HeaderMark')
    const opening = marks[0]
    from = opening && opening.from === node.from ? opening.to : node.from
    const closing = marks.length > 1 ? marks[marks.length - 1] : null
    to = closing && closing.from > from ? closing.from : line.to
  } else {
    from = node.from
    const underline = node.getChildren('HeaderMark').pop()
    to = underline ? doc.lineAt(underline.from).from - 1 : doc.lineAt(node.from).to
  }
  const old = doc.sliceString(from, to)
  const lead = old.length - old.trimStart().length
  const trail = old.length - old.trimEnd().length
  if (lead === old.length) {
    // Only blanks between the marks: the text goes after a blank.
    return { from, to, insert: ` ${text}${old.length ? ' ' : ''}` }
  }
  return { from: from + lead, to: to - trail, insert: text }
}

/** The change that sets the level of the heading of `entry` alone (not its subsections). */
export function levelChange(state: EditorState, entry: OutlineEntry, level: number): { from: number; to: number; insert: string } | null {
  if (level === entry.level) return null
  const node = headingNodeAt(state, entry.from)
  if (!node) return null
  const from = state.doc.lineAt(node.from).from
  const to = node.to
  const text = state.doc.sliceString(from, to)
  const shifted = shiftHeading(text, entry.level, Math.min(6, Math.max(1, level)) - entry.level)
  return shifted === text ? null : { from, to, insert: shifted }
}

/** A transaction's changes that touch nothing the preview did: previews of a rename carry it. */
const isPreview = (tr: Transaction) => tr.annotation(Transaction.userEvent) === 'input.rename' && tr.annotation(Transaction.addToHistory) === false

interface Rename {
  from: number
  /** The document when the rename began. */
  doc: Text
  /** The change that takes the current document back to the one without previews. */
  revert: ChangeSet | null
  /** The document the rename last saw. */
  current: Text
}

/** The outline controller of the mounted editor. */
export class OutlineController {
  entries: OutlineEntry[] = []
  key: string | null = null
  active = -2
  focus = ''
  isRedone = false
  rename: Rename | null = null
  private focused: { first: number; last: number } | null = null

  constructor(
    private readonly view: () => EditorView | null,
    private readonly outputs: OutlineOutputs,
    private readonly hooks: { scheduleLayout?(): void; sendOutline?(): void } = {},
  ) {}

  /** Publishes the sections, the active one and the focus. */
  send(): void {
    const view = this.view()
    if (!view) return
    const state = view.state
    this.entries = outlineEntries(state)
    const key = this.entries.map((entry) => `${entry.level} ${entry.id}`).join('\n')
    if (key !== this.key) {
      this.key = key
      this.outputs.sections(this.entries.map(({ id, title, level }) => ({ id, title, level })))
    }
    const head = state.selection.main.head
    let active = -1
    for (let i = 0; i < this.entries.length && this.entries[i].from <= head; i++) active = i
    if (active !== this.active) {
      this.active = active
      this.outputs.activeSection(active)
    }
    this.sendFocus()
    this.growFocus()
  }

  /** Publishes the focused section's first and last entry. */
  sendFocus(): void {
    const view = this.view()
    if (!view) return
    const state = view.state
    const range = focusedRange(state)
    let focus: { first: number; last: number } | null = null
    if (range) {
      const line = sectionFirstLine(state, range)
      const first = this.entries.findIndex((entry) => entry.from === line.from)
      if (first < 0) {
        if (syntaxTree(state).length >= line.to) {
          this.focusSection(null)
          return
        }
      } else {
        let last = first
        while (last + 1 < this.entries.length && this.entries[last + 1].from < range.end) last++
        focus = { first, last }
      }
    }
    const text = focus ? `${focus.first} ${focus.last}` : ''
    if (text === this.focus) return
    this.focus = text
    this.focused = focus
    this.outputs.focusedSections(focus)
  }

  private growFocus(): void {
    if (!this.isRedone) return
    this.isRedone = false
    const view = this.view()
    if (!view) return
    const range = focusedRange(view.state)
    if (!range) return
    const section = sectionAt(view.state, sectionFirstLine(view.state, range).from)
    if (section && section.from === range.from && section.end > range.end) view.dispatch({ effects: sectionFocusEffect.of(section) })
  }

  /** Bookkeeping for each editor update: undo and redo under a focus, focus changes, renames under way. */
  updated(update: ViewUpdate): void {
    const wasFocused = focusedRange(update.startState) !== null
    if (wasFocused && update.transactions.some((tr) => tr.isUserEvent('undo') || tr.isUserEvent('redo'))) this.isRedone = true
    if (this.rename) this.followRename(update)
    const hasEffect = update.transactions.some((tr) => tr.effects.some((effect) => effect.is(sectionFocusEffect)))
    const isFocused = focusedRange(update.state) !== null
    if (hasEffect || wasFocused !== isFocused) {
      this.entries = outlineEntries(update.state)
      this.sendFocus()
      this.hooks.scheduleLayout?.()
    }
  }

  /**
   * Keeps a rename's revert valid through changes that others make meanwhile (a picture relink,
   * a settings write, a reload): they are mapped into it. A new state ends the rename.
   */
  private followRename(update: ViewUpdate): void {
    const rename = this.rename!
    if (update.startState.doc !== rename.current) {
      this.rename = null
      return
    }
    for (const tr of update.transactions) {
      if (tr.startState.doc !== rename.current) {
        this.rename = null
        return
      }
      if (tr.docChanged && !isPreview(tr)) {
        rename.revert = rename.revert ? rename.revert.map(tr.changes) : null
        rename.from = tr.changes.mapPos(rename.from, -1)
        rename.from = tr.state.doc.lineAt(rename.from).from
      }
      rename.current = tr.state.doc
    }
  }

  /** Puts the caret at a heading and dispatches a focus change, keeping the browser's selection out of the way. */
  private dispatchFocus(view: EditorView, spec: TransactionSpec, isFocused: boolean): void {
    const selection = view.dom.ownerDocument.getSelection?.()
    if (selection?.anchorNode && view.contentDOM.contains(selection.anchorNode)) selection.removeAllRanges()
    view.dispatch(spec)
    if (isFocused) view.focus()
    if (view.hasFocus) redrawCaret(view)
  }

  /** Focuses the section of entry `index`, or ends the focus with null. */
  focusSection(index: number | null, isFocused = false): void {
    const view = this.view()
    if (!view) return
    const state = view.state
    if (index === null) {
      const range = focusedRange(state)
      if (!range) return
      const scroller = scrollerOf(view)
      const effects = scroller.scrollTop > 0 ? scrollSnapshot(view) : []
      const first = sectionFirstLine(state, range).from
      const distance = scroller.scrollTop > 0 ? 0 : lineTop(view, first) - scroller.scrollTop
      this.dispatchFocus(view, { effects: [sectionFocusEffect.of(null), ...effects] }, isFocused)
      if (effects.length === 0 && distance > 0) {
        view.requestMeasure({
          key: 'outlineUnfocus',
          read: () => clampScroll(scroller, lineTop(view, first) - distance),
          write: (top) => void (scroller.scrollTop = top),
        })
      }
      return
    }
    const entry = outlineEntries(state, true)[index]
    if (!entry) return
    const section: FocusedRange | null = sectionAt(state, entry.from)
    if (!section) return
    this.dispatchFocus(view, { selection: EditorSelection.cursor(headingTextStart(state, entry.from)), effects: sectionFocusEffect.of(section) }, isFocused)
    scrollerOf(view).scrollTop = 0
  }

  /** Puts the caret at the heading of entry `index` and scrolls it to the top. */
  select(index: number, isFocused = true): void {
    const view = this.view()
    if (!view) return
    const entry = outlineEntries(view.state)[index]
    if (!entry) return
    if (this.focused && focusedRange(view.state) && (index < this.focused.first || index > this.focused.last)) {
      this.focusSection(index, isFocused)
      return
    }
    const caret = headingTextStart(view.state, entry.from)
    view.dispatch({ selection: EditorSelection.cursor(caret) })
    scrollToPosition(view, caret)
    if (isFocused) view.focus()
  }

  /** Whether the section of entry `index` may be dropped at `target`. */
  canDrop(index: number, target: unknown): boolean {
    const drop = asTarget(target)
    return drop !== null && sectionDropLevel(this.entries, index, drop) !== null
  }

  /** Moves the section of entry `index` to `target`; nothing while the outline shown is stale. */
  move(index: number, target: unknown): void {
    const view = this.view()
    const drop = asTarget(target)
    if (!view || !drop) return
    const entries = outlineEntries(view.state, true)
    if (entries.length !== this.entries.length) return
    const spec = sectionMoveSpec(view.state, entries, index, drop)
    if (!spec) return
    dispatchWithSlide(view, this.withFocus(view.state.update({ ...spec, scrollIntoView: false })))
  }

  /** Begins renaming the heading of entry `index`. */
  startRename(index: number): void {
    const view = this.view()
    const entry = view ? outlineEntries(view.state, true)[index] : undefined
    if (!view || !entry) {
      this.rename = null
      return
    }
    this.rename = { from: entry.from, doc: view.state.doc, revert: null, current: view.state.doc }
  }

  /** Shows `text` as the heading's text while renaming, outside the undo history. */
  previewRename(text: string): void {
    const view = this.view()
    const rename = this.rename
    if (!view || !rename || text.trim() === '' || view.state.doc !== rename.current) return
    const entry = outlineEntries(view.state, true).find((e) => e.from === rename.from)
    if (!entry) return
    const change = renameChange(view.state, entry, text)
    if (!change) return
    const changes = view.state.changes(change)
    const undo = changes.invert(view.state.doc)
    rename.revert = rename.revert ? undo.compose(rename.revert) : undo
    view.dispatch({ changes, userEvent: 'input.rename', annotations: [Transaction.addToHistory.of(false), outlineEditAnnotation.of(true)] })
  }

  /** Ends a rename: the previews are taken back, then `text` (unless null) is written as one undo step. */
  finishRename(text: string | null): void {
    const view = this.view()
    const rename = this.rename
    this.rename = null
    if (!view || !rename) return
    if (rename.revert && view.state.doc === rename.current && !rename.revert.empty) {
      view.dispatch({ changes: rename.revert, userEvent: 'input.rename', annotations: [Transaction.addToHistory.of(false), outlineEditAnnotation.of(true)] })
    }
    if (text !== null && text.trim() !== '') {
      const entry = outlineEntries(view.state, true).find((e) => e.from === rename.from)
      const change = entry ? renameChange(view.state, entry, text.trim()) : null
      if (change) view.dispatch({ changes: change, userEvent: 'input.rename', annotations: [isolateHistory.of('full'), outlineEditAnnotation.of(true)] })
    }
    this.hooks.sendOutline?.()
  }

  /** Gives the heading of entry `index` another level; its subsections keep theirs. */
  setLevel(index: number, level: number): void {
    const view = this.view()
    if (!view || !Number.isInteger(level)) return
    const entry = outlineEntries(view.state, true)[index]
    const change = entry ? levelChange(view.state, entry, level) : null
    if (!change) return
    view.dispatch(this.withFocus(view.state.update({
      changes: change,
      userEvent: 'format.heading',
      annotations: [isolateHistory.of('full'), outlineEditAnnotation.of(true)],
    })))
  }

  /** The transaction with the section focus carried along to where the focused heading went. */
  withFocus(tr: Transaction): Transaction {
    const range = focusedRange(tr.startState)
    if (!range) return tr
    let line = tr.startState.doc.lineAt(range.from).number
    const slide = tr.annotation(slideAnnotation)
    if (slide) {
      for (const part of [slide.above, slide.below]) {
        if (line >= part.from && line <= part.to) {
          line = part.newFrom + (line - part.from)
          break
        }
      }
    }
    const state = tr.state
    const start = line <= state.doc.lines ? state.doc.line(line).from : state.doc.length
    const focus = sectionAt(state, sectionFirstLine(state, { from: start, end: start }).from)
    const annotations: Annotation<unknown>[] = [isolateHistory.of('full'), outlineEditAnnotation.of(true)]
    if (slide) annotations.push(slideAnnotation.of(slide))
    const event = tr.annotation(Transaction.userEvent)
    if (event) annotations.push(Transaction.userEvent.of(event))
    return tr.startState.update({
      changes: tr.changes,
      selection: tr.selection,
      effects: focus ? sectionFocusEffect.of(focus) : [],
      annotations,
      scrollIntoView: tr.scrollIntoView,
    })
  }
}

/** A drop target from outside input, or null when it is malformed. */
function asTarget(target: unknown): DropTarget | null {
  if (!target || typeof target !== 'object') return null
  const { index, position } = target as Record<string, unknown>
  if (typeof index !== 'number' || !Number.isInteger(index)) return null
  if (position !== 'before' && position !== 'after' && position !== 'onto') return null
  return { index, position }
}
