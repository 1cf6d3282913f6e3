/** Front-matter variables changed from the editor: set, add, remove and rename. */
import { ensureSyntaxTree } from '@codemirror/language'
import type { ChangeSpec, EditorState, TransactionSpec } from '@codemirror/state'
import type { Tree } from '@lezer/common'
import {
  frontMatterEntries,
  removeFrontMatterEntry,
  renameFrontMatterEntry,
  setFrontMatterEntry,
  type TextChange,
} from '@/app/functions/markdown/front-matter'

/** The part of an editor view these commands need. */
export interface VariablesView {
  readonly state: EditorState
  dispatch(spec: TransactionSpec): void
}

const userEvent = 'format.document.variable'

function dispatchChanges(view: VariablesView, spec: ChangeSpec): void {
  const changes = view.state.changes(spec)
  if (changes.empty) return
  view.dispatch({ changes, selection: view.state.selection.map(changes, 1), userEvent })
}

function asSpec(change: TextChange): ChangeSpec {
  return { from: change.from, to: change.to, insert: change.insert }
}

/** Writes the entry when its value differs or it is missing. */
export function setVariable(view: VariablesView, name: string, value: string): void {
  const change = setFrontMatterEntry(view.state.doc.toString(), name, value)
  if (change) dispatchChanges(view, asSpec(change))
}

/** Adds an empty entry; false when one of that name exists. */
export function addVariable(view: VariablesView, name: string): boolean {
  const text = view.state.doc.toString()
  if (frontMatterEntries(text).some((entry) => entry.name === name)) return false
  const change = setFrontMatterEntry(text, name, '')
  if (!change) return false
  dispatchChanges(view, asSpec(change))
  return true
}

/** Removes the entry's line, or the whole front matter when it was its only entry. */
export function removeVariable(view: VariablesView, name: string): void {
  const change = removeFrontMatterEntry(view.state.doc.toString(), name)
  if (change) dispatchChanges(view, asSpec(change))
}

const codeNodes = new Set(['InlineCode', 'FencedCode', 'CodeBlock'])

/** Whether a position starts inside inline code or a code block. */
function isInCode(tree: Tree, pos: number): boolean {
  for (let node = tree.resolveInner(pos, 1); node; node = node.parent!) {
    if (codeNodes.has(node.name)) return true
    if (!node.parent) break
  }
  return false
}

/**
 * Renames the entry and every reference to it outside code; false when the new name exists, the
 * old one does not, or the text cannot be parsed to its end in time to tell code from the rest.
 */
export function renameVariable(view: VariablesView, oldName: string, newName: string): boolean {
  const state = view.state
  const text = state.doc.toString()
  const change = renameFrontMatterEntry(text, oldName, newName)
  if (!change) return false
  // The references are told from code by a tree of the whole text; `syntaxTree` of a state the
  // editor has not parsed to its end yet would miss the code blocks further down.
  const tree = ensureSyntaxTree(state, state.doc.length, 2000)
  if (!tree) return false
  const escaped = oldName.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')
  const pattern = new RegExp(`\\{\\{\\s*${escaped}\\s*\\}\\}`, 'gu')
  const changes: ChangeSpec[] = [asSpec(change)]
  for (const match of text.matchAll(pattern)) {
    const from = match.index
    if (from < change.to && from + match[0].length > change.from) continue
    if (isInCode(tree, from)) continue
    changes.push({ from, to: from + match[0].length, insert: `{{${newName}}}` })
  }
  dispatchChanges(view, changes)
  return true
}
