/**
 * Keeps hidden comments when the text around them is deleted: a deletion that swallows whole
 * free comments puts them back after the block where the deletion ended.
 */
import { syntaxTree } from '@codemirror/language'
import { EditorState, type Transaction } from '@codemirror/state'
import type { SyntaxNode } from '@lezer/common'
import { parsedThrough } from '@/app/functions/markdown/dialect'
import { isLooseComment } from './loose-comments'

/** Edits that may remove comments on purpose. */
const passedEvents = ['undo', 'redo', 'format.document', 'move', 'drop', 'delete.backward.own']

interface KeptComment {
  text: string
  /** Where the deletion that took it landed in the new document. */
  landed: number
}

/** The top-level free comments, as whole lines, that lie wholly inside a deleted range. */
function deletedComments(tr: Transaction): KeptComment[] {
  const deletions: { from: number; to: number; landed: number }[] = []
  tr.changes.iterChanges((fromA, toA, _fromB, toB) => {
    if (toA > fromA) deletions.push({ from: fromA, to: toA, landed: toB })
  })
  if (deletions.length === 0) return []
  // Comments hidden beyond what the editor has parsed so far must be found too; should the parse
  // not get there in time, the comments of the part parsed are still kept.
  const end = Math.max(...deletions.map((range) => range.to))
  const state = parsedThrough(tr.startState, end + 1, { wait: 2000 }) ?? tr.startState
  const kept: KeptComment[] = []
  const top = syntaxTree(state).topNode
  // Only the blocks within each deletion, so that a key in a long document walks a few blocks, not all.
  for (const deletion of deletions) {
    for (let node: SyntaxNode | null = top.childAfter(deletion.from); node && node.from <= deletion.to; node = node.nextSibling) {
      if (node.name !== 'CommentBlock' || !isLooseComment(state, node)) continue
      const from = state.doc.lineAt(node.from).from
      const to = state.doc.lineAt(node.to).to
      if (deletion.from <= from && deletion.to >= to) kept.push({ text: state.doc.sliceString(from, to), landed: deletion.landed })
    }
  }
  return kept
}

/** The end of the top-level block at `pos` in the state, or of its line when no block holds it. */
function blockEndAt(given: EditorState, pos: number): number {
  const state = parsedThrough(given, pos + 1, { wait: 500 }) ?? given
  const top = syntaxTree(state).topNode
  // The first block that ends at or after `pos`, found through the tree.
  const node = pos > 0 ? top.childAfter(pos - 1) : top.firstChild
  if (node && node.from <= pos && node.to >= pos) return node.to
  return state.doc.lineAt(pos).to
}

/** The transaction filter that appends the kept comments as a second, sequential change. */
export const settingsCommentKeeper = EditorState.transactionFilter.of((tr) => {
  if (!tr.docChanged || passedEvents.some((event) => tr.isUserEvent(event))) return tr
  const kept = deletedComments(tr)
  if (kept.length === 0) return tr
  const landed = Math.max(...kept.map((comment) => comment.landed))
  const at = blockEndAt(tr.state, landed)
  const insert = kept.map((comment) => '\n\n' + comment.text).join('')
  return [tr, { changes: { from: at, insert }, sequential: true }]
})
