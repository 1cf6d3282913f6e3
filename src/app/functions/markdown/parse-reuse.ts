/**
 * Whole-subtree reuse for the Markdown library's incremental re-parse. After an edit the parser
 * walks the document from its start and takes the unchanged blocks from the old tree; taking the
 * old tree's grouping nodes whole makes that a walk over its levels (under 1 ms for 1 MB) instead
 * of a walk over every block; the new block's children are balanced when it is finished either
 * way, so the tree keeps its shape.
 */
import { Tree, TreeFragment, type Input, type NodeProp, type NodeSet, type TreeCursor } from '@lezer/common'
import { parser as commonmarkParser } from '@lezer/markdown'

/** The fields of the library's block context that the reuse reads and writes. */
interface ReuseContext {
  lineStart: number
  to: number
  absoluteLineStart: number
  rangeI: number
  ranges: readonly { from: number; to: number }[]
  block: { from: number; children: unknown[]; positions: number[]; hashProp: [NodeProp<unknown>, unknown][] }
  parser: { nodeSet: NodeSet }
  reusePlaceholders: Map<Tree, Tree>
  addNode(node: Tree | null, from: number): void
}

interface FragmentCursor {
  fragment: TreeFragment | null
  fragmentEnd: number
  cursor: TreeCursor | null
  input: Input
  takeNodes(cx: ReuseContext): number
  moveTo(pos: number, lineStart: number): boolean
  nextFragment(): void
}

let isWidened = false

/**
 * Lets the incremental parse take grouping nodes of the old tree whole, of any size, also those
 * that end in a list item, and end the reusable part of the old tree before an edit at the last
 * item line as well as at the last blank line. Remove once the library does so by itself (it did
 * not up to 1.8.3).
 */
export function widenFragmentReuse(): void {
  if (isWidened) return
  isWidened = true
  const probe = commonmarkParser.startParse('a', TreeFragment.addTree(commonmarkParser.parse('a'))) as unknown as { fragments?: FragmentCursor | null }
  const prototype = probe.fragments ? (Object.getPrototypeOf(probe.fragments) as FragmentCursor) : null
  if (!prototype || typeof prototype.takeNodes !== 'function' || typeof prototype.moveTo !== 'function') return
  const takeNodes = prototype.takeNodes
  prototype.takeNodes = function (this: FragmentCursor, cx: ReuseContext): number {
    // Past 256 MB the library's own limit on grouping nodes holds (its int32 shift).
    if (cx.to >= 1 << 28) return takeNodes.call(this, cx)
    return takeWhole(this, cx)
  }
  widenReuseBeforeEdit(prototype)
}

interface BlockTypes {
  listItem: number
  paragraph: number
  /** Blocks that can run on over blank lines: reuse may not stop right after one. */
  notLast: Set<number>
}

const blockTypes = new WeakMap<NodeSet, BlockTypes>()

function typesOf(nodeSet: NodeSet): BlockTypes {
  let types = blockTypes.get(nodeSet)
  if (!types) {
    const id = (name: string) => nodeSet.types.find((type) => type.name === name)?.id ?? -1
    types = { listItem: id('ListItem'), paragraph: id('Paragraph'), notLast: new Set(['CodeBlock', 'ListItem', 'OrderedList', 'BulletList'].map(id)) }
    blockTypes.set(nodeSet, types)
  }
  return types
}

/**
 * How reuse may stop after a grouping node: "stop" right after it (it ends in a block after
 * which reuse may stop), "item" after it only once something after it is taken too (it ends in a
 * list item, as a list item itself), or null: its children are to be taken one by one.
 */
function groupEnd(tree: Tree, types: BlockTypes): 'stop' | 'item' | null {
  let last: Tree = tree
  while (last.type.isAnonymous) {
    const child = last.children[last.children.length - 1]
    if (!(child instanceof Tree)) return null
    last = child
  }
  if (!last.type.is('Block')) return null
  if (!types.notLast.has(last.type.id)) return 'stop'
  return last.type.id === types.listItem ? 'item' : null
}

function toRelative(abs: number, ranges: readonly { from: number; to: number }[]): number {
  let pos = abs
  for (let index = 1; index < ranges.length; index++) {
    const gapFrom = ranges[index - 1].to
    if (gapFrom < abs) pos -= ranges[index].from - gapFrom
  }
  return pos
}

/**
 * The library's taking of the old tree's nodes after a position, with two differences. It took a
 * grouping node only while that node was at most a quarter of what the current block held so far;
 * at the top of the document that is nothing, so every block before the edit was taken one by
 * one and the tree rebalanced over all of them: one typed character in the middle of a 1 MB text
 * cost about 15 ms in node. And it never took a grouping node that ends in a list item, so a long
 * list's items were all taken one by one, and the list rebalanced, after every key (about 17 ms in
 * a 1 MB list). Here grouping nodes are taken whole; one that ends in a list item counts as a list
 * item does (reuse may stop after it only once the next node is taken too), and is taken whole
 * only when the node after it fits as well, so that reuse does not stop a whole group short.
 */
function takeWhole(fragments: FragmentCursor, cx: ReuseContext): number {
  const types = typesOf(cx.parser.nodeSet)
  const cur = fragments.cursor!
  const fragment = fragments.fragment!
  const off = fragment.offset
  const limit = Math.min(fragments.fragmentEnd - (fragment.openEnd ? 1 : 0), cx.to)
  const start = cx.absoluteLineStart
  let end = start
  let blockI = cx.block.children.length
  let prevEnd = end
  let prevI = blockI
  const nextFits = (): boolean => {
    if (!cur.nextSibling()) return false
    const fits = cur.to - off <= limit
    cur.prevSibling()
    return fits
  }
  scan: for (;;) {
    const tree = cur.type.isAnonymous ? cur.tree : null
    const group = tree ? groupEnd(tree, types) : null
    if (cur.to - off > limit || (tree && (group === null || (group === 'item' && !nextFits())))) {
      if (cur.type.isAnonymous && cur.firstChild()) continue
      break
    }
    const pos = toRelative(cur.from - off, cx.ranges)
    if (cur.to - off <= cx.ranges[cx.rangeI].to) {
      cx.addNode(cur.tree, pos)
    } else {
      const dummy = new Tree(cx.parser.nodeSet.types[types.paragraph], [], [], 0, cx.block.hashProp)
      cx.reusePlaceholders.set(dummy, cur.tree!)
      cx.addNode(dummy, pos)
    }
    // Taken content must end in a block, since the re-parse goes on at block boundaries.
    if (cur.type.isAnonymous || cur.type.is('Block')) {
      const isItem = group === 'item' || (!cur.type.isAnonymous && cur.type.id === types.listItem)
      if ((cur.type.isAnonymous && group !== 'item') || (!cur.type.isAnonymous && !types.notLast.has(cur.type.id))) {
        end = prevEnd = cur.to - off
        blockI = prevI = cx.block.children.length
      } else {
        end = prevEnd
        blockI = prevI
        if (isItem) {
          prevEnd = cur.to - off
          prevI = cx.block.children.length
        }
      }
    }
    for (;;) {
      if (cur.nextSibling()) continue scan
      if (!cur.parent() || !cur.type.isAnonymous) break scan
    }
  }
  while (cx.block.children.length > blockI) {
    cx.block.children.pop()
    cx.block.positions.pop()
  }
  return end - start
}

// A line that starts a list item, inside quotes or not; a blank line, as the library counts one.
const itemLine = /^(?:[ \t]*>)*[ \t]*(?:[-+*]|\d{1,9}[.)])(?:[ \t\r]|$)/
const blankLine = /^[ \t\r>]*$/
// How far before an edit the lines are looked through; beyond it the library's own scan holds.
const lookBack = 16_384

/**
 * The end of the reusable part of a fragment that ends at an edit: the line break before the
 * last line ahead of the edited one that is blank (where the library itself ends it) or that
 * starts a list item, whichever comes later; null when neither lies within reach. In a tight
 * list there is no blank line, so every item from the list's start was parsed again after each
 * edit, and the library scanned back to the list's start for a blank line: about 240 ms a key in
 * the middle of a 1 MB list. A line that starts an item closes whatever ended before it, whatever
 * follows it, so the blocks that end before that line stand; the library then stops its reuse a
 * block or an item earlier still and parses on from there, as it does after a blank line.
 */
function reusableEnd(fragment: TreeFragment, input: Input): number | null {
  const from = Math.max(fragment.from, fragment.to - lookBack)
  const text = input.read(from, fragment.to)
  // Lines strictly before the edited one; the first line of the window may be cut, so it is left out.
  let end = text.lastIndexOf('\n')
  while (end > 0) {
    const start = text.lastIndexOf('\n', end - 1)
    if (start < 0) break
    const line = text.slice(start + 1, end)
    if (blankLine.test(line) || itemLine.test(line)) return from + start
    end = start
  }
  return from === fragment.from ? fragment.from : null
}

function widenReuseBeforeEdit(prototype: FragmentCursor): void {
  const moveTo = prototype.moveTo
  if (typeof moveTo !== 'function' || typeof prototype.nextFragment !== 'function') return
  prototype.moveTo = function (this: FragmentCursor, pos: number, lineStart: number): boolean {
    // The library's own first step, so that the fragment whose end it is about to set is known;
    // an end set here is kept by the library, which scans for one only while none is set.
    while (this.fragment && this.fragment.to <= pos) this.nextFragment()
    const fragment = this.fragment
    if (fragment && fragment.openEnd && this.fragmentEnd < 0) {
      const end = reusableEnd(fragment, this.input)
      if (end !== null) this.fragmentEnd = end
    }
    return moveTo.call(this, pos, lineStart)
  }
}
