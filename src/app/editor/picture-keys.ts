/**
 * The arrow keys around pictures floated beside the text: the caret stops at a floating
 * picture instead of jumping past it into the text that flows around it.
 */
import { EditorSelection, type EditorState } from '@codemirror/state'
import type { EditorView } from '@codemirror/view'
import { syntaxTree } from '@codemirror/language'
import { blockPicture } from '@/app/functions/markdown/pictures'
import { pictureLook } from './picture-look'
import { markdownViewFacet } from './view-facets'

/** The floating picture on a line, as its range, or null. */
function floatingOn(state: EditorState, lineNumber: number): { from: number; to: number } | null {
  const line = state.doc.line(lineNumber)
  let found: { from: number; to: number } | null = null
  syntaxTree(state).iterate({
    from: line.from,
    to: line.to,
    enter: (node) => {
      if (found || node.name !== 'Image' || !blockPicture(state, node.node)) return
      const look = pictureLook(state, line.from)
      const isFloating = look.isWrapped && look.align !== 'center' && !state.sliceDoc(line.from, node.from).includes('>')
      if (isFloating) found = { from: node.from, to: node.to }
    },
  })
  return found
}

function single(view: EditorView): number | null {
  const { selection } = view.state
  if (selection.ranges.length > 1 || !selection.main.empty || view.state.facet(markdownViewFacet)) return null
  return selection.main.head
}

/** Arrow up: to the end of a floating picture between the caret's line and the one it would reach. */
export function caretAboveWrapped(view: EditorView): boolean {
  const head = single(view)
  if (head === null) return false
  const state = view.state
  const here = state.doc.lineAt(head).number
  const target = state.doc.lineAt(view.moveVertically(state.selection.main, false).head).number
  for (let number = here - 1; number > target; number--) {
    const picture = floatingOn(state, number)
    if (picture) {
      view.dispatch({ selection: EditorSelection.cursor(picture.to), scrollIntoView: true })
      return true
    }
  }
  return false
}

/**
 * Arrow down: from a floating picture to the first non-empty line after it; else to the start of
 * a floating picture between the caret's line and the one it would reach.
 */
export function caretBelowWrapped(view: EditorView): boolean {
  const head = single(view)
  if (head === null) return false
  const state = view.state
  const here = state.doc.lineAt(head).number
  if (floatingOn(state, here)) {
    for (let number = here + 1; number <= state.doc.lines; number++) {
      const line = state.doc.line(number)
      if (line.text.trim() === '') continue
      view.dispatch({ selection: EditorSelection.cursor(line.from), scrollIntoView: true })
      return true
    }
    return false
  }
  const target = state.doc.lineAt(view.moveVertically(state.selection.main, true).head).number
  for (let number = here + 1; number < target; number++) {
    const picture = floatingOn(state, number)
    if (picture) {
      view.dispatch({ selection: EditorSelection.cursor(picture.from), scrollIntoView: true })
      return true
    }
  }
  return false
}
