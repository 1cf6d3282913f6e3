/**
 * Shift-ArrowUp and Shift-ArrowDown extend the selection by visual lines inside a block and by
 * whole blocks at its edges; a code block is first taken whole. Both views.
 */
import { syntaxTree } from '@codemirror/language'
import { EditorSelection, Prec, type EditorState, type Extension } from '@codemirror/state'
import { keymap, type Command } from '@codemirror/view'
import { isBlankLine, lineContentStart } from '@/app/functions/markdown/lines'
import { markdownViewFacet } from './view-facets'
import { blockRanges, emptyBlockLines } from './block-structure'
import { fencedLines } from './code-edges'

interface Block {
  from: number
  to: number
  type: string
}

/** The document's blocks in order, with the empty paragraphs that blank-line runs stand for. */
function blocksOf(state: EditorState): Block[] {
  const ranges = blockRanges(state)
  const blocks: Block[] = []
  const doc = state.doc
  let nextLine = 1
  const addEmpty = (first: number, last: number) => {
    if (first > last) return
    for (const number of emptyBlockLines(first, last, first === 1)) {
      const line = doc.line(number)
      if (isBlankLine(line.text)) blocks.push({ from: line.from, to: line.to, type: 'empty' })
    }
  }
  for (const range of ranges) {
    const firstLine = doc.lineAt(range.from).number
    addEmpty(nextLine, firstLine - 1)
    blocks.push({ from: range.from, to: doc.lineAt(range.to).to, type: range.type })
    nextLine = doc.lineAt(range.to).number + 1
  }
  if (nextLine <= doc.lines) addEmpty(nextLine, doc.lines)
  return blocks
}

/** The table's rows (header and body, not the delimiter row) as the ranges of their cells. */
function tableRows(state: EditorState, block: Block): { from: number; to: number }[] {
  const table = syntaxTree(state).resolve(block.from, 1)
  let node: typeof table | null = table
  while (node && node.name !== 'Table') node = node.parent
  const rows: { from: number; to: number }[] = []
  for (let row = node?.firstChild ?? null; row; row = row.nextSibling) {
    if (row.name !== 'TableHeader' && row.name !== 'TableRow') continue
    const cells = row.getChildren('TableCell')
    rows.push(cells.length ? { from: cells[0].from, to: cells[cells.length - 1].to } : { from: row.from, to: row.to })
  }
  return rows
}

/** Where the head lands on entering a block: a table's first row end going down or its last row start going up. */
function entryOf(state: EditorState, block: Block, forward: boolean): number {
  if (block.type === 'table' && !state.facet(markdownViewFacet)) {
    const rows = tableRows(state, block)
    if (rows.length) return forward ? rows[0].to : rows[rows.length - 1].from
  }
  return forward ? block.to : blockStart(state, block)
}

function blockStart(state: EditorState, block: Block): number {
  return block.type === 'empty' ? block.from : lineContentStart(state, block.from)
}

function extend(forward: boolean): Command {
  return (view) => {
    const { state } = view
    if (state.selection.ranges.length !== 1) return false
    const range = state.selection.main
    const head = range.head
    const blocks = blocksOf(state)
    const index = blocks.findIndex((block) => block.from <= head && head <= block.to)
    if (index < 0) return false
    const block = blocks[index]
    let anchor = range.anchor
    let target: number | null = null
    let goal: number | undefined
    if (block.type === 'code' && !state.facet(markdownViewFacet)) {
      const node = syntaxTree(state).resolve(block.from, 1)
      let fenced = null
      for (let at: typeof node | null = node; at && !fenced; at = at.parent) fenced = fencedLines(state, at)
      if (fenced) {
        const codeFrom = fenced.opening.to
        const codeTo = fenced.last.to
        const isWhole = range.from <= codeFrom && range.to >= codeTo
        if (!isWhole) {
          const atEdge = forward ? head >= codeTo : head <= fenced.first.from
          if (atEdge || head < fenced.first.from || head > codeTo) {
            view.dispatch(state.update({ selection: forward ? EditorSelection.range(codeFrom, codeTo) : EditorSelection.range(codeTo, codeFrom), userEvent: 'select', scrollIntoView: true }))
            return true
          }
          const moved = view.moveVertically(range, forward)
          target = forward ? Math.min(moved.head, codeTo) : Math.max(moved.head, fenced.first.from)
        }
      }
    }
    if (block.type === 'table' && !state.facet(markdownViewFacet)) {
      const rows = tableRows(state, block)
      const row = rows.findIndex((candidate) => state.doc.lineAt(candidate.from).number === state.doc.lineAt(head).number)
      const next = row < 0 ? -1 : forward ? row + 1 : row - 1
      if (next >= 0 && next < rows.length) target = forward ? rows[next].to : rows[next].from
      else if (row >= 0) {
        const beyond = blocks[forward ? index + 1 : index - 1]
        if (!beyond) return false
        target = entryOf(state, beyond, forward)
      }
    }
    if (target === null) {
      const edge = forward ? head >= block.to : head <= blockStart(state, block)
      if (edge || block.type === 'code') {
        const next = blocks[forward ? index + 1 : index - 1]
        if (!next) return false
        target = entryOf(state, next, forward)
      } else {
        const moved = view.moveVertically(range, forward)
        const isInside = forward ? moved.head <= block.to : moved.head >= blockStart(state, block)
        target = isInside ? moved.head : forward ? block.to : blockStart(state, block)
        if (isInside) goal = moved.goalColumn
      }
    }
    const anchorLine = state.doc.lineAt(anchor)
    if (anchor !== anchorLine.from && lineContentStart(state, anchor) === anchor && (forward ? target > anchor : target < anchorLine.from)) anchor = anchorLine.from
    view.dispatch(state.update({ selection: EditorSelection.create([EditorSelection.range(anchor, target, goal)]), userEvent: 'select', scrollIntoView: true }))
    return true
  }
}

/** Shift-ArrowUp: up by a visual line inside a block, to the start of the block above at its start. */
export const extendSelectionUp: Command = extend(false)
/** Shift-ArrowDown: down by a visual line inside a block, to the end of the block below at its end. */
export const extendSelectionDown: Command = extend(true)

/** The block-wise selection keys at high precedence. */
export function blockWiseSelection(): Extension {
  return Prec.high(
    keymap.of([
      { key: 'Shift-ArrowUp', run: extendSelectionUp },
      { key: 'Shift-ArrowDown', run: extendSelectionDown },
    ]),
  )
}

