/**
 * Four transaction filters that keep list indentation consistent while the user types in the
 * text view: continuation lines follow a changed marker width, a list continued from the middle
 * of a line starts its item without a stray blank, and typed blanks never pull a paragraph into
 * a list or turn a line into an indented code block.
 */
import { ensureSyntaxTree, syntaxTree } from '@codemirror/language'
import { EditorState, type ChangeSpec, type Extension, type Transaction, type TransactionSpec } from '@codemirror/state'
import type { SyntaxNode } from '@lezer/common'
import { isBlankLine, listItemTextColumn, quotePrefixLength } from '@/app/functions/markdown/lines'

const rawNames = /^(?:FencedCode|CodeBlock|HTMLBlock|CommentBlock|Frontmatter)$/

/** Whether the guards look at the transaction: typing, deleting and formatting, but no indenting and no composition. */
function isGuarded(tr: Transaction): boolean {
  if (!tr.docChanged || tr.isUserEvent('input.indent') || tr.isUserEvent('input.type.compose') || tr.isUserEvent('input.drop')) return false
  return tr.isUserEvent('input') || tr.isUserEvent('delete') || tr.isUserEvent('format')
}

function treeOf(state: EditorState, pos: number) {
  return ensureSyntaxTree(state, Math.min(state.doc.length, pos + 200), 50) ?? syntaxTree(state)
}

/** The ancestors at `pos` looking right, innermost first. */
function nodesAt(state: EditorState, pos: number): SyntaxNode[] {
  const nodes: SyntaxNode[] = []
  for (let node: SyntaxNode | null = treeOf(state, pos).resolveInner(pos, 1); node; node = node.parent) nodes.push(node)
  return nodes
}

const isRawAt = (state: EditorState, pos: number) => nodesAt(state, pos).some((node) => rawNames.test(node.name))
const itemCountAt = (state: EditorState, pos: number) => nodesAt(state, pos).filter((node) => node.name === 'ListItem').length

/** A line's indentation after its quote marks, and where that indentation starts. */
function indentOf(text: string): { quote: number; indent: number } {
  const quote = quotePrefixLength(text)
  const rest = text.slice(quote)
  return { quote, indent: rest.length - rest.trimStart().length }
}

/** The one change of a transaction that inserts at most one line, or null. */
function singleLineChange(tr: Transaction): { fromA: number; toA: number; fromB: number; toB: number } | null {
  let found: { fromA: number; toA: number; fromB: number; toB: number } | null = null
  let count = 0
  tr.changes.iterChanges((fromA, toA, fromB, toB, text) => {
    count++
    if (text.lines <= 1) found = { fromA, toA, fromB, toB }
  })
  return count === 1 ? found : null
}

const sequential = (tr: Transaction, changes: ChangeSpec[]): Transaction | TransactionSpec[] =>
  changes.length === 0 ? tr : [tr, { changes, sequential: true }]

/** True for an item inside a quote that itself lies in a list item; its lines are left alone. */
function isQuoteInItem(item: SyntaxNode): boolean {
  let isQuoted = false
  for (let up = item.parent; up; up = up.parent) {
    if (up.name === 'Blockquote') isQuoted = true
    else if (up.name === 'ListItem' && isQuoted) return true
  }
  return false
}

/**
 * A list marker that grows or shrinks on its own line ("9." to "10.") moves the item's
 * continuation lines with it.
 */
const markerWidthFollow = EditorState.transactionFilter.of((tr) => {
  if (!isGuarded(tr)) return tr
  const start = tr.startState
  const changes: ChangeSpec[] = []
  const touchedLines = new Set<number>()
  tr.changes.iterChanges((fromA, toA, _fromB, _toB, text) => {
    if (text.lines > 1) return
    const line = start.doc.lineAt(toA)
    if (fromA < line.from) return
    const { quote } = indentOf(line.text)
    const column = listItemTextColumn(line.text.slice(quote))
    if (column === 0 || fromA > line.from + quote + column) return
    touchedLines.add(line.number)
  })
  for (const number of touchedLines) {
    const line = start.doc.line(number)
    const { quote, indent } = indentOf(line.text)
    let item: SyntaxNode | null = null
    for (const node of nodesAt(start, line.from + quote + indent)) if (node.name === 'ListItem') { item = node; break }
    if (!item || item.from < line.from) continue
    if (isQuoteInItem(item)) continue
    const lastLine = start.doc.lineAt(item.to).number
    if (lastLine === number) continue
    const d = listItemTextColumn(line.text.slice(quote))
    const newLine = tr.state.doc.lineAt(tr.changes.mapPos(line.from, 1))
    const newQuote = quotePrefixLength(newLine.text)
    const f = listItemTextColumn(newLine.text.slice(newQuote))
    if (f === 0 || f === d) continue
    const shifted: ChangeSpec[] = []
    let isTouched = false
    for (let n = number + 1; n <= lastLine; n++) {
      const later = start.doc.line(n)
      if (isBlankLine(later.text)) continue
      const laterIndent = indentOf(later.text)
      if (laterIndent.indent < d) continue
      const at = later.from + laterIndent.quote
      if (tr.changes.touchesRange(later.from, at + laterIndent.indent)) isTouched = true
      const mapped = tr.changes.mapPos(at, 1)
      shifted.push(f > d ? { from: mapped, insert: ' '.repeat(f - d) } : { from: mapped, to: mapped + (d - f) })
    }
    if (!isTouched) changes.push(...shifted)
  }
  return sequential(tr, changes)
})

const continuedItemLine = /\n[ \t]*(?:>[ \t]?)*[ \t]*(?:[-*+]|\d{1,9}[.)])[ \t]+(?:\[[ xX]\][ \t]*)?$/

/** A list item continued from the middle of a line starts without the blanks that stood after the caret. */
const continuationBlankTrim = EditorState.transactionFilter.of((tr) => {
  if (!isGuarded(tr) || tr.isUserEvent('input.paste')) return tr
  const changes: ChangeSpec[] = []
  const doc = tr.state.doc
  tr.changes.iterChanges((_fromA, _toA, _fromB, toB, text) => {
    if (text.lines < 2 || !continuedItemLine.test(text.toString())) return
    const line = doc.lineAt(toB)
    const rest = doc.sliceString(toB, line.to)
    const blanks = rest.length - rest.trimStart().length
    if (blanks > 0 && blanks < rest.length) changes.push({ from: toB, to: toB + blanks })
  })
  return sequential(tr, changes)
})

/** Blanks typed at a line's start never pull it into a list item above. */
const nestingGuard = EditorState.transactionFilter.of((tr) => {
  if (!isGuarded(tr)) return tr
  const change = singleLineChange(tr)
  if (!change) return tr
  const oldLine = tr.startState.doc.lineAt(change.toA)
  if (change.fromA < oldLine.from) return tr
  const newLine = tr.state.doc.lineAt(change.toB)
  const before = indentOf(oldLine.text)
  const after = indentOf(newLine.text)
  const added = after.indent - before.indent
  if (added <= 0 || change.fromB > newLine.from + after.quote + after.indent || isBlankLine(newLine.text)) return tr
  const newStart = newLine.from + after.quote + after.indent
  if (isRawAt(tr.state, newStart) || isRawAt(tr.startState, oldLine.from + before.quote + before.indent)) return tr
  if (itemCountAt(tr.state, newStart) <= itemCountAt(tr.startState, oldLine.from + before.quote + before.indent)) return tr
  const from = newLine.from + after.quote
  return sequential(tr, [{ from, to: from + added }])
})

const linePrefix = /^((?:[ \t]*>[ \t]?)*)([ \t]*)((?:[-*+]|\d{1,9}[.)])([ \t]*))?(?=\S)/

/** Blanks typed into a line's prefix never turn it into an indented code block. */
const codeGuard = EditorState.transactionFilter.of((tr) => {
  if (!isGuarded(tr)) return tr
  const change = singleLineChange(tr)
  if (!change) return tr
  const newLine = tr.state.doc.lineAt(change.toB)
  const match = linePrefix.exec(newLine.text)
  if (!match) return tr
  const [prefix, quote, indent, marker = '', afterMarker = ''] = match
  if (indent.length < 4 && afterMarker.length < 5) return tr
  if (change.fromB < newLine.from || change.fromB > newLine.from + prefix.length) return tr
  const oldLine = tr.startState.doc.lineAt(change.fromA)
  if (isRawAt(tr.startState, oldLine.from + indentOf(oldLine.text).quote + indentOf(oldLine.text).indent)) return tr
  const textStart = newLine.from + prefix.length
  if (!nodesAt(tr.state, textStart).some((node) => node.name === 'CodeBlock')) return tr
  if (marker && afterMarker.length >= 5) {
    const from = newLine.from + quote.length + indent.length + marker.length - afterMarker.length + 4
    return sequential(tr, [{ from, to: from + afterMarker.length - 4 }])
  }
  let column = 0
  for (const node of nodesAt(tr.startState, oldLine.from)) {
    if (node.name !== 'ListItem') continue
    const first = tr.startState.doc.lineAt(node.from)
    column = listItemTextColumn(first.text.slice(quotePrefixLength(first.text)))
    break
  }
  const g = indent.length - 3 - column
  if (g <= 0 || g > indent.length) return tr
  const from = newLine.from + quote.length
  return sequential(tr, [{ from, to: from + g }])
})

/** The four list indentation guards of the text view, in order. */
export function listIndentGuards(): Extension {
  return [markerWidthFollow, continuationBlankTrim, nestingGuard, codeGuard]
}
