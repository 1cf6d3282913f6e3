/** Telling free comments from settings comments in each view. */
import { syntaxTree } from '@codemirror/language'
import { EditorState } from '@codemirror/state'
import type { SyntaxNode } from '@lezer/common'
import { isBlockSettingsLine } from './block-settings'
import { locateSettingsComment } from './settings-comment'
import { commentsShownFacet, markdownViewFacet } from './view-facets'

/**
 * Whether a comment block is closed: its last line holds the "-->". A comment still being typed
 * runs to the end of the text and would hide everything below it, with the caret inside.
 */
function isClosed(state: EditorState, node: SyntaxNode): boolean {
  return state.doc.lineAt(node.to).text.includes('-->')
}

/**
 * A comment block that the views treat as a free comment: never the document settings
 * comment and never in the Markdown view with comments shown; in the Markdown view with
 * comments hidden every other one; in the text view one that is not the settings comment of
 * the block after it. A comment that is not closed yet is never a free one.
 */
export function isLooseComment(state: EditorState, node: SyntaxNode): boolean {
  if (node.name !== 'CommentBlock' || !isClosed(state, node)) return false
  const isMarkdownView = state.facet(markdownViewFacet)
  if (isMarkdownView && state.facet(commentsShownFacet)) return false
  const comment = locateSettingsComment(state.doc)
  if (comment && node.from >= comment.from && node.from <= comment.to) return false
  if (isMarkdownView) return true
  return !isBlockSettingsLine(state, state.doc.lineAt(node.from))
}

/** True when the innermost comment block at the range's start is loose. */
export function inLooseComment(state: EditorState, range: { from: number }): boolean {
  const tree = syntaxTree(state)
  for (const side of [1, -1] as const)
    for (let node: SyntaxNode | null = tree.resolve(range.from, side); node; node = node.parent)
      if (node.name === 'CommentBlock') return isLooseComment(state, node)
  return false
}
