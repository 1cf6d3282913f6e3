/**
 * Enter and Shift-Enter in the block structure: a new paragraph or a line break by the user's
 * choice, lists that end on an empty item, items and paragraphs opened above, quotes left by a
 * paragraph after them, and numbered tasks that continue with an open box.
 */
import { insertNewlineContinueMarkup } from '@codemirror/lang-markdown'
import { EditorSelection, Facet, type EditorState, type Transaction } from '@codemirror/state'
import type { SyntaxNode } from '@lezer/common'
import { blockAt } from './block-settings'
import { isBlankLine, isQuoteLine, itemMarkerEnd, lineContentStart, listItemTextColumn, quotePrefixLength } from '@/app/functions/markdown/lines'
import {
  ancestorNamed,
  ancestors,
  innermostContainer,
  isHeadingLine,
  isTopLevelParagraph,
  itemStartingOn,
  rawBlockNames,
  type Rule,
} from './block-context'
import { listMarkerRule } from './list-marker-rule'

/**
 * Whether Enter makes a new paragraph (true) or a line break (false): a function that reads the
 * user's setting at every Enter, so a change applies at once. Without one Enter makes paragraphs.
 */
export const newParagraphSwitch = Facet.define<() => boolean, () => boolean>({ combine: (values) => values[0] ?? (() => true) })

const isOneRange = (state: EditorState) => state.selection.ranges.length === 1

/**
 * Replaces [from, to] by a paragraph break. A paragraph with its own look gives the new
 * paragraph a copy of its settings comment line, and a paragraph made at the document's end
 * keeps a blank line after it.
 */
export function insertParagraphBreak(state: EditorState, dispatch: (tr: Transaction) => void, from: number, to: number): boolean {
  const block = blockAt(state, from)
  const comment = block && block.key === 'text' && block.line ? block.line.text + '\n' : ''
  const insert = '\n\n' + comment + (to === state.doc.length ? '\n' : '')
  dispatch(
    state.update({
      changes: { from, to, insert },
      selection: EditorSelection.cursor(from + 2 + comment.length),
      userEvent: 'input',
      scrollIntoView: true,
    }),
  )
  return true
}

/** Enter outside any container: a paragraph break over the selection. */
export const newParagraph: Rule = ({ state, dispatch }) => {
  if (!isOneRange(state)) return false
  const { from, to } = state.selection.main
  if (innermostContainer(state, from, -1)) return false
  return insertParagraphBreak(state, dispatch, from, to)
}

/** Shift-Enter: a line break indented to the list item's text, or with the line's quote prefix; a new paragraph in a heading. */
export const softBreak: Rule = ({ state, dispatch }) => {
  if (!isOneRange(state)) return false
  const { from, to } = state.selection.main
  let indent: string | null = null
  for (const node of ancestors(state, from, -1)) {
    if (/^(?:ATX|Setext)Heading/.test(node.name)) return insertParagraphBreak(state, dispatch, from, to)
    if (rawBlockNames.has(node.name)) return false
    if (node.name === 'ListItem') {
      const first = state.doc.lineAt(node.from)
      const quote = quotePrefixLength(first.text)
      const column = listItemTextColumn(first.text.slice(quote))
      const lineQuote = state.doc.lineAt(from).text.slice(0, quotePrefixLength(state.doc.lineAt(from).text))
      indent = lineQuote + ' '.repeat(column)
      break
    }
    if (node.name === 'Blockquote') {
      const line = state.doc.lineAt(from)
      const prefix = line.text.slice(0, quotePrefixLength(line.text))
      indent = prefix || '> '
      break
    }
  }
  const insert = '\n' + (indent ?? '')
  dispatch(state.update({ changes: { from, to, insert }, selection: EditorSelection.cursor(from + insert.length), userEvent: 'input', scrollIntoView: true }))
  return true
}

/** Enter at the end of an empty top-level list item ends the list. */
export const emptyItemEnter: Rule = listMarkerRule('enter')

/** Enter at the text start of a heading or a quote's first line opens an empty paragraph above it. */
export const paragraphAboveEnter: Rule = ({ state, dispatch }) => {
  const range = state.selection.main
  if (!isOneRange(state) || !range.empty) return false
  const line = state.doc.lineAt(range.head)
  const start = lineContentStart(state, range.head)
  if (start === line.from || range.head !== start) return false
  const quote = isQuoteLine(line.text)
  let applies: boolean
  if (quote) {
    let outer = null
    for (const node of ancestors(state, start, -1)) if (node.name === 'Blockquote') outer = node
    const before = line.number > 1 ? state.doc.line(line.number - 1).text : null
    applies = !!outer && outer.from === line.from && (before === null || !isQuoteLine(before))
  } else applies = isHeadingLine(line.text)
  if (!applies) return false
  dispatch(state.update({ changes: { from: line.from, insert: '\n\n' }, selection: EditorSelection.cursor(range.head + 2), userEvent: 'input', scrollIntoView: true }))
  return true
}

/** Enter right after the marker of a non-empty item opens an empty item above it; numbered items after it count up. */
export const itemAboveEnter: Rule = ({ state, dispatch }) => {
  const range = state.selection.main
  if (!isOneRange(state) || !range.empty) return false
  const line = state.doc.lineAt(range.head)
  const item = itemStartingOn(state, line)
  if (!item) return false
  const quote = quotePrefixLength(line.text)
  const end = itemMarkerEnd(line.text.slice(quote))
  if (end < 0 || range.head !== line.from + quote + end || isBlankLine(line.text.slice(quote + end))) return false
  const marker = line.text.slice(0, quote + end)
  const above = /\[[ xX]\] ?$/.test(marker) ? marker.replace(/\[[ xX]\] ?$/, '[ ] ') : marker.replace(/[ \t]+$/, '')
  const changes: { from: number; to?: number; insert: string }[] = [{ from: line.from, insert: above + '\n' }]
  if (item.parent?.name === 'OrderedList') {
    for (let sibling: typeof item | null = item; sibling; sibling = sibling.nextSibling) {
      if (sibling.name !== 'ListItem') continue
      const mark = sibling.getChild('ListMark')
      const digits = mark && /^\d+/.exec(state.sliceDoc(mark.from, mark.to))
      if (mark && digits) changes.push({ from: mark.from, to: mark.from + digits[0].length, insert: String(Number(digits[0]) + 1) })
    }
  }
  const set = state.changes(changes)
  dispatch(state.update({ changes: set, selection: EditorSelection.cursor(set.mapPos(range.head, 1)), userEvent: 'input', scrollIntoView: true }))
  return true
}

/** Enter while the user prefers line breaks: a line break, and a paragraph break from an Enter on the blank line after a paragraph. */
export const lineBreakEnter: Rule = (target) => {
  const { state, dispatch } = target
  if (state.facet(newParagraphSwitch)() || !isOneRange(state)) return false
  const range = state.selection.main
  const container = innermostContainer(state, range.from, -1)
  const line = state.doc.lineAt(range.head)
  if (container) {
    if (container.name !== 'Blockquote') return false
    const prefix = quotePrefixLength(line.text)
    return prefix > 0 && !isBlankLine(line.text.slice(prefix)) ? softBreak(target) : false
  }
  if (isBlankLine(line.text)) {
    if (!range.empty || line.number === 1) return false
    const before = state.doc.line(line.number - 1)
    if (isBlankLine(before.text) || !isTopLevelParagraph(state, before.to, -1)) return false
    return insertParagraphBreak(state, dispatch, before.to, line.to)
  }
  if (range.from === line.from && (line.number === 1 || isBlankLine(state.doc.line(line.number - 1).text))) return false
  return softBreak(target)
}

/** Enter in a quote: an empty quote line ends the quote; otherwise the rest of the line becomes a paragraph after it. */
export const quoteEnter: Rule = ({ state, dispatch }) => {
  if (!isOneRange(state)) return false
  const range = state.selection.main
  const quote = innermostContainer(state, range.from, -1)
  if (quote?.name !== 'Blockquote') return false
  const line = state.doc.lineAt(range.head)
  const prefix = quotePrefixLength(line.text)
  if (prefix === 0) return false
  // A quote inside a list item: the paragraph after it stays in the item, at the quote's indent.
  const indent = isInListItem(quote) ? /^[ \t]*/.exec(line.text)![0] : ''
  const isLast = line.number === state.doc.lines
  if (isBlankLine(line.text.slice(prefix))) {
    const before = line.number > 1 && isQuoteLine(state.doc.line(line.number - 1).text)
    const insert = before ? '\n' + indent + (isLast ? '\n' : '') : indent
    // At the document's end the second break keeps a blank line after the new paragraph, as a paragraph break there does.
    const caret = line.from + (before ? 1 : 0) + indent.length
    dispatch(state.update({ changes: { from: line.from, to: line.to, insert }, selection: EditorSelection.cursor(caret), userEvent: 'input', scrollIntoView: true }))
    return true
  }
  const p = Math.max(range.from, line.from + prefix)
  const rest = state.sliceDoc(Math.max(range.to, p), line.to)
  const next = line.number < state.doc.lines && isQuoteLine(state.doc.line(line.number + 1).text)
  const insert = '\n\n' + indent + rest + (next || (isLast && rest === '') ? '\n' : '')
  dispatch(state.update({ changes: { from: p, to: line.to, insert }, selection: EditorSelection.cursor(p + 2 + indent.length), userEvent: 'input', scrollIntoView: true }))
  return true
}

function isInListItem(node: SyntaxNode): boolean {
  for (let parent = node.parent; parent; parent = parent.parent) if (parent.name === 'ListItem') return true
  return false
}

const numberedTaskPattern = /^([ \t]*(?:>[ \t]?)*[ \t]*\d{1,9}[.)][ \t]+)\[[ xX]\] ?/

/** Enter in a numbered task item: the next number with an open box. */
export const orderedTaskEnter: Rule = ({ state, dispatch }) => {
  if (!isOneRange(state)) return false
  const range = state.selection.main
  const line = state.doc.lineAt(range.head)
  const match = numberedTaskPattern.exec(line.text)
  if (!match) return false
  const item = itemStartingOn(state, line)
  if (!item || item.parent?.name !== 'OrderedList' || range.from < line.from + match[0].length) return false
  const hasText = !isBlankLine(line.text.slice(match[0].length))
  let current = state
  const changeSets = []
  if (!hasText) {
    const removal = current.update({ changes: { from: line.from + match[1].length, to: line.from + match[0].length } })
    changeSets.push(removal.changes)
    current = removal.state
  }
  let continued: Transaction | null = null
  insertNewlineContinueMarkup({ state: current, dispatch: (tr) => (continued = tr) })
  if (!continued) return false
  const after = continued as Transaction
  changeSets.push(after.changes)
  current = after.state
  const caret = current.selection.main.head
  const caretLine = current.doc.lineAt(caret)
  let finalCaret = caret
  if (hasText || caretLine.text === match[1]) {
    const box = current.update({ changes: { from: caret, insert: '[ ] ' } })
    changeSets.push(box.changes)
    finalCaret = caret + 4
  }
  const changes = changeSets.reduce((all, set) => all.compose(set))
  dispatch(state.update({ changes, selection: EditorSelection.cursor(finalCaret), userEvent: 'input', scrollIntoView: true }))
  return true
}

/**
 * The Markdown language's list and quote continuation, also over a selection: the selection is
 * deleted first and the continuation runs at the caret left, all in one change, so Enter over a
 * selection inside a list item splits the item as Enter at a caret does.
 */
export const continueMarkupEnter: Rule = ({ state, dispatch }) => {
  const range = state.selection.main
  if (range.empty || !isOneRange(state)) return insertNewlineContinueMarkup({ state, dispatch })
  const removal = state.update({ changes: { from: range.from, to: range.to }, selection: EditorSelection.cursor(range.from) })
  let continued: Transaction | null = null
  insertNewlineContinueMarkup({ state: removal.state, dispatch: (tr) => (continued = tr) })
  if (!continued) return false
  const after = continued as Transaction
  dispatch(state.update({ changes: removal.changes.compose(after.changes), selection: after.selection, userEvent: 'input', scrollIntoView: true }))
  return true
}

const quotableCode = new Set(['FencedCode', 'CodeBlock', 'HTMLBlock'])

/**
 * Enter or Shift-Enter in a code or HTML block inside a quote: the new line keeps the line's quote
 * marks. Without them the quote, and the block with it, would end at the new line.
 */
export const quotedCodeEnter: Rule = ({ state, dispatch }) => {
  if (!isOneRange(state)) return false
  const range = state.selection.main
  const block = ancestorNamed(state, range.from, -1, quotableCode)
  let isQuoted = false
  for (let parent = block?.parent; parent && !isQuoted; parent = parent.parent) isQuoted = parent.name === 'Blockquote'
  if (!isQuoted) return false
  const line = state.doc.lineAt(range.from)
  const prefix = line.text.slice(0, quotePrefixLength(line.text))
  if (!prefix.includes('>')) return false
  const insert = state.lineBreak + prefix
  dispatch(state.update({ changes: { from: range.from, to: range.to, insert }, selection: EditorSelection.cursor(range.from + insert.length), userEvent: 'input', scrollIntoView: true }))
  return true
}

/** Shift-Enter rules of the text view, in order. */
export const shiftEnterRules: Rule[] = [softBreak]
