/**
 * Whole-subtree reuse for the Markdown library's incremental re-parse. After an edit the parser
 * walks the document from its start and takes the unchanged blocks from the old tree, but it
 * takes a grouping node of the old tree only while that node is at most a quarter of what the
 * current block holds so far. At the top of the document that is nothing, so every block before
 * the edit was taken one by one and the tree rebalanced over all of them: one typed character
 * in the middle of a 1 MB text cost about 15 ms in node, growing with the text. Taking the
 * grouping nodes whole makes it a walk over the old tree's levels (under 1 ms); the new block's
 * children are balanced when it is finished either way, so the tree keeps its shape.
 */
import { TreeFragment, type Input } from '@lezer/common'
import { parser as commonmarkParser } from '@lezer/markdown'

/** The fields of the library's block context that the reuse reads. */
interface ReuseContext {
  lineStart: number
  to: number
}

interface FragmentCursor {
  fragment: TreeFragment | null
  fragmentEnd: number
  input: Input
  takeNodes(cx: ReuseContext): number
  moveTo(pos: number, lineStart: number): boolean
  nextFragment(): void
}

let isWidened = false

/**
 * Lets the incremental parse take grouping nodes of the old tree of any size. The library reads
 * the context's `lineStart` only for that size limit inside `takeNodes` and sets it anew after
 * the nodes are taken, so the call sees a line start far enough on for the limit to cover the
 * whole text. Remove once the library takes the nodes before an edit whole by itself (it did
 * not up to 1.8.3).
 */
export function widenFragmentReuse(): void {
  if (isWidened) return
  isWidened = true
  const probe = commonmarkParser.startParse('a', TreeFragment.addTree(commonmarkParser.parse('a'))) as unknown as { fragments?: FragmentCursor | null }
  const prototype = probe.fragments ? (Object.getPrototypeOf(probe.fragments) as FragmentCursor) : null
  if (!prototype || typeof prototype.takeNodes !== 'function') return
  const takeNodes = prototype.takeNodes
  prototype.takeNodes = function (this: FragmentCursor, cx: ReuseContext): number {
    const lineStart = cx.lineStart
    // The limit is an int32 shift: texts beyond 256 MB keep the library's own limit.
    if (cx.to >= 1 << 28) return takeNodes.call(this, cx)
    cx.lineStart = lineStart + 4 * cx.to + 4
    try {
      return takeNodes.call(this, cx)
    } finally {
      cx.lineStart = lineStart
    }
  }
  widenReuseBeforeEdit(prototype)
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
