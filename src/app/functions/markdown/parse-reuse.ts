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
import { TreeFragment } from '@lezer/common'
import { parser as commonmarkParser } from '@lezer/markdown'

/** The fields of the library's block context that the reuse reads. */
interface ReuseContext {
  lineStart: number
  to: number
}

interface FragmentCursor {
  takeNodes(cx: ReuseContext): number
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
}
