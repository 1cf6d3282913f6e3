/**
 * An empty quoted line ("> " alone) between two quoted paragraphs shows as the space between
 * them rather than as an empty line, except while the caret is on it.
 */
import { syntaxTree } from '@codemirror/language'
import type { EditorState, Extension, Range } from '@codemirror/state'
import { Decoration, ViewPlugin, type DecorationSet, type EditorView, type ViewUpdate } from '@codemirror/view'
import type { SyntaxNode } from '@lezer/common'

const gap = Decoration.line({ class: 'cm-quote-gap' })
const quoteMarksOnly = /^[ \t]*>[ \t>]*$/

function inCodeOrHead(state: EditorState, pos: number): boolean {
  for (let node: SyntaxNode | null = syntaxTree(state).resolveInner(pos, 1); node; node = node.parent) {
    if (/^(?:FencedCode|CodeBlock|HTMLBlock|Frontmatter)$/.test(node.name)) return true
  }
  return false
}

/** The gap lines among the visible lines of a view. */
export function quoteGapDecorations(view: EditorView): DecorationSet {
  const state = view.state
  const caret = state.doc.lineAt(state.selection.main.head).number
  const ranges: Range<Decoration>[] = []
  for (const visible of view.visibleRanges) {
    for (let number = state.doc.lineAt(visible.from).number; number <= state.doc.lineAt(visible.to).number; number++) {
      const line = state.doc.line(number)
      if (number === caret || !quoteMarksOnly.test(line.text) || inCodeOrHead(state, line.from + line.text.indexOf('>'))) continue
      ranges.push(gap.range(line.from))
    }
  }
  return Decoration.set(ranges)
}

const quoteGapPlugin = ViewPlugin.fromClass(
  class {
    decorations: DecorationSet

    constructor(view: EditorView) {
      this.decorations = quoteGapDecorations(view)
    }

    update(update: ViewUpdate): void {
      const lineOf = (state: EditorState) => state.doc.lineAt(state.selection.main.head).number
      if (update.docChanged || update.viewportChanged || lineOf(update.state) !== lineOf(update.startState)) this.decorations = quoteGapDecorations(update.view)
    }
  },
  { decorations: (plugin) => plugin.decorations },
)

/** The quote gaps of the text view. */
export function quoteGaps(): Extension {
  return quoteGapPlugin
}
