/**
 * Backspace and Delete at block edges: empty headings go back to the block before, list and
 * quote marks come off, continuation lines join their item, and paragraphs and headings join
 * the block before or after across blank lines and empty paragraphs.
 */
import { syntaxTree } from '@codemirror/language'
import { EditorSelection, type EditorState, type Line } from '@codemirror/state'
import { continuationIndent, isBlankLine, lineContentStart, linePrefixLength, quotePrefixLength } from '@/app/functions/markdown/lines'
import type { SyntaxNode } from '@lezer/common'
import { parseBlockSettingsComment } from '@/app/functions/markdown/settings'
import { isBlockSettingsLine } from './block-settings'
import { isLooseComment } from './loose-comments'
import { ancestorNamed, ancestors, innermostContainer, isHeadingLine, isTopLevelParagraph, rawBlockNames, type Rule } from './block-context'
import { listMarkerRule } from './list-marker-rule'
import { locateSettingsComment } from './settings-comment'
import { dispatchLineChanges } from './line-changes'

const deleteRange = (from: number, to: number, userEvent: string) => ({
  changes: { from, to },
  selection: EditorSelection.cursor(from),
  userEvent,
  scrollIntoView: true,
})

const emptyCaret = (state: EditorState) => state.selection.ranges.length === 1 && state.selection.main.empty

/** True for a line wholly taken by a comment that the text view hides. */
function isHiddenCommentLine(state: EditorState, line: Line): boolean {
  const offset = line.text.indexOf('<!--')
  if (offset < 0 || line.text.slice(0, offset).trim() !== '') return false
  for (let node: ReturnType<typeof syntaxTree>['topNode'] | null = syntaxTree(state).resolve(line.from + offset, 1); node; node = node.parent) {
    if (node.name === 'CommentBlock') return node.from >= line.from && node.to <= line.to && isLooseComment(state, node)
  }
  return false
}

/**
 * The lines of the hidden comment block that the line belongs to, when the comment stands on
 * whole lines of its own (one line or several), else null.
 */
function hiddenCommentLines(state: EditorState, line: Line): { first: number; last: number } | null {
  const offset = line.text.search(/\S/)
  if (offset < 0) return null
  for (let node: ReturnType<typeof syntaxTree>['topNode'] | null = syntaxTree(state).resolve(line.from + offset, 1); node; node = node.parent) {
    if (node.name !== 'CommentBlock') continue
    const first = state.doc.lineAt(node.from)
    const last = state.doc.lineAt(node.to)
    if (state.sliceDoc(first.from, node.from).trim() !== '' || state.sliceDoc(node.to, last.to).trim() !== '') return null
    return isLooseComment(state, node) ? { first: first.number, last: last.number } : null
  }
  return null
}

/** True for a hidden settings comment of a paragraph, which stands for an empty paragraph with its own look. */
function isOwnLookEmptyParagraph(state: EditorState, line: Line): boolean {
  return isHiddenCommentLine(state, line) && parseBlockSettingsComment(line.text.trim(), 'text') !== null
}

/** Backspace at the end of a line of heading marks only: the empty heading goes, back to the block before. */
export const emptyHeadingBackspace: Rule = ({ state, dispatch }) => {
  if (!emptyCaret(state)) return false
  const head = state.selection.main.head
  const line = state.doc.lineAt(head)
  if (head !== line.to || !/^ {0,3}#{1,6}[ \t]+$/.test(line.text)) return false
  let above = line.number - 1
  while (above >= 1 && isBlankLine(state.doc.line(above).text)) above--
  if (above < 1) return true
  const blanks = line.number - above - 1
  const from = blanks >= 3 ? state.doc.line(line.number - 2).to : state.doc.line(above).to
  dispatch(state.update(deleteRange(from, line.to, 'delete.backward')))
  return true
}

/** Backspace right after a list marker: the item becomes plain text, or an empty top-level item ends the list. */
export const listMarkerBackspace: Rule = listMarkerRule('backspace')

/** Backspace at the end of a continuation line's indentation joins it to the item's line above. */
export const continuationBackspace: Rule = ({ state, dispatch }) => {
  if (!emptyCaret(state)) return false
  const head = state.selection.main.head
  const line = state.doc.lineAt(head)
  const indent = continuationIndent(state, line.number)
  if (indent === 0 || head !== line.from + indent) return false
  let above = line.number - 1
  while (above > 1 && isBlankLine(state.doc.line(above).text)) above--
  dispatch(state.update(deleteRange(state.doc.line(above).to, head, 'delete.backward')))
  return true
}

const quoteBlockers = new Set([...rawBlockNames, 'Table'])

/** Backspace right after a line's quote marks: joins it to quoted text above, or takes one quote level off the paragraph. */
export const quoteMarkBackspace: Rule = ({ state, dispatch }) => {
  if (!emptyCaret(state)) return false
  const head = state.selection.main.head
  const line = state.doc.lineAt(head)
  const prefix = quotePrefixLength(line.text)
  if (prefix === 0 || head !== line.from + prefix || ancestorNamed(state, head, -1, quoteBlockers)) return false
  if (line.number > 1) {
    const before = state.doc.line(line.number - 1)
    const beforePrefix = quotePrefixLength(before.text)
    if (beforePrefix > 0 && !isBlankLine(before.text.slice(beforePrefix))) {
      dispatch(state.update(deleteRange(before.to, head, 'delete.backward')))
      return true
    }
  }
  let first = line.number
  let last = line.number
  // A line with nothing after its quote marks ends a paragraph inside the quote as a blank line does.
  const isBreak = (n: number) => {
    const text = state.doc.line(n).text
    return isBlankLine(text.slice(quotePrefixLength(text)))
  }
  while (first > 1 && !isBreak(first - 1)) first--
  while (last < state.doc.lines && !isBreak(last + 1)) last++
  const changes = []
  for (let n = first; n <= last; n++) {
    const at = state.doc.line(n)
    const mark = /^([ \t]*)> ?/.exec(at.text)
    if (mark) changes.push({ from: at.from + mark[1].length, to: at.from + mark[0].length })
  }
  const set = state.changes(changes)
  dispatch(state.update({ changes: set, selection: state.selection.map(set), userEvent: 'input.indent', scrollIntoView: true }))
  return true
}

/** The last line of the block before line `first`, walking up over blank and hidden comment lines; whether a hidden comment lay between. */
function previousBlockLine(state: EditorState, first: number): { line: number; isCommentBetween: boolean; isSettingsBetween: boolean } {
  const settings = locateSettingsComment(state.doc)
  let n = first - 1
  let isCommentBetween = false
  let isSettingsBetween = false
  while (n >= 1) {
    const line = state.doc.line(n)
    if (isBlankLine(line.text)) n--
    else if (settings && n >= settings.number && n <= settings.last) {
      // The document settings comment is hidden too, and holds the document's look: walked over, never joined.
      isCommentBetween = isSettingsBetween = true
      n = settings.number - 1
    } else {
      const comment = hiddenCommentLines(state, line)
      if (!comment) break
      isCommentBetween = true
      n = comment.first - 1
    }
  }
  return { line: n, isCommentBetween, isSettingsBetween }
}

/** Backspace at the start of a paragraph or heading: joins it to the block before, or first removes an empty paragraph between. */
export const joinBlockBackspace: Rule = ({ state, dispatch }) => {
  if (!emptyCaret(state)) return false
  const head = state.selection.main.head
  const line = state.doc.lineAt(head)
  if (isBlankLine(line.text)) {
    if (head !== line.to || line.number === 1) return false
    const before = state.doc.line(line.number - 1)
    if (!isOwnLookEmptyParagraph(state, before)) return false
    let above = before.number - 1
    while (above >= 1 && isBlankLine(state.doc.line(above).text)) above--
    const from = above >= 1 ? state.doc.line(above).to : 0
    dispatch(state.update(deleteRange(from, line.to, 'delete.backward.own')))
    return true
  }
  const heading = isHeadingLine(line.text)
  const headingStart = heading ? line.from + /^ {0,3}#{1,6}[ \t]*/.exec(line.text)![0].length : -1
  if (head !== line.from && head !== headingStart) return false
  if (line.number === 1) return heading
  const firstLine = line.number > 1 && isBlockSettingsLine(state, line.number - 1) ? line.number - 1 : line.number
  const { line: previous, isCommentBetween, isSettingsBetween } = previousBlockLine(state, firstLine)
  if ((previous === firstLine - 1 && !heading) || innermostContainer(state, line.from, 1)) return false
  // Below the document settings comment a join would delete it with the lines between.
  if (isSettingsBetween) return heading || isTopLevelParagraph(state, line.from, 1)
  if (!isCommentBetween && previous >= 1 && firstLine - previous - 1 >= 3) {
    const to = state.doc.line(firstLine).from - 1
    const from = state.doc.line(firstLine - 2).from - 1
    dispatch(state.update({ changes: { from, to }, userEvent: 'delete.backward', scrollIntoView: true }))
    return true
  }
  if (!heading && !isTopLevelParagraph(state, line.from, 1)) return false
  if (previous < 1) {
    if (heading) return true
    dispatch(state.update(deleteRange(0, head, 'delete.backward')))
    return true
  }
  const previousLine = state.doc.line(previous)
  for (const node of ancestors(state, previousLine.to, -1)) {
    // Joined to a rule, the text would turn the rule into its literal dashes: the rule is
    // selected as a table is, and a second Backspace deletes it.
    if (node.name === 'Table' || node.name === 'HorizontalRule') {
      dispatch(state.update({ selection: EditorSelection.range(line.from, node.from), userEvent: 'select', scrollIntoView: true }))
      return true
    }
    if (node.name === 'FencedCode') {
      const closing = state.doc.lineAt(node.to)
      const opening = state.doc.lineAt(node.from)
      const target = closing.number - opening.number >= 2 ? state.doc.line(closing.number - 1).to : previousLine.to
      dispatch(state.update({ selection: EditorSelection.cursor(target), userEvent: 'select', scrollIntoView: true }))
      return true
    }
  }
  dispatch(state.update(deleteRange(previousLine.to, head, 'delete.backward')))
  return true
}

/** Where the text of the block starting on `line` begins: after its line marks, or on the first code line of a fenced block. */
function blockTextStart(state: EditorState, line: Line): number {
  for (const node of ancestors(state, line.from, 1)) {
    if (node.name !== 'FencedCode') continue
    const closing = state.doc.lineAt(node.to)
    return closing.number > line.number + 1 ? state.doc.line(line.number + 1).from : line.from
  }
  return lineContentStart(state, line.from)
}

/** Delete at the end of a line: joins the next paragraph, or the text of the next heading, across blank lines. */
export const joinBlockDelete: Rule = ({ state, dispatch }) => {
  if (!emptyCaret(state)) return false
  const head = state.selection.main.head
  const line = state.doc.lineAt(head)
  if (head !== line.to || isBlankLine(line.text) || line.number === state.doc.lines) return false
  let n = line.number + 1
  let isCommentBetween = false
  while (n <= state.doc.lines) {
    const at = state.doc.line(n)
    if (isBlankLine(at.text)) n++
    else if (isBlockSettingsLine(state, at)) n++
    else {
      const comment = hiddenCommentLines(state, at)
      if (!comment) break
      isCommentBetween = true
      n = comment.last + 1
    }
  }
  if (n > state.doc.lines) return false
  const blockStart = n > line.number + 1 && isBlockSettingsLine(state, n - 1) ? n - 1 : n
  if (blockStart === line.number + 1) return false
  if (!isCommentBetween && n - line.number - 1 >= 3) {
    dispatch(state.update({ changes: { from: line.to, to: state.doc.line(line.number + 2).to }, userEvent: 'delete.forward', scrollIntoView: true }))
    return true
  }
  const next = state.doc.line(n)
  // One break less before a rule would make the paragraph a heading underlined by it: the rule
  // is selected, and a second Delete deletes it.
  let rule: { to: number } | null = null
  for (const node of ancestors(state, next.from, 1)) if (node.name === 'HorizontalRule') rule = node
  if (rule && !isCommentBetween) {
    dispatch(state.update({ selection: EditorSelection.range(head, rule.to), userEvent: 'select', scrollIntoView: true }))
    return true
  }
  const heading = isHeadingLine(next.text)
  if ((!heading && !isTopLevelParagraph(state, next.from, 1)) || innermostContainer(state, next.from, 1)) {
    if (isCommentBetween) return false
    // The editor's own Delete would take the hidden blank lines at once and pull the list, quote
    // or fence marks of the block below onto this line as text: the caret goes into that block.
    dispatch(state.update({ selection: EditorSelection.cursor(blockTextStart(state, next)), userEvent: 'select', scrollIntoView: true }))
    return true
  }
  const to = heading ? next.from + /^ {0,3}#{1,6}[ \t]*/.exec(next.text)![0].length : next.from
  dispatch(state.update({ changes: { from: head, to }, selection: EditorSelection.cursor(head), userEvent: 'delete.forward', scrollIntoView: true }))
  return true
}

/**
 * Delete at the end of a line whose next line, directly below, carries line marks (a list marker
 * with its task box, quote marks or heading marks): the two lines join at that line's text, so
 * the marks do not land on this line as text; numbered lists count on as after Backspace.
 */
export const joinMarkedLineDelete: Rule = ({ state, dispatch }) => {
  if (!emptyCaret(state)) return false
  const head = state.selection.main.head
  const line = state.doc.lineAt(head)
  if (head !== line.to || isBlankLine(line.text) || line.number === state.doc.lines) return false
  const next = state.doc.line(line.number + 1)
  const quoted = quotedBlockAt(state, head)
  if (quoted) {
    // Inside a quoted code block the next code line joins without its quote marks.
    const quote = quotePrefixLength(next.text)
    if (next.to > quoted.to || quote === 0 || (quoted.name === 'FencedCode' && next.to === state.doc.lineAt(quoted.to).to)) return false
    // An indented code line's indentation goes too: it marks the line as code, it is not code text.
    const indent = quoted.name === 'CodeBlock' ? /^ {0,4}/.exec(next.text.slice(quote))![0].length : 0
    return dispatchLineChanges({ state, dispatch }, [{ from: head, to: next.from + quote + indent }], 'delete.forward')
  }
  if (ancestorNamed(state, head, -1, rawBlockNames)) return false
  const contentStart = lineContentStart(state, next.from)
  if (contentStart === next.from) return false
  // Quote marks and a list marker together ("> - "): all of them go.
  const textStart = Math.max(contentStart, next.from + linePrefixLength(next.text))
  return dispatchLineChanges({ state, dispatch }, [{ from: head, to: textStart }], 'delete.forward', { isRenumbered: true })
}

const quotableCode = new Set(['FencedCode', 'CodeBlock', 'HTMLBlock'])

/** The code or HTML block around a position when it lies inside a quote, else null. */
function quotedBlockAt(state: EditorState, pos: number): SyntaxNode | null {
  const block = ancestorNamed(state, pos, -1, quotableCode)
  for (let parent = block?.parent; parent; parent = parent.parent) if (parent.name === 'Blockquote') return block
  return null
}

/**
 * Backspace right after the quote marks of a line in a quoted code or HTML block: the line joins
 * the line above it in the block, instead of losing a blank of its quote marks; on the first
 * code line nothing changes, as at the start of a code block outside quotes.
 */
export const quotedCodeBackspace: Rule = ({ state, dispatch }) => {
  if (!emptyCaret(state)) return false
  const head = state.selection.main.head
  const line = state.doc.lineAt(head)
  const prefix = quotePrefixLength(line.text)
  if (prefix === 0 || head !== line.from + prefix || line.number === 1) return false
  const block = quotedBlockAt(state, line.from + prefix)
  if (!block) return false
  const previous = state.doc.line(line.number - 1)
  if (previous.from < block.from || (block.name === 'FencedCode' && previous.number === state.doc.lineAt(block.from).number)) return true
  dispatch(state.update(deleteRange(previous.to, head, 'delete.backward')))
  return true
}

