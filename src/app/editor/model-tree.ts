/**
 * The editor's syntax tree for the blocks model: the writers and the other readers of the model
 * build it from the tree the editor has already parsed, instead of parsing the text again.
 */
import { syntaxTree, syntaxTreeAvailable } from '@codemirror/language'
import type { EditorState } from '@codemirror/state'
import type { Tree } from '@lezer/common'
import { plainLineFeeds } from '@/app/functions/blocks/incremental'

/**
 * The editor's finished syntax tree when it is the tree of `text` — the document's text, or its
 * file text whose carriage returns the editor does not hold — else null: while the editor is
 * still parsing, or for any other text.
 */
export function finishedTreeOf(state: EditorState, text: string): Tree | null {
  const doc = state.doc
  if (!syntaxTreeAvailable(state, doc.length)) return null
  const plain = plainLineFeeds(text)
  if (plain.length !== doc.length || plain !== doc.toString()) return null
  const tree = syntaxTree(state)
  return tree.length === doc.length ? tree : null
}
