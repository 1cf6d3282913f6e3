/**
 * Blank lines inside a selection: a hidden blank line takes no selection colour of its own,
 * while a selected empty paragraph (or a blank line in code) shows a small selected mark, so
 * the user sees that it is part of the selection.
 */
import { syntaxTree } from '@codemirror/language'
import type { EditorState, Extension, Range } from '@codemirror/state'
import { Decoration, WidgetType, type DecorationSet, type EditorView } from '@codemirror/view'
import type { SyntaxNode } from '@lezer/common'
import { isBlankText, isEmptyParagraphLine } from './blank-lines'
import { selectionMarks, visibleLinesIn } from './selection-lines'

/** A half-em selected mark standing for a selected empty line. */
class SelectedEmptyMark extends WidgetType {
  eq(): boolean {
    return true
  }

  toDOM(): HTMLElement {
    const mark = document.createElement('span')
    mark.className = 'cm-selected-empty-mark'
    mark.textContent = '\u00a0'
    return mark
  }
}

const blank = Decoration.line({ class: 'cm-selected-blank' })
const empty = Decoration.line({ class: 'cm-selected-empty' })
const markBefore = Decoration.widget({ widget: new SelectedEmptyMark(), side: -1 })
const markAfter = Decoration.widget({ widget: new SelectedEmptyMark(), side: 1 })

function inCode(state: EditorState, pos: number): boolean {
  for (let node: SyntaxNode | null = syntaxTree(state).resolve(pos, 1); node; node = node.parent) {
    if (node.name === 'FencedCode' || node.name === 'CodeBlock') return node.from < pos || node.from === pos
  }
  return false
}

/** The marks of the blank lines in the main selection, within the visible ranges. */
export function selectedBlankDecorations(view: EditorView): DecorationSet {
  const state = view.state
  const selection = state.selection.main
  if (selection.empty) return Decoration.none
  const ranges: Range<Decoration>[] = []
  for (const line of visibleLinesIn(view, selection.from, selection.to)) {
    if (!isBlankText(line.text) || line.from < selection.from) continue
    const code = inCode(state, line.from)
    const atEnd = line.from === selection.to
    if (atEnd && !(code && selection.to - selection.from === 1)) continue
    if (code || isEmptyParagraphLine(state, line.number)) {
      ranges.push(empty.range(line.from), (atEnd ? markBefore : markAfter).range(line.from))
    } else {
      ranges.push(blank.range(line.from))
    }
  }
  return Decoration.set(ranges, true)
}

const selectedBlankPlugin = selectionMarks(selectedBlankDecorations)

/** The marks of selected blank lines, in both views' base set. */
export function selectedBlankMarks(): Extension {
  return selectedBlankPlugin
}
