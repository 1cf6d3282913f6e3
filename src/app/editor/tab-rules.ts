/**
 * Tab and Shift-Tab in the text view: list items nest under the item before or move out to
 * their parent's level, paragraphs and quotes gain or lose a quote level, and code takes an
 * indent unit. The key never leaves the editor.
 */
import { getIndentUnit, indentString, syntaxTree } from '@codemirror/language'
import type { EditorState } from '@codemirror/state'
import type { SyntaxNode } from '@lezer/common'
import { isBlankLine, itemMarkerEnd, listItemTextColumn, quotePrefixLength } from '@/app/functions/markdown/lines'
import { ancestors, isNestedItem, type Rule } from './block-context'
import { renumberLists } from './block-structure'

const codeLike = new Set(['FencedCode', 'CodeBlock', 'HTMLBlock', 'Frontmatter', 'CommentBlock', 'Table'])

/** The indentation (after quote marks) of the line at `pos`. */
function indentationAt(state: EditorState, pos: number): number {
  const line = state.doc.lineAt(pos)
  const rest = line.text.slice(quotePrefixLength(line.text))
  return rest.length - rest.trimStart().length
}

function listItems(list: SyntaxNode | null): SyntaxNode[] {
  const items: SyntaxNode[] = []
  for (let child = list?.firstChild ?? null; child; child = child.nextSibling) if (child.name === 'ListItem') items.push(child)
  return items
}

/** The item's first line without its quote marks. */
function firstLineText(state: EditorState, item: SyntaxNode): string {
  const line = state.doc.lineAt(item.from)
  return line.text.slice(quotePrefixLength(line.text))
}

function shiftLines(state: EditorState, fromLine: number, toLine: number, shift: number) {
  const changes = []
  for (let n = fromLine; n <= toLine; n++) {
    const line = state.doc.line(n)
    if (isBlankLine(line.text)) continue
    const at = line.from + quotePrefixLength(line.text)
    if (shift > 0) changes.push({ from: at, insert: ' '.repeat(shift) })
    else {
      const lead = /^[ \t]*/.exec(state.sliceDoc(at, line.to))![0].length
      const cut = Math.min(lead, -shift)
      if (cut > 0) changes.push({ from: at, to: at + cut })
    }
  }
  return changes
}

function listIndent(target: Parameters<Rule>[0], item: SyntaxNode, isOut: boolean): boolean {
  const { state, dispatch } = target
  const lastSelected = state.doc.lineAt(state.selection.main.to).number
  const siblings = listItems(item.parent)
  const index = siblings.findIndex((sibling) => sibling.from === item.from)
  const moved = siblings.slice(index).filter((sibling, i) => i === 0 || state.doc.lineAt(sibling.from).number <= lastSelected)
  const own = indentationAt(state, item.from)
  let shift: number
  if (!isOut) {
    let previous: SyntaxNode | null = siblings[index - 1] ?? null
    if (!previous) {
      const before = item.parent?.prevSibling
      if (before && (before.name === 'BulletList' || before.name === 'OrderedList')) previous = listItems(before).at(-1) ?? null
    }
    if (!previous || itemMarkerEnd(firstLineText(state, previous)) < 0) return true
    shift = listItemTextColumn(firstLineText(state, previous)) - own
  } else {
    let parent: SyntaxNode | null = null
    for (let node = item.parent?.parent ?? null; node; node = node.parent) if (node.name === 'ListItem') { parent = node; break }
    if (!parent) return true
    shift = indentationAt(state, parent.from) - own
  }
  if (shift === 0) return true
  const first = state.doc.lineAt(item.from).number
  const last = state.doc.lineAt(moved.at(-1)!.to).number
  const set = state.changes(shiftLines(state, first, last, shift))
  const next = state.update({ changes: set }).state
  const from = set.mapPos(state.doc.line(first).from)
  const to = set.mapPos(state.doc.line(last).to)
  const renumber = renumberLists(next, from, to)
  dispatch(
    state.update(
      { changes: set, selection: state.selection.map(set), userEvent: 'input.indent', scrollIntoView: true },
      ...(renumber.length ? [{ changes: renumber, sequential: true }] : []),
    ),
  )
  return true
}

function quoteLevels(target: Parameters<Rule>[0], isOut: boolean): boolean {
  const { state, dispatch } = target
  const { from, to } = state.selection.main
  let first = state.doc.lineAt(from).number
  let last = state.doc.lineAt(to).number
  const blank = (n: number) => isBlankLine(state.doc.line(n).text)
  while (first > 1 && !blank(first) && !blank(first - 1)) first--
  while (last < state.doc.lines && !blank(last) && !blank(last + 1)) last++
  const changes = []
  for (let n = first; n <= last; n++) {
    const line = state.doc.line(n)
    if (!isOut) {
      if (!isBlankLine(line.text) || first === last) changes.push({ from: line.from, insert: '> ' })
    } else {
      const mark = /^([ \t]*)> ?/.exec(line.text)
      if (mark) changes.push({ from: line.from + mark[1].length, to: line.from + mark[0].length })
    }
  }
  const set = state.changes(changes)
  dispatch(state.update({ changes: set, selection: state.selection.map(set), userEvent: 'input.indent', scrollIntoView: true }))
  return true
}

function indentRule(isOut: boolean): Rule {
  return (target) => {
    const { state, dispatch } = target
    if (state.selection.ranges.length !== 1) return true
    syntaxTree(state)
    const line = state.doc.lineAt(state.selection.main.from)
    // The line's own block starts after its quote marks: a list item or code block in a quote
    // is indented as such, not quoted one level deeper.
    const quote = quotePrefixLength(line.text)
    const offset = line.text.slice(quote).search(/\S/)
    const pos = line.from + (offset < 0 ? line.length : quote + offset)
    for (const node of ancestors(state, pos, 1)) {
      if (codeLike.has(node.name)) {
        if (!isOut) {
          const { from, to } = state.selection.main
          const unit = indentString(state, getIndentUnit(state))
          dispatch(state.update({ changes: { from, to, insert: unit }, selection: { anchor: from + unit.length }, userEvent: 'input', scrollIntoView: true }))
        }
        return true
      }
      if (/^(?:ATX|Setext)Heading/.test(node.name)) return true
      if (node.name === 'ListItem') {
        // Shift-Tab on a top-level item in a quote still takes the quote level off.
        if (isOut && quote > 0 && !isNestedItem(node)) return quoteLevels(target, isOut)
        return listIndent(target, node, isOut)
      }
      if (node.name === 'Blockquote') break
    }
    return quoteLevels(target, isOut)
  }
}

/** Tab: nests list items, quotes paragraphs one level deeper, indents code. */
export const indentBlock: Rule = indentRule(false)
/** Shift-Tab: moves list items out to their parent's level, takes a quote level off, leaves code. */
export const outdentBlock: Rule = indentRule(true)
