/**
 * Syntax highlighting of the visible lines only. The library's highlighter walks the document's
 * top-level blocks from the first one on every rebuild, which in a long document costs more than
 * the visible part itself; this one finds the blocks around each visible range through the tree
 * and highlights only those, with the same classes.
 */
import { syntaxTree, type HighlightStyle } from '@codemirror/language'
import { Prec, RangeSetBuilder, type Extension } from '@codemirror/state'
import { Decoration, EditorView, ViewPlugin, type DecorationSet, type ViewUpdate } from '@codemirror/view'
import { NodeProp, type SyntaxNode, type Tree } from '@lezer/common'
import { getStyleTags, highlightTree, type Highlighter } from '@lezer/highlight'

// Containers that can hold thousands of children (a long list's items); they are walked through
// the tree to the children that meet the stretch instead of child by child from the first.
const containers = new Set(['BulletList', 'OrderedList', 'ListItem', 'Blockquote'])

/** Whether a node adds nothing of its own to the highlighting, so that its children can be highlighted alone. */
function isPlainContainer(node: SyntaxNode, highlighter: Highlighter): boolean {
  if (!containers.has(node.name) || !node.firstChild || node.tree?.prop(NodeProp.mounted)) return false
  const rule = getStyleTags(node)
  return !rule || (!rule.opaque && !highlighter.style(rule.tags))
}

/**
 * Calls `put` for each highlighted stretch between `from` and `to`, as `highlightTree` over the
 * whole tree would, visiting only the top-level nodes that overlap the stretch, and inside lists
 * and quotes that add no class of their own only the children that overlap it.
 */
export function highlightStretch(tree: Tree, highlighter: Highlighter, from: number, to: number, put: (from: number, to: number, classes: string) => void): void {
  if (from >= to) return
  const top = tree.topNode
  // A top node with its own classes would colour the gaps between its children: leave such
  // trees to the plain walk, which handles that.
  const tags = getStyleTags(top)?.tags
  if ((tags && highlighter.style(tags)) || !top.firstChild) return highlightTree(tree, highlighter, put, from, to)
  const walk = (parent: SyntaxNode, depth: number): void => {
    for (let node = parent.childAfter(from); node && node.from < to; node = node.nextSibling) {
      if (depth < 8 && isPlainContainer(node, highlighter)) {
        walk(node, depth + 1)
        continue
      }
      const start = node.from
      highlightTree(node.toTree(), highlighter, (a, b, classes) => put(a + start, b + start, classes), Math.max(0, from - start), Math.min(node.to, to) - start)
    }
  }
  walk(top, 0)
}

class VisibleHighlighter {
  decorations: DecorationSet
  tree: Tree
  decoratedTo: number
  readonly marks = new Map<string, Decoration>()

  constructor(view: EditorView, readonly highlighter: HighlightStyle) {
    this.tree = syntaxTree(view.state)
    this.decorations = this.build(view)
    this.decoratedTo = view.viewport.to
  }

  update(update: ViewUpdate): void {
    const tree = syntaxTree(update.state)
    const { viewport } = update.view
    const decoratedTo = update.changes.mapPos(this.decoratedTo, 1)
    // While the parser has not reached the end of the visible part, the old highlighting is kept
    // (mapped), so that lines do not flicker to plain text and back.
    if (tree.length < viewport.to && tree.type === this.tree.type && decoratedTo >= viewport.to) {
      this.decorations = this.decorations.map(update.changes)
      this.decoratedTo = decoratedTo
    } else if (tree !== this.tree || update.viewportChanged) {
      this.tree = tree
      this.decorations = this.build(update.view)
      this.decoratedTo = viewport.to
    }
  }

  build(view: EditorView): DecorationSet {
    if (!this.tree.length) return Decoration.none
    const builder = new RangeSetBuilder<Decoration>()
    for (const { from, to } of view.visibleRanges) {
      highlightStretch(this.tree, this.highlighter, from, to, (start, end, classes) => {
        let mark = this.marks.get(classes)
        if (!mark) this.marks.set(classes, (mark = Decoration.mark({ class: classes })))
        builder.add(start, end, mark)
      })
    }
    return builder.finish()
  }
}

/** Highlighting with `style` over the visible lines, in the place of `syntaxHighlighting(style)`. */
export function visibleHighlighting(style: HighlightStyle): Extension {
  const plugin = ViewPlugin.define((view) => new VisibleHighlighter(view, style), { decorations: (value) => value.decorations })
  return [Prec.high(plugin), style.module ? EditorView.styleModule.of(style.module) : []]
}
