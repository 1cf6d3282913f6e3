/**
 * Building the blocks model from a parsed document: top-level nodes to blocks, with empty
 * blocks for runs of blank lines, block settings, pictures and filled variables.
 */
import { IterMode, type SyntaxNode, type Tree, type TreeCursor } from '@lezer/common'
import { emptyBlockLines } from '../../editor/block-structure'
import { frontMatterValues } from '../markdown/front-matter'
import { fillVariableText, type VariableValues } from '../markdown/variables'
import { applyImageThemes } from './image-themes'
import { firstIndexNotBefore } from '../sorted'
import { addressOf, isBreak, maxNesting, normalizeLabel, picturePath, plainMarks, runsAt, runsOf, runsText, textRuns, titleOf, tidyRuns, type InlineContext } from './inline'
import { blockKeyOf, blockSettingsOf } from './settings-use'
import { tableBlock } from './tables'
import type { Block, CodeBlock, ListBlock, ListItem, Run, Settings, ToBlocksOptions } from './types'

/** Line starts of a text, for turning positions into line numbers and back. */
export class LineIndex {
  readonly starts: number[] | Int32Array

  /** The lines of `text`; `starts`, when given, are its line starts already found. */
  constructor(
    readonly text: string,
    starts?: number[] | Int32Array,
  ) {
    if (starts) {
      this.starts = starts
      return
    }
    // Counted first, so that the starts fill one typed array instead of a growing list.
    let count = 1
    for (let at = text.indexOf('\n'); at >= 0; at = text.indexOf('\n', at + 1)) count++
    const found = new Int32Array(count)
    for (let at = text.indexOf('\n'), line = 1; at >= 0; at = text.indexOf('\n', at + 1)) found[line++] = at + 1
    this.starts = found
  }

  /**
   * The lines of `text`, which is this index's text with [fromA, toA] replaced by [fromB, toB]:
   * the starts before the change are kept, those after it moved, and only the changed stretch
   * is searched for line breaks.
   */
  edited(text: string, { fromA, toA, fromB, toB }: { fromA: number; toA: number; fromB: number; toB: number }): LineIndex {
    const old = this.starts
    const low = firstIndexNotBefore(old.length, (at) => old[at] <= fromA)
    const added: number[] = []
    for (let at = text.indexOf('\n', fromB); at >= 0 && at < toB; at = text.indexOf('\n', at + 1)) added.push(at + 1)
    let after = low
    while (after < old.length && old[after] <= toA) after++
    // A typed array, so that the starts before the change are copied as one block of memory.
    const starts = new Int32Array(low + added.length + old.length - after)
    starts.set(old instanceof Int32Array ? old.subarray(0, low) : old.slice(0, low))
    starts.set(added, low)
    const delta = toB - toA
    for (let index = after, at = low + added.length; index < old.length; index++, at++) starts[at] = old[index] + delta
    return new LineIndex(text, starts)
  }

  /** The 1-based line number of a position. */
  lineAt(pos: number): number {
    let low = 0
    let high = this.starts.length - 1
    while (low < high) {
      const middle = (low + high + 1) >> 1
      if (this.starts[middle] <= pos) low = middle
      else high = middle - 1
    }
    return low + 1
  }

  start(line: number): number {
    return this.starts[line - 1]
  }

  lineText(line: number): string {
    const from = this.starts[line - 1]
    const next = this.starts[line]
    return this.text.slice(from, next === undefined ? this.text.length : next - 1).replace(/\r$/, '')
  }

  /** Whether a line holds a comment opening "<!--": only such a line can be a settings comment. */
  hasCommentOpening(line: number): boolean {
    const text = this.text
    const next = this.starts[line]
    const end = (next === undefined ? text.length : next - 1) - 3
    for (let at = this.starts[line - 1]; at < end; at++) {
      if (text.charCodeAt(at) === 60 /* < */ && text.charCodeAt(at + 1) === 33 /* ! */ && text.charCodeAt(at + 2) === 45 && text.charCodeAt(at + 3) === 45) return true
    }
    return false
  }

  /** The line a node ends on: the line before when it ends exactly at a line start. */
  lastLine(from: number, to: number): number {
    const line = this.lineAt(to)
    return to > from && this.start(line) === to && line > 1 ? line - 1 : line
  }
}

interface Context extends InlineContext {
  lines: LineIndex
  images: boolean
  /** Where the text may give runs with "{{", asked of the top-level nodes in order (made on first use). */
  braces?: BraceScan
}

/** The first and the last child of `node` named `name`, or null. */
function firstAndLast(node: SyntaxNode, name: string): { first: SyntaxNode; last: SyntaxNode; count: number } | null {
  const cursor = node.cursor(IterMode.IgnoreMounts)
  let first: SyntaxNode | null = null
  let last: SyntaxNode | null = null
  let count = 0
  if (cursor.firstChild()) {
    do {
      if (cursor.name !== name) continue
      last = cursor.node
      first ??= last
      count++
    } while (cursor.nextSibling())
  }
  return first && last ? { first, last, count } : null
}

const containers = new Set(['Document', 'Blockquote', 'BulletList', 'OrderedList', 'ListItem'])

/** A link reference definition: its label and what it stands for. */
export type Reference = [string, { url: string; title: string }]

/**
 * The link reference definitions in [from, to] of a tree (the whole tree by default), in order.
 * A definition's label is followed at once by its colon, so only the places of "]:" in the text
 * are looked up in the tree, instead of walking every block.
 */
export function treeReferences(tree: Tree, text: string, from = 0, to = tree.length, places = referencePlaces(text)): Reference[] {
  const found: Reference[] = []
  let lastFrom = -1
  const low = firstIndexNotBefore(places.length, (at) => places[at] < from)
  for (let index = low; index < places.length && places[index] < to; index++) {
    const at = places[index]
    let ref: SyntaxNode | null = tree.resolveInner(at, 1)
    while (ref && ref.name !== 'LinkReference') ref = ref.parent
    if (!ref || ref.from === lastFrom || ref.from < from || ref.to > to) continue
    lastFrom = ref.from
    const label = ref.getChild('LinkLabel')
    const url = ref.getChild('URL')
    if (!label || !url) continue
    const key = normalizeLabel(text.slice(label.from, label.to))
    const title = ref.getChild('LinkTitle')
    if (key !== '') found.push([key, { url: text.slice(url.from, url.to), title: title ? text.slice(title.from, title.to) : '' }])
  }
  return found
}

/** Where "]:" stands in a text, in order: the places where a link reference definition may be. */
export function referencePlaces(text: string): number[] {
  const places: number[] = []
  for (let at = text.indexOf(']:'); at >= 0; at = text.indexOf(']:', at + 2)) places.push(at)
  return places
}

/** Whether a top-level node of this name may hold link reference definitions. */
export const mayHoldReferences = (name: string): boolean => name === 'LinkReference' || containers.has(name)

/** Link reference definitions, label → address; a label defined twice keeps its first address. */
export function referenceMap(references: Iterable<Reference>): Map<string, { url: string; title: string }> {
  const map = new Map<string, { url: string; title: string }>()
  for (const [key, value] of references) if (!map.has(key)) map.set(key, value)
  return map
}

/** A shared empty list, never changed: most nodes have no blank lines before them and no references. */
const noBlocks: Block[] = []
const noReferences: Reference[] = []

function emptyBlocks(cx: Context, first: number, last: number, isDocumentStart: boolean): Block[] {
  if (last < first + (isDocumentStart ? 1 : 2)) return noBlocks
  const blocks: Block[] = []
  pushEmpties(cx, first, last, isDocumentStart, blocks)
  return blocks
}

/** Appends the empty blocks that the blank lines `first` to `last` stand for. */
function pushEmpties(cx: Context, first: number, last: number, isDocumentStart: boolean, out: Block[]): void {
  if (last < first) return
  for (const line of emptyBlockLines(first, last, isDocumentStart)) out.push({ type: 'empty', from: cx.lines.start(line) })
}

/** The settings of the block settings comment on the line above `node` for its key, or null. */
function settingsAbove(node: SyntaxNode, cx: Context): Settings | null {
  const line = cx.lines.lineAt(node.from)
  if (line <= 1 || !cx.lines.hasCommentOpening(line - 1)) return null
  const key = blockKeyOf(node, cx.text)
  return key ? blockSettingsOf(cx.lines.lineText(line - 1), key) : null
}

function withSettings(blocks: Block[], settings: Settings | null): Block[] {
  if (!settings) return blocks
  for (const block of blocks) if (block.type !== 'empty' && block.type !== 'rule') (block as { settings?: Settings }).settings = settings
  return blocks
}

function headingBlocks(node: SyntaxNode, cx: Context): Block[] {
  const level = node.name.charCodeAt(node.name.length - 1) - 48
  const cursor = node.cursor(IterMode.IgnoreMounts)
  // The end of the first heading mark and the start of the last.
  let marks = 0
  let firstTo = -1
  let lastFrom = -1
  if (cursor.firstChild()) {
    do {
      if (cursor.name !== 'HeaderMark') continue
      if (marks++ === 0) firstTo = cursor.to
      lastFrom = cursor.from
    } while (cursor.nextSibling())
    cursor.parent()
  }
  let from: number
  let to: number
  if (node.name.startsWith('ATX')) {
    from = marks > 0 ? firstTo : node.from
    to = marks > 1 ? lastFrom : node.to
  } else {
    from = node.from
    to = marks > 0 ? lastFrom : node.to
    while (to > from && (cx.text.charCodeAt(to - 1) === 10 || cx.text.charCodeAt(to - 1) === 13)) to--
  }
  while (from < to && (cx.text.charCodeAt(from) === 32 || cx.text.charCodeAt(from) === 9)) from++
  return [{ type: 'heading', level, runs: runsAt(cursor, from, Math.max(from, to), cx), from }]
}

/** Whether the paragraph at the cursor consists of one picture and blanks; the cursor is left on the paragraph. */
function isLonePicture(cursor: TreeCursor, cx: Context): boolean {
  const { from, to } = cursor
  if (!cursor.firstChild()) return false
  const imageFrom = cursor.from
  const imageTo = cursor.to
  const isOnly = cursor.name === 'Image' && !cursor.nextSibling()
  cursor.parent()
  return isOnly && cx.text.slice(from, imageFrom).trim() === '' && cx.text.slice(imageTo, to).trim() === ''
}

function isInListItem(node: SyntaxNode): boolean {
  for (let parent = node.parent; parent; parent = parent.parent) if (parent.name === 'ListItem') return true
  return false
}

function paragraphBlocks(node: SyntaxNode, cx: Context): Block[] {
  const cursor = node.cursor(IterMode.IgnoreMounts)
  const runs = runsAt(cursor, node.from, node.to, cx)
  if (cx.images && runs.length === 1 && !isInListItem(node) && isLonePicture(cursor, cx)) {
    const picture = isBreak(runs[0]) ? undefined : runs[0].image
    if (picture) return [{ type: 'image', path: picture.path, alt: picture.alt, title: picture.title, from: node.from }]
  }
  return [{ type: 'paragraph', runs, from: node.from }]
}

function quoteDepth(node: SyntaxNode): number {
  let depth = 0
  for (let parent = node.parent; parent; parent = parent.parent) if (parent.name === 'Blockquote') depth++
  return depth
}

function stripQuotes(line: string, depth: number): string {
  let rest = line
  for (let level = 0; level < depth; level++) {
    const match = /^ {0,3}> ?/.exec(rest)
    if (!match) break
    rest = rest.slice(match[0].length)
  }
  return rest
}

/** Removes up to `columns` columns of leading blanks (a tab reaching the next multiple of four). */
function stripIndent(line: string, columns: number): string {
  let column = 0
  let index = 0
  while (index < line.length && column < columns) {
    if (line[index] === ' ') column++
    else if (line[index] === '\t') {
      const next = column + 4 - (column % 4)
      if (next > columns) return ' '.repeat(next - columns) + line.slice(index + 1)
      column = next
    } else break
    index++
  }
  return line.slice(index)
}

function codeBlocks(node: SyntaxNode, cx: Context): Block[] {
  const depth = quoteDepth(node)
  const firstLine = cx.lines.lineAt(node.from)
  const lastLine = cx.lines.lastLine(node.from, node.to)
  // The block's own indentation: the width before its fence (or its code) on the first line,
  // once the quote marks are taken off.
  const opening = cx.lines.lineText(firstLine)
  const indent = Math.max(0, node.from - cx.lines.start(firstLine) - (opening.length - stripQuotes(opening, depth).length))
  let first = firstLine
  let last = lastLine
  if (node.name === 'FencedCode') {
    first = firstLine + 1
    const marks = firstAndLast(node, 'CodeMark')
    if (marks && marks.count > 1 && cx.lines.lineAt(marks.last.from) === lastLine) last = lastLine - 1
  }
  const lines: string[] = []
  for (let line = first; line <= last; line++) {
    // An indented block may begin on a list item's marker line: its code starts at the node.
    const text = line === firstLine ? cx.lines.lineText(line).slice(node.from - cx.lines.start(line)) : stripIndent(stripQuotes(cx.lines.lineText(line), depth), indent)
    lines.push(text)
  }
  const from = node.name === 'CodeBlock' ? node.from : first <= cx.lines.starts.length ? Math.min(cx.lines.start(first), node.to) : node.to
  return [{ type: 'code', text: lines.join('\n'), from, start: node.from } satisfies CodeBlock]
}

/** The list item at the cursor; the cursor is left on the item. */
function itemOf(cursor: TreeCursor, cx: Context, depth: number): ListItem {
  let task: boolean | null = null
  const blocks: Block[] = []
  if (!cursor.firstChild()) return { task, blocks }
  do {
    const name = cursor.name
    if (name === 'ListMark') continue
    if (name === 'Task') {
      let from = cursor.from
      task = false
      if (cursor.firstChild()) {
        do {
          if (cursor.name !== 'TaskMarker') continue
          task = /x/i.test(cx.text.slice(cursor.from, cursor.to))
          from = cursor.to
          break
        } while (cursor.nextSibling())
        cursor.parent()
      }
      blocks.push({ type: 'paragraph', runs: runsAt(cursor, from, cursor.to, cx), from })
      continue
    }
    // A paragraph in a list item is never a picture block: its runs are read at the cursor.
    if (name === 'Paragraph') blocks.push({ type: 'paragraph', runs: runsAt(cursor, cursor.from, cursor.to, cx), from: cursor.from })
    else for (const block of nodeBlocks(cursor.node, cx, false, depth)) blocks.push(block)
  } while (cursor.nextSibling())
  cursor.parent()
  return { task, blocks }
}

/** The number of the ordered list item at the cursor (its list mark), 1 without a mark; the cursor is left on the item. */
function firstNumber(cursor: TreeCursor, text: string): number {
  let number = 1
  if (cursor.firstChild()) {
    do {
      if (cursor.name !== 'ListMark') continue
      number = parseInt(text.slice(cursor.from, cursor.to), 10) || 0
      break
    } while (cursor.nextSibling())
    cursor.parent()
  }
  return number
}

const kindOf = (item: ListItem, isOrdered: boolean): 'task' | 'number' | 'bullet' => (item.task !== null ? 'task' : isOrdered ? 'number' : 'bullet')

function listBlocks(node: SyntaxNode, cx: Context, isTop: boolean, depth: number): Block[] {
  const isOrdered = node.name === 'OrderedList'
  const items: ListItem[] = []
  // Where each item starts and ends.
  const places: number[] = []
  let start = 1
  const cursor = node.cursor(IterMode.IgnoreMounts)
  if (cursor.firstChild()) {
    do {
      if (cursor.name !== 'ListItem') continue
      if (isOrdered && items.length === 0) start = firstNumber(cursor, cx.text)
      places.push(cursor.from, cursor.to)
      items.push(itemOf(cursor, cx, depth))
    } while (cursor.nextSibling())
  }
  if (!isTop) return [{ type: 'list', isOrdered, start, kind: null, items }]
  for (let index = 0; index + 1 < items.length; index++) {
    const last = cx.lines.lastLine(places[2 * index], places[2 * index + 1])
    const nextLine = cx.lines.lineAt(places[2 * index + 2])
    if (nextLine - 1 > last + 1) pushEmpties(cx, last + 1, nextLine - 1, false, items[index].blocks)
  }
  const lists: ListBlock[] = []
  let current: ListBlock | null = null
  for (let index = 0; index < items.length; index++) {
    const kind = kindOf(items[index], isOrdered)
    if (current && current.kind === kind) current.items.push(items[index])
    else lists.push((current = { type: 'list', isOrdered, start: start + index, kind, items: [items[index]] }))
  }
  return lists
}

function quoteBlocks(node: SyntaxNode, cx: Context, depth: number): Block[] {
  const blocks: Block[] = []
  let previous: SyntaxNode | null = null
  const cursor = node.cursor(IterMode.IgnoreMounts)
  if (cursor.firstChild()) {
    do {
      if (cursor.name === 'QuoteMark') continue
      const child = cursor.node
      const made = nodeBlocks(child, cx, false, depth)
      if (made.length === 1 && made[0].type === 'image' && previous?.name === 'CommentBlock') {
        const line = cx.lines.lineAt(child.from)
        if (cx.lines.lastLine(previous.from, previous.to) === line - 1) withSettings(made, settingsAbove(child, cx))
      }
      for (const block of made) blocks.push(block)
      previous = child
    } while (cursor.nextSibling())
  }
  return [{ type: 'quote', blocks }]
}

function htmlBlocks(node: SyntaxNode, cx: Context): Block[] {
  const raw = cx.text.slice(node.from, node.to).replace(/\r?\n$/, '')
  const runs: Run[] = []
  raw.split(/\r?\n/).forEach((line, index) => {
    if (index > 0) runs.push({ isBreak: true })
    if (line !== '') runs.push({ text: line, isBold: false, isItalic: false, isStrike: false, isUnderline: false, isCode: false, link: null, color: null, background: null })
  })
  return [{ type: 'paragraph', runs, from: node.from }]
}

/**
 * A container nested deeper than `maxNesting`: its text as one plain paragraph, so that
 * no text is lost and the recursion over the blocks stays shallow.
 */
function tooDeepBlocks(node: SyntaxNode, cx: Context): Block[] {
  const runs: ReturnType<typeof runsOf> = []
  textRuns(cx.text.slice(node.from, node.to), plainMarks, runs)
  return [{ type: 'paragraph', runs: tidyRuns(runs), from: node.from }]
}

/** The blocks of one node; `depth` counts the quotes and lists around it. */
function nodeBlocks(node: SyntaxNode, cx: Context, isTop = false, depth = 0): Block[] {
  switch (node.name) {
    case 'ATXHeading1':
    case 'ATXHeading2':
    case 'ATXHeading3':
    case 'ATXHeading4':
    case 'ATXHeading5':
    case 'ATXHeading6':
    case 'SetextHeading1':
    case 'SetextHeading2':
      return headingBlocks(node, cx)
    case 'Paragraph':
      return paragraphBlocks(node, cx)
    case 'Blockquote':
      return depth >= maxNesting ? tooDeepBlocks(node, cx) : quoteBlocks(node, cx, depth + 1)
    case 'BulletList':
    case 'OrderedList':
      return depth >= maxNesting ? tooDeepBlocks(node, cx) : listBlocks(node, cx, isTop, depth + 1)
    case 'FencedCode':
    case 'CodeBlock':
      return codeBlocks(node, cx)
    case 'HorizontalRule':
      return [{ type: 'rule' }]
    case 'HTMLBlock':
      return htmlBlocks(node, cx)
    case 'Table': {
      const line = cx.lines.lineAt(node.from)
      const settings = line > 1 && cx.lines.hasCommentOpening(line - 1) ? blockSettingsOf(cx.lines.lineText(line - 1), 'table') : null
      return [tableBlock(node, cx, settings)]
    }
    default:
      return []
  }
}

/** Whether any of the runs holds "{{". */
function runsHoldBraces(runs: readonly Run[]): boolean {
  for (const run of runs) if (!isBreak(run) && run.text.includes('{{')) return true
  return false
}

/** Whether any run of the blocks (nested blocks and table cells included) holds "{{". */
function hasBraces(blocks: readonly Block[]): boolean {
  for (const block of blocks) {
    switch (block.type) {
      case 'heading':
      case 'paragraph':
        if (runsHoldBraces(block.runs)) return true
        break
      case 'quote':
        if (hasBraces(block.blocks)) return true
        break
      case 'list':
        for (const item of block.items) if (hasBraces(item.blocks)) return true
        break
      case 'table':
        for (const row of block.rows) for (const cell of row) if (runsHoldBraces(cell)) return true
        break
    }
  }
  return false
}

/**
 * Whether the text of a range may give runs with "{{": a brace in a run comes from a brace in the
 * text or from a character reference, so a range without either has none. Asked of ranges in
 * order, it finds each next brace and "&" once, so the questions over a text take one pass.
 */
class BraceScan {
  private brace = -1
  private reference = -1

  constructor(private readonly text: string) {}

  mayHold(from: number, to: number): boolean {
    if (this.brace < from && this.brace !== Infinity) this.brace = this.next('{', from)
    if (this.reference < from && this.reference !== Infinity) this.reference = this.next('&', from)
    return this.brace < to || this.reference < to
  }

  private next(char: string, from: number): number {
    const at = this.text.indexOf(char, from)
    return at < 0 ? Infinity : at
  }
}

/**
 * The blocks with every list of runs passed through `visit`; a block whose runs all come back
 * unchanged is kept as it is, so the blocks given are never changed.
 */
export function mapRuns(blocks: Block[], visit: (runs: Run[]) => Run[]): Block[] {
  let out: Block[] | null = null
  blocks.forEach((block, index) => {
    let next: Block = block
    switch (block.type) {
      case 'heading':
      case 'paragraph': {
        const runs = visit(block.runs)
        if (runs !== block.runs) next = { ...block, runs }
        break
      }
      case 'quote': {
        const inner = mapRuns(block.blocks, visit)
        if (inner !== block.blocks) next = { ...block, blocks: inner }
        break
      }
      case 'list': {
        let isChanged = false
        const items = block.items.map((item) => {
          const inner = mapRuns(item.blocks, visit)
          if (inner === item.blocks) return item
          isChanged = true
          return { ...item, blocks: inner }
        })
        if (isChanged) next = { ...block, items }
        break
      }
      case 'table': {
        let isChanged = false
        const rows = block.rows.map((row) =>
          row.map((cell) => {
            const runs = visit(cell)
            if (runs !== cell) isChanged = true
            return runs
          }),
        )
        if (isChanged) next = { ...block, rows }
        break
      }
    }
    if (next !== block) {
      out ??= blocks.slice()
      out[index] = next
    }
  })
  return out ?? blocks
}

/** The blocks of one top-level node, as the model keeps them before variables are filled. */
export interface TopBlocks {
  name: string
  from: number
  to: number
  blocks: Block[]
  /** Whether a run holds "{{", so that filling variables may change the blocks. */
  hasBraces: boolean
  /** The link reference definitions in the node. */
  references: Reference[]
  /** The blocks with their variables filled, and the values they were filled with. */
  filled?: { values: string; blocks: Block[] }
}

/** What building the blocks reads besides the nodes: the text, its lines, the options and the references. */
export type BuildContext = Context

/** The context for building the blocks of a parsed text. */
export function buildContext(
  text: string,
  tree: Tree,
  options: ToBlocksOptions,
  lines = new LineIndex(text),
  references = referenceMap(treeReferences(tree, text)),
): BuildContext {
  return { text, lines, images: options.images ?? false, isHighlightTransparent: options.isHighlightTransparent ?? false, references }
}

/**
 * The blocks of a top-level node with the settings of the comment above it and its picture
 * variants; the nodes of one context are asked for in order.
 */
export function topNodeBlocks(node: SyntaxNode, cx: BuildContext, options: ToBlocksOptions, references: Reference[] = noReferences): TopBlocks {
  const made = nodeBlocks(node, cx, true)
  if (made.length > 0 && node.name !== 'Table') withSettings(made, settingsAbove(node, cx))
  if (options.images && options.imageThemes) applyImageThemes(made, options.imageThemes, { withDark: options.withDark ?? false })
  const mayHoldBraces = (cx.braces ??= new BraceScan(cx.text)).mayHold(node.from, node.to)
  return { name: node.name, from: node.from, to: node.to, blocks: made, hasBraces: mayHoldBraces && hasBraces(made), references }
}

/** The empty blocks that the blank lines before `top` stand for, after a node that ends on line `previousLast` (0: none). */
export function leadingEmpties(cx: BuildContext, top: Pick<TopBlocks, 'from'>, previousLast: number): Block[] {
  return emptyBlocks(cx, previousLast + 1, cx.lines.lineAt(top.from) - 1, previousLast === 0)
}

/** The line a top-level node ends on. */
export const lastLineOf = (cx: BuildContext, top: Pick<TopBlocks, 'from' | 'to'>): number => cx.lines.lastLine(top.from, top.to)

/** Fills the variables in a list of runs (code and pictures excepted); answers the same list when none changed. */
function variableFiller(values: VariableValues): (runs: Run[]) => Run[] {
  return (runs) => {
    let out: Run[] | null = null
    runs.forEach((run, index) => {
      if (isBreak(run) || run.isCode || run.image !== undefined || !run.text.includes('{{')) return
      out ??= runs.slice()
      out[index] = { ...run, text: fillVariableText(run.text, values) }
    })
    return out ?? runs
  }
}

/**
 * The blocks a top-level node shows: its own, or with variables in the text, those with the
 * variables filled (kept on the top while the values stay the same); `refilled` is told of
 * every top filled anew.
 */
export function shownBlocks(
  cx: BuildContext,
  tops: readonly TopBlocks[],
  options: ToBlocksOptions,
  front: ReturnType<typeof frontMatterValues>,
  refilled: (top: TopBlocks) => void = () => {},
): (top: TopBlocks) => Block[] {
  if (!cx.text.includes('{{')) return (top) => top.blocks
  let filling: VariableValues | null = null
  let valuesKey: string | undefined
  const values = (): VariableValues => {
    let heading: Block | undefined
    for (const top of tops) if ((heading = top.blocks.find((block) => block.type === 'heading' && block.level === 1))) break
    const headingText = heading && heading.type === 'heading' ? runsText(heading.runs).trim() : ''
    const title = front.title ?? (headingText !== '' ? headingText : null)
    return { file: options.file ?? null, date: options.date ?? null, title, author: front.author, meta: front.meta }
  }
  let fill: ((runs: Run[]) => Run[]) | null = null
  return (top) => {
    if (!top.hasBraces) return top.blocks
    filling ??= values()
    fill ??= variableFiller(filling)
    valuesKey ??= JSON.stringify(filling)
    if (top.filled?.values !== valuesKey) {
      top.filled = { values: valuesKey, blocks: mapRuns(top.blocks, fill) }
      refilled(top)
    }
    return top.filled.blocks
  }
}

/**
 * The blocks and front matter values of a parsed text; `hasEditorOnly` tells that the tree held
 * a node that only the editor's parser makes, so that the blocks may differ from the model's.
 */
export function buildBlocks(text: string, tree: Tree, options: ToBlocksOptions): { blocks: Block[]; front: ReturnType<typeof frontMatterValues>; hasEditorOnly: boolean } {
  // One walk over the top-level nodes straight into the model's list of blocks: the same steps
  // as `topNodeBlocks` and the kept model's assembly, without a record per node in between.
  const cx = buildContext(text, tree, options)
  const front = frontMatterValues(text)
  const braces = text.includes('{{') ? new BraceScan(text) : null
  const themes = options.images ? options.imageThemes : null
  const blocks: Block[] = []
  // Where the blocks of each node with "{{" in its runs begin and end.
  const braced: number[] = []
  let previousLast = 0
  const cursor = tree.cursor(IterMode.IgnoreMounts)
  if (cursor.firstChild()) {
    do {
      const node = cursor.node
      const firstLine = cx.lines.lineAt(node.from)
      pushEmpties(cx, previousLast + 1, firstLine - 1, previousLast === 0, blocks)
      previousLast = Math.max(previousLast, cx.lines.lastLine(node.from, node.to))
      const made = nodeBlocks(node, cx, true)
      if (made.length === 0) continue
      if (node.name !== 'Table') withSettings(made, settingsAbove(node, cx))
      if (themes) applyImageThemes(made, themes, { withDark: options.withDark ?? false })
      if (braces && braces.mayHold(node.from, node.to) && hasBraces(made)) braced.push(blocks.length, blocks.length + made.length)
      for (const block of made) blocks.push(block)
    } while (cursor.nextSibling())
  }
  if (braced.length > 0) {
    const heading = blocks.find((block) => block.type === 'heading' && block.level === 1)
    const headingText = heading && heading.type === 'heading' ? runsText(heading.runs).trim() : ''
    const values: VariableValues = { file: options.file ?? null, date: options.date ?? null, title: front.title ?? (headingText !== '' ? headingText : null), author: front.author, meta: front.meta }
    // The blocks are this build's own, so their runs are filled where they stand.
    const fill = (runs: Run[]): Run[] => {
      for (const run of runs) if (!isBreak(run) && !run.isCode && run.image === undefined && run.text.includes('{{')) run.text = fillVariableText(run.text, values)
      return runs
    }
    for (let index = 0; index < braced.length; index += 2) mapRuns(blocks.slice(braced[index], braced[index + 1]), fill)
  }
  return { blocks, front, hasEditorOnly: cx.hasEditorOnly === true }
}

export { addressOf, picturePath, titleOf }
