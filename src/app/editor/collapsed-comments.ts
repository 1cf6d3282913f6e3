/**
 * The Markdown view's folding of comments while comments are hidden: the document settings
 * comment and every free comment block collapse to nothing, and the caret passes over them.
 */
import { syntaxTree } from '@codemirror/language'
import { type EditorState, type Range } from '@codemirror/state'
import { Decoration, EditorView, ViewPlugin, type DecorationSet, type ViewUpdate } from '@codemirror/view'
import { isLooseComment } from './loose-comments'
import { locateSettingsComment } from './settings-comment'
import { commentsShownFacet } from './view-facets'

const collapsedLine = Decoration.line({ class: 'cm-collapsed-line' })
const hidden = Decoration.replace({})
const atomic = Decoration.mark({})

interface Collapsed {
  decorations: DecorationSet
  atomic: DecorationSet
}

/** The line ranges (first and last line numbers) to collapse, and the inline comments to hide. */
export function collapsedRanges(state: EditorState, visible: readonly { from: number; to: number }[]) {
  const blocks: [number, number][] = []
  const inline: [number, number][] = []
  if (state.facet(commentsShownFacet)) return { blocks, inline }
  const doc = state.doc
  const comment = locateSettingsComment(doc)
  if (comment) blocks.push([comment.number, comment.last])
  const caretLine = doc.lineAt(state.selection.main.head)
  const ranges = [...visible]
  if (!visible.some((range) => range.from <= caretLine.from && range.to >= caretLine.to)) ranges.push({ from: caretLine.from, to: caretLine.to })
  const seen = new Set<number>()
  for (const { from, to } of ranges) {
    syntaxTree(state).iterate({
      from,
      to,
      enter: (node) => {
        if (seen.has(node.from)) return false
        if (node.name === 'CommentBlock') {
          seen.add(node.from)
          if (isLooseComment(state, node.node)) blocks.push([doc.lineAt(node.from).number, doc.lineAt(node.to).number])
          return false
        }
        if (node.name === 'Comment') {
          seen.add(node.from)
          inline.push([node.from, node.to])
          return false
        }
        return undefined
      },
    })
  }
  return { blocks: mergeBlocks(blocks), inline }
}

function mergeBlocks(blocks: [number, number][]): [number, number][] {
  const sorted = blocks.sort((a, b) => a[0] - b[0])
  const merged: [number, number][] = []
  for (const block of sorted) {
    const last = merged.at(-1)
    if (last && block[0] <= last[1]) last[1] = Math.max(last[1], block[1])
    else merged.push([...block])
  }
  return merged
}

/** The lines that collapse: each block's lines, plus one blank line beside it so no double gap is left. */
export function collapsedLines(state: EditorState, blocks: readonly [number, number][]): Set<number> {
  const doc = state.doc
  const lines = new Set<number>()
  const isBlank = (number: number) => doc.line(number).text.trim() === ''
  for (const [first, last] of blocks) {
    for (let n = first; n <= last; n++) lines.add(n)
    const before = first - 1
    const next = last + 1
    if (next <= doc.lines) {
      if (isBlank(next) && (before < 1 || isBlank(before) || lines.has(before))) lines.add(next)
    } else if (before >= 1 && isBlank(before) && !lines.has(before)) {
      lines.add(before)
    }
  }
  return lines
}

function build(view: EditorView): Collapsed {
  const state = view.state
  const { blocks, inline } = collapsedRanges(state, view.visibleRanges)
  const doc = state.doc
  const decorations: Range<Decoration>[] = []
  const atomics: Range<Decoration>[] = []
  for (const number of collapsedLines(state, blocks)) {
    const line = doc.line(number)
    decorations.push(collapsedLine.range(line.from))
    if (line.to > line.from) decorations.push(hidden.range(line.from, line.to))
    const from = number > 1 ? doc.line(number - 1).to : line.from
    const to = number < doc.lines ? doc.line(number + 1).from : line.to
    if (to > from) atomics.push(atomic.range(from, to))
  }
  for (const [from, to] of inline) if (to > from) decorations.push(hidden.range(from, to))
  return { decorations: Decoration.set(decorations, true), atomic: Decoration.set(atomics, true) }
}

/** Folds comments in the Markdown view while comments are hidden. */
export const collapsedCommentsPlugin = ViewPlugin.fromClass(
  class {
    collapsed: Collapsed
    constructor(view: EditorView) {
      this.collapsed = build(view)
    }
    update(update: ViewUpdate) {
      const isShownChanged = update.startState.facet(commentsShownFacet) !== update.state.facet(commentsShownFacet)
      const caretLeft = update.selectionSet && !update.view.visibleRanges.some((range) => {
        const line = update.state.doc.lineAt(update.state.selection.main.head)
        return range.from <= line.from && range.to >= line.to
      })
      const treeChanged = syntaxTree(update.startState) !== syntaxTree(update.state)
      if (isShownChanged || update.docChanged || update.viewportChanged || caretLeft || treeChanged) this.collapsed = build(update.view)
    }
  },
  {
    decorations: (plugin) => plugin.collapsed.decorations,
    provide: (plugin) => EditorView.atomicRanges.of((view) => view.plugin(plugin)?.collapsed.atomic ?? Decoration.none),
  },
)
