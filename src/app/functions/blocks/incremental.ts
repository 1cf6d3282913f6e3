/**
 * The blocks model kept up to date across edits: the text is re-parsed from the previous tree's
 * fragments, and the blocks of every top-level node that neither the change nor a changed line
 * above it touched are taken over from the previous model as the same objects, so a keystroke
 * in a long document costs the changed blocks, not the whole text.
 *
 * Blocks after the change are the same objects too. Their positions are read through one offset
 * per top-level node, kept in one typed array: moving every node after an edit adds the edit's
 * length to a run of numbers there instead of touching each block, so a keystroke costs the
 * same near the end of a long document as near its start. A model's blocks read their places
 * in the latest text.
 *
 * Making a block read through an offset (an accessor on each position) costs about a
 * microsecond per position, which made the first model of a 1 MB text half again as slow as
 * `toBlocks`. So the blocks of a first text keep plain numbers until an edit first moves them;
 * then they are made to read through their offsets. The first edit of a long text pays for the
 * nodes after it (about 60 ms for 1 MB), every later one moves them by their offsets alone.
 */
import { TreeFragment, type SyntaxNode, type Tree } from '@lezer/common'
import type { MarkdownParser } from '@lezer/markdown'
import { blocksParser } from '../markdown/dialect'
import { findFrontMatter, frontMatterValues } from '../markdown/front-matter'
import { firstIndexNotBefore } from '../sorted'
import {
  buildContext,
  lastLineOf,
  leadingEmpties,
  LineIndex,
  mayHoldReferences,
  referenceMap,
  referencePlaces,
  shownBlocks,
  topNodeBlocks,
  treeReferences,
  type BuildContext,
  type Reference,
  type TopBlocks,
} from './build'
import { runsText } from './inline'
import type { Block, DocumentModel, FrontValues, Running, TableBlock, ToBlocksOptions } from './types'

let parserWithoutFrontMatter: MarkdownParser | null = null

/**
 * The parse tree of the model, from `fragments` of an earlier tree where given. Front matter
 * that is never closed is no front matter here, as for every other reader of the front matter:
 * read as one block to the end of the text, the whole document would vanish from an export.
 */
export function parseBlocks(text: string, fragments: readonly TreeFragment[] = []): Tree {
  const tree = blocksParser.parse(text, fragments)
  if (tree.topNode.firstChild?.name !== 'Frontmatter' || findFrontMatter(text)) return tree
  parserWithoutFrontMatter ??= blocksParser.configure({ remove: ['Frontmatter'] })
  return parserWithoutFrontMatter.parse(text)
}

/**
 * Whether a finished tree of `text` from the editor's parser can stand for `parseBlocks` of it,
 * as far as its top shows: it covers the text and holds no front matter that `parseBlocks` would
 * read as text. Subscript, superscript and emoji are found while the blocks are built.
 */
export function standsForParse(text: string, tree: Tree): boolean {
  if (tree.length !== text.length || tree.type.name !== 'Document') return false
  return tree.topNode.firstChild?.name !== 'Frontmatter' || findFrontMatter(text) !== null
}

/** The text with plain line feeds: a text read straight from a file may hold carriage returns. */
export function plainLineFeeds(source: string): string {
  return source.includes('\r') ? source.replace(/\r\n?/g, '\n') : source
}

/** The one stretch in which two texts differ: [fromA, toA] of the old text became [fromB, toB]. */
export function changedRange(a: string, b: string): { fromA: number; toA: number; fromB: number; toB: number } {
  const most = Math.min(a.length, b.length)
  // Whole slices compare far faster than characters one by one.
  const step = 4096
  let start = 0
  while (start + step <= most && a.slice(start, start + step) === b.slice(start, start + step)) start += step
  while (start < most && a.charCodeAt(start) === b.charCodeAt(start)) start++
  let end = 0
  while (end + step <= most - start && a.slice(a.length - end - step, a.length - end) === b.slice(b.length - end - step, b.length - end)) end += step
  while (end < most - start && a.charCodeAt(a.length - 1 - end) === b.charCodeAt(b.length - 1 - end)) end++
  return { fromA: start, toA: a.length - end, fromB: start, toB: b.length - end }
}

function sameReferences(a: ReadonlyMap<string, { url: string; title: string }>, b: ReadonlyMap<string, { url: string; title: string }>): boolean {
  if (a.size !== b.size) return false
  for (const [key, value] of a) {
    const other = b.get(key)
    if (!other || other.url !== value.url || other.title !== value.title) return false
  }
  return true
}

/**
 * A top-level node's blocks as the modeler keeps them, with the empty blocks before it; the
 * node's own place reads through its offset.
 */
class KeptTop implements TopBlocks {
  readonly name: string
  readonly blocks: Block[]
  readonly hasBraces: boolean
  readonly references: Reference[]
  filled?: { values: string; blocks: Block[] }
  /** The empty blocks for the blank lines before the node. */
  lead: Block[] = []
  private readonly baseFrom: number
  private readonly baseTo: number

  /** `slot` is the node's place in `offsets`. */
  constructor(
    made: TopBlocks,
    readonly slot: number,
    private readonly offsets: Offsets,
  ) {
    this.name = made.name
    this.blocks = made.blocks
    this.hasBraces = made.hasBraces
    this.references = made.references
    this.baseFrom = made.from - offsets.values[slot]
    this.baseTo = made.to - offsets.values[slot]
  }

  get from(): number {
    return this.baseFrom + this.offsets.values[this.slot]
  }

  get to(): number {
    return this.baseTo + this.offsets.values[this.slot]
  }
}

/** Moves the plain positions of `block` and of `twin`, its counterpart among filled blocks (the same object or a copy). */
function moveBlock(block: Block, twin: Block | undefined, delta: number): void {
  const other = twin !== block ? twin : undefined
  switch (block.type) {
    case 'heading':
    case 'paragraph':
    case 'image':
    case 'empty':
      block.from += delta
      if (other && other.type === block.type) (other as typeof block).from += delta
      break
    case 'code':
      block.from += delta
      block.start += delta
      if (other && other.type === 'code') {
        other.from += delta
        other.start += delta
      }
      break
    case 'table':
      moveFroms(block.froms, delta)
      if (other && other.type === 'table' && other.froms !== block.froms) moveFroms(other.froms, delta)
      break
    case 'quote':
      moveBlocks(block.blocks, other && other.type === 'quote' ? other.blocks : undefined, delta)
      break
    case 'list': {
      const items = other && other.type === 'list' ? other.items : undefined
      for (let index = 0; index < block.items.length; index++) {
        const item = block.items[index]
        const twinItem = items?.[index]
        moveBlocks(item.blocks, twinItem && twinItem !== item ? twinItem.blocks : undefined, delta)
      }
      break
    }
  }
}

function moveFroms(froms: number[][], delta: number): void {
  for (const row of froms) for (let index = 0; index < row.length; index++) row[index] += delta
}

/** Moves the positions of `blocks` and of `twins`, the same list with variables filled (where it differs). */
function moveBlocks(blocks: readonly Block[], twins: readonly Block[] | undefined, delta: number): void {
  const others = twins !== blocks ? twins : undefined
  for (let index = 0; index < blocks.length; index++) moveBlock(blocks[index], others?.[index], delta)
}

/**
 * The offsets of a modeler's nodes, by slot: each node's blocks read their positions as the
 * place they were built at plus their node's offset. Slots are not reused, so the blocks of a
 * node that an edit dropped keep reading the places they last had.
 */
class Offsets {
  values = new Float64Array(1024)
  count = 0
  /** For a node whose blocks hold plain positions: the offset at which they are right. */
  private plainAt = new Float64Array(1024)
  /** The nodes whose blocks hold plain positions, by slot. */
  private plain: (KeptTop | undefined)[] = []
  private plainCount = 0

  /** A new slot at offset 0. */
  add(): number {
    if (this.count === this.values.length) {
      for (const key of ['values', 'plainAt'] as const) {
        const grown = new Float64Array(this[key].length * 2)
        grown.set(this[key])
        this[key] = grown
      }
    }
    this.values[this.count] = 0
    this.plainAt[this.count] = 0
    return this.count++
  }

  /** Lets the blocks of `top` keep plain positions, right at its offset now; `settle` moves them. */
  keepPlain(top: KeptTop): void {
    this.plain[top.slot] = top
    this.plainAt[top.slot] = this.values[top.slot]
    this.plainCount++
  }

  /** Whether the blocks of the node in `slot` hold plain positions. */
  isPlain(slot: number): boolean {
    return this.plain[slot] !== undefined
  }

  /**
   * Makes every node with plain positions whose offset changed read through its offset from
   * now on: its plain positions are moved to the offset first, once each where the blocks with
   * variables filled share them.
   */
  settle(): void {
    if (this.plainCount === 0) return
    const { values, plainAt } = this
    for (let slot = 0; slot < this.count; slot++) {
      if (values[slot] === plainAt[slot]) continue
      const top = this.plain[slot]
      if (!top) continue
      moveBlocks(top.lead, undefined, values[slot] - plainAt[slot])
      moveBlocks(top.blocks, top.filled?.blocks, values[slot] - plainAt[slot])
      this.plain[slot] = undefined
      this.plainCount--
      this.anchorBlocks(top.lead, slot)
      this.anchorBlocks(top.blocks, slot)
      if (top.filled) this.anchorBlocks(top.filled.blocks, slot)
    }
  }

  /**
   * Makes `key` of `target` read its value through the slot's offset, from the value it has
   * now; a reader that sets it sets the place the offset then moves.
   */
  private anchor(target: object, key: string, slot: number): void {
    let base = (target as Record<string, number>)[key] - this.values[slot]
    Object.defineProperty(target, key, {
      get: () => base + this.values[slot],
      set: (value: number) => void (base = value - this.values[slot]),
      enumerable: true,
      configurable: true,
    })
  }

  /** Makes a table's cell positions read through the slot's offset; the moved rows are made once per offset. */
  private anchorFroms(table: TableBlock, slot: number): void {
    const settle = (froms: number[][]): number[][] => froms.map((row) => row.map((pos) => pos - this.values[slot]))
    let base = settle(table.froms)
    let moved = base
    let movedBy = 0
    Object.defineProperty(table, 'froms', {
      set: (froms: number[][]) => {
        base = settle(froms)
        moved = base
        movedBy = 0
      },
      get: () => {
        const shift = this.values[slot]
        if (movedBy !== shift) {
          moved = base.map((row) => row.map((pos) => pos + shift))
          movedBy = shift
        }
        return moved
      },
      enumerable: true,
      configurable: true,
    })
  }

  /** Makes every position in the blocks (nested ones included) read through the slot's offset. */
  anchorBlocks(blocks: readonly Block[], slot: number): void {
    for (const block of blocks) {
      switch (block.type) {
        case 'heading':
        case 'paragraph':
        case 'image':
        case 'empty':
          this.anchor(block, 'from', slot)
          break
        case 'code':
          this.anchor(block, 'from', slot)
          this.anchor(block, 'start', slot)
          break
        case 'table':
          this.anchorFroms(block, slot)
          break
        case 'quote':
          this.anchorBlocks(block.blocks, slot)
          break
        case 'list':
          for (const item of block.items) this.anchorBlocks(item.blocks, slot)
          break
      }
    }
  }
}

/** The index of the top whose `from` is `pos`, or -1. */
function topAt(tops: readonly KeptTop[], pos: number): number {
  const index = firstIndexNotBefore(tops.length, (at) => tops[at].from < pos)
  return tops[index]?.from === pos ? index : -1
}

/** The characters the running rows are read from: the document settings comment lies within them. */
const runningReach = 64000

/** Builds the model of a text; keeps what the next text can reuse. */
export interface BlocksModeler {
  /**
   * The model of `text`, reusing the previous model's unchanged blocks as the same objects.
   * Their positions follow the latest text: a block taken over from an earlier model reads its
   * place in the newest one.
   */
  model(text: string): DocumentModel
}

interface Kept {
  text: string
  tree: Tree
  lines: LineIndex
  tops: KeptTop[]
  /** Where each node's blocks begin among the model's blocks, and their count at the end. */
  starts: Int32Array
  /** Each node's slot in the offsets, in order. */
  order: Int32Array
  /** What the variables were filled with (`fillingKey`). */
  filling: string
  references: ReadonlyMap<string, { url: string; title: string }>
  running: Running
  model: DocumentModel
}

type Change = { fromA: number; toA: number; fromB: number; toB: number }

/**
 * How many of the previous nodes certainly stand unchanged at the start of the new tree: each
 * of them was ended by a line at least two lines above the change (a node is ended by the next
 * line that does not continue it, and a paragraph also looks one line ahead for a table or a
 * heading underline), so nothing from the change on can reach back into it.
 */
function unchangedLead(tops: readonly KeptTop[], lines: LineIndex, change: Change): number {
  const bound = lines.start(Math.max(1, lines.lineAt(change.fromA) - 1))
  const low = firstIndexNotBefore(tops.length, (at) => tops[at].from < bound)
  // tops[low - 1] starts before the bound; the ones before it were ended by the line it starts on.
  return Math.max(0, low - 1)
}

/** The model's blocks of `tops` (each node's empty blocks before it and its shown blocks) appended to `blocks`, with where each node's begin. */
function appendBlocks(blocks: Block[], tops: readonly KeptTop[], shown: (top: TopBlocks) => Block[], starts: Int32Array, at: number): void {
  for (let index = 0; index < tops.length; index++) {
    const top = tops[index]
    starts[at + index] = blocks.length
    for (const block of top.lead) blocks.push(block)
    for (const block of shown(top)) blocks.push(block)
  }
}

/** What the variables are filled with, as text: when it is unchanged, so are all filled blocks not rebuilt. */
function fillingKey(text: string, tops: readonly KeptTop[], options: ToBlocksOptions, front: FrontValues): string {
  if (!text.includes('{{')) return ''
  let title = front.title ?? null
  if (title === null) {
    for (const top of tops) {
      const heading = top.blocks.find((block) => block.type === 'heading' && block.level === 1)
      if (heading && heading.type === 'heading') {
        const headingText = runsText(heading.runs).trim()
        title = headingText !== '' ? headingText : null
        break
      }
    }
  }
  return JSON.stringify([options.file ?? null, options.date ?? null, title, front.author, front.meta])
}

/**
 * A modeler for one stream of texts under fixed options (one document being edited). Its models
 * equal `toBlocks` of the same texts; `runningOf` makes the running rows.
 */
export function blocksModeler(options: ToBlocksOptions, runningOf: (text: string, images: boolean) => Running): BlocksModeler {
  let kept: Kept | null = null
  let offsets = new Offsets()

  /**
   * A node's blocks in a new slot, reading their positions through its offset, or with
   * `isPlain` holding plain ones (`Offsets.settle` moves them).
   */
  const keptTop = (node: SyntaxNode, cx: BuildContext, references: Reference[], isPlain = false): KeptTop => {
    const top = new KeptTop(topNodeBlocks(node, cx, options, references), offsets.add(), offsets)
    if (isPlain) offsets.keepPlain(top)
    else offsets.anchorBlocks(top.blocks, top.slot)
    return top
  }

  /** Sets the empty blocks before each node whose neighbourhood changed. */
  const settleLeads = (cx: BuildContext, tops: readonly KeptTop[], from: number, to: number): void => {
    for (let index = from; index < to && index < tops.length; index++) {
      const top = tops[index]
      const previous = index > 0 ? tops[index - 1] : null
      top.lead = leadingEmpties(cx, top, previous ? lastLineOf(cx, previous) : 0)
      if (!offsets.isPlain(top.slot)) offsets.anchorBlocks(top.lead, top.slot)
    }
  }

  /**
   * The model from the nodes' blocks. With `splice`, the nodes outside [from, to) stand as they
   * did in the previous model, so its list of blocks is copied there instead of walked.
   */
  const finish = (
    text: string,
    tree: Tree,
    cx: BuildContext,
    tops: KeptTop[],
    order: Int32Array,
    running: Running,
    splice: { previous: Kept; from: number; to: number; oldTo: number } | null,
  ): DocumentModel => {
    const front = frontMatterValues(text)
    const filling = fillingKey(text, tops, options, front)
    const shown = shownBlocks(cx, tops, options, front, (top) => {
      const { slot } = top as KeptTop
      if (!offsets.isPlain(slot)) offsets.anchorBlocks(top.filled!.blocks, slot)
    })
    const starts = new Int32Array(tops.length + 1)
    let blocks: Block[]
    if (splice && splice.previous.filling === filling) {
      const { previous, from, to, oldTo } = splice
      const old = previous.starts
      blocks = previous.model.blocks.slice(0, old[from])
      starts.set(old.subarray(0, from))
      appendBlocks(blocks, tops.slice(from, to), shown, starts, from)
      const offset = blocks.length - old[oldTo]
      const tail = previous.model.blocks.slice(old[oldTo])
      for (let index = to, oldIndex = oldTo; index < tops.length; index++, oldIndex++) starts[index] = old[oldIndex] + offset
      blocks = blocks.concat(tail)
    } else {
      blocks = []
      appendBlocks(blocks, tops, shown, starts, 0)
    }
    starts[tops.length] = blocks.length
    const model: DocumentModel = { blocks, running, front }
    kept = { text, tree, lines: cx.lines, tops, starts, order, filling, references: cx.references, running, model }
    return model
  }

  /** The model of a text built from scratch. */
  const fresh = (text: string, tree: Tree, lines: LineIndex): DocumentModel => {
    const places = referencePlaces(text)
    const cx = buildContext(text, tree, options, lines)
    const tops: KeptTop[] = []
    const cursor = tree.cursor()
    if (cursor.firstChild()) {
      do {
        const node = cursor.node
        tops.push(keptTop(node, cx, mayHoldReferences(node.name) && places.length > 0 ? treeReferences(tree, text, node.from, node.to, places) : [], true))
      } while (cursor.nextSibling())
    }
    settleLeads(cx, tops, 0, tops.length)
    return finish(text, tree, cx, tops, Int32Array.from(tops, (top) => top.slot), runningOf(text, options.images ?? false), null)
  }

  /** The model of a text that differs from the kept one in `change`. */
  const edited = (previous: Kept, text: string, change: Change): DocumentModel => {
    const fragments = TreeFragment.applyChanges(TreeFragment.addTree(previous.tree), [change])
    const tree = parseBlocks(text, fragments)
    const lines = previous.lines.edited(text, change)
    const delta = change.toB - change.toA
    const old = previous.tops
    // The nodes before the change's neighbourhood are the previous ones; the walk over the new
    // tree starts at the first node that may differ, checked against the one before it.
    let lead = unchangedLead(old, previous.lines, change)
    let start: SyntaxNode | null = tree.topNode.firstChild
    if (lead > 0) {
      start = tree.topNode.childAfter(old[lead].from)
      const before = start?.prevSibling
      if (!start || start.from !== old[lead].from || !before || before.from !== old[lead - 1].from || before.to !== old[lead - 1].to || before.name !== old[lead - 1].name) {
        lead = 0
        start = tree.topNode.firstChild
      }
    }
    // The nodes from there on with the previous node each may take over, and the link
    // reference definitions of those that changed.
    const entries: { node: SyntaxNode | null; old: KeptTop | null; shift: number; references: Reference[] }[] = []
    let places: number[] | null = null
    // Once a node after the change is the previous one moved, the parser has caught up: every
    // later node is the previous one moved too, which the last node confirms.
    let caughtUp = -1
    const last = tree.topNode.lastChild
    const lastOld = old[old.length - 1]
    const canCatchUp = !!last && !!lastOld && last.name === lastOld.name && last.from === lastOld.from + delta && last.to === lastOld.to + delta
    for (let node = start; node; node = node.nextSibling) {
      const { from, to, name } = node
      let match: KeptTop | null = null
      let shift = 0
      let index = -1
      const line = lines.lineAt(from)
      const reach = line > 1 ? lines.start(line - 1) : from
      if (to < change.fromB || reach > change.toB) {
        shift = to < change.fromB ? 0 : delta
        index = topAt(old, from - shift)
        const candidate = index >= 0 ? old[index] : null
        // A node is compared where it stood before the change: the kept one has not moved yet.
        if (candidate && candidate.to === to - shift && candidate.name === name) match = candidate
      }
      let references: Reference[] = []
      if (match) references = match.references
      else if (mayHoldReferences(name) && (places ??= referencePlaces(text)).length > 0) references = treeReferences(tree, text, from, to, places)
      entries.push({ node: match ? null : node, old: match, shift, references })
      if (match && canCatchUp && from > change.toB) {
        caughtUp = index
        break
      }
    }
    const walkedTo = caughtUp >= 0 ? caughtUp + 1 : old.length
    // The link reference definitions are those before unless a node that holds some came or went.
    const matched = new Set(entries.map((entry) => entry.old))
    let referenceTable = previous.references
    const isChanged = entries.some((entry) => !entry.old && entry.references.length > 0) || old.slice(lead, walkedTo).some((top) => !matched.has(top) && top.references.length > 0)
    if (isChanged) {
      const all: Reference[] = []
      for (let index = 0; index < lead; index++) all.push(...old[index].references)
      for (const entry of entries) all.push(...entry.references)
      for (let index = walkedTo; index < old.length; index++) all.push(...old[index].references)
      referenceTable = referenceMap(all)
      // Every link may read another address now.
      if (!sameReferences(previous.references, referenceTable)) return fresh(text, tree, lines)
    }
    const cx = buildContext(text, tree, options, lines, referenceTable as Map<string, { url: string; title: string }>)
    // Before anything moves, the kept state is given up: a failure half-way leaves nothing stale.
    kept = null
    const tops: KeptTop[] = old.slice(0, lead)
    for (const { node, old: match, shift, references } of entries) {
      if (match) offsets.values[match.slot] += shift
      tops.push(match ?? keptTop(node!, cx, references))
    }
    // The empty blocks before the walked nodes and the first one after them are found anew;
    // further on, neighbours moved together and their blank lines with them.
    const renewed = walkedTo < old.length ? 1 : 0
    const settledTo = tops.length + renewed
    // The nodes after the walk move by the change's length: one number each in the offsets.
    const values = offsets.values
    const slots = previous.order
    for (let index = walkedTo; index < old.length; index++) values[slots[index]] += delta
    const walked = tops.length
    for (let index = walkedTo; index < old.length; index++) tops.push(old[index])
    const order = new Int32Array(tops.length)
    order.set(slots.subarray(0, lead))
    for (let index = lead; index < walked; index++) order[index] = tops[index].slot
    order.set(slots.subarray(walkedTo), walked)
    offsets.settle()
    settleLeads(cx, tops, lead, settledTo)
    const running = change.fromA >= runningReach ? previous.running : runningOf(text, options.images ?? false)
    return finish(text, tree, cx, tops, order, running, { previous, from: lead, to: settledTo, oldTo: walkedTo + renewed })
  }

  return {
    model(source) {
      const text = plainLineFeeds(source)
      if (kept && kept.text === text) return kept.model
      const previous = kept
      // Slots are never reused: once most of them belong to dropped nodes, all start anew.
      if (previous && offsets.count <= 2 * previous.tops.length + 1024) return edited(previous, text, changedRange(previous.text, text))
      kept = null
      offsets = new Offsets()
      return fresh(text, parseBlocks(text), new LineIndex(text))
    },
  }
}
