/**
 * What the block key rules ask of the syntax tree at a position: the container around it, the
 * list item that starts on a line, and whether a paragraph stands at the document's top level.
 */
import { syntaxTree } from '@codemirror/language'
import type { EditorState, Line, Transaction } from '@codemirror/state'
import type { SyntaxNode } from '@lezer/common'

/** The blocks that hold other lines and change what the block keys do. */
export const containerNames = new Set(['ListItem', 'Blockquote', 'FencedCode', 'CodeBlock', 'HTMLBlock', 'Table', 'Frontmatter', 'CommentBlock'])

/** Blocks whose lines are raw text to the block keys. */
export const rawBlockNames = new Set(['FencedCode', 'CodeBlock', 'HTMLBlock', 'Frontmatter', 'CommentBlock'])

/** The node at `pos`, looking left (-1) or right (1), and its ancestors, innermost first. */
export function* ancestors(state: EditorState, pos: number, side: -1 | 1): Generator<SyntaxNode> {
  for (let node: SyntaxNode | null = syntaxTree(state).resolveInner(pos, side); node; node = node.parent) yield node
}

/** The innermost container at `pos`, or null when the position is in none. */
export function innermostContainer(state: EditorState, pos: number, side: -1 | 1 = -1): SyntaxNode | null {
  for (const node of ancestors(state, pos, side)) if (containerNames.has(node.name)) return node
  return null
}

/** The innermost ancestor at `pos` of one of `names`, or null. */
export function ancestorNamed(state: EditorState, pos: number, side: -1 | 1, names: Set<string>): SyntaxNode | null {
  for (const node of ancestors(state, pos, side)) if (names.has(node.name)) return node
  return null
}

/**
 * The innermost list item at the line's first non-blank character after its quote marks, when
 * it starts on this line.
 */
export function itemStartingOn(state: EditorState, line: Line): SyntaxNode | null {
  const quote = /^(?:[ \t]*>[ \t]?)*/.exec(line.text)![0].length
  const offset = line.text.slice(quote).search(/\S/)
  if (offset < 0) return null
  for (const node of ancestors(state, line.from + quote + offset, 1)) {
    if (node.name === 'ListItem') return node.from >= line.from ? node : null
  }
  return null
}

/** True when the list item lies inside another list item. */
export function isNestedItem(item: SyntaxNode): boolean {
  for (let node = item.parent?.parent ?? null; node; node = node.parent) if (node.name === 'ListItem') return true
  return false
}

/** True when a paragraph whose parent is the document holds `pos`. */
export function isTopLevelParagraph(state: EditorState, pos: number, side: -1 | 1): boolean {
  for (const node of ancestors(state, pos, side)) {
    if (node.name === 'Paragraph') return node.parent?.name === 'Document'
  }
  return false
}

/** True for an ATX heading line. */
export function isHeadingLine(text: string): boolean {
  return /^ {0,3}#{1,6}(?:[ \t]|$)/.test(text)
}

/** What a rule is run on: the editor view, or a state with a dispatch in tests. */
export interface RuleTarget {
  state: EditorState
  dispatch: (transaction: Transaction) => void
}

/** A rule for one key: answers whether it handled the key. */
export type Rule = (target: RuleTarget) => boolean
