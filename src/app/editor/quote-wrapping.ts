/**
 * Quote pairs: a quote typed over a selection wraps it in its pair (or removes a pair already
 * there), and Backspace between an empty pair removes both quotes.
 */
import { syntaxTree } from '@codemirror/language'
import { EditorSelection, Prec, type EditorState, type Extension } from '@codemirror/state'
import type { SyntaxNode } from '@lezer/common'
import { EditorView, keymap, type Command } from '@codemirror/view'
import { markdownViewFacet } from './view-facets'
import { clipToText, formatNodesIn, inlineMarkAt, marksOf, textPieces } from './inline-marks'

const families: [string, string][][] = [
  [['"', '"'], ['“', '”'], ['„', '“'], ['„', '”'], ['«', '»']],
  [["'", "'"], ['‘', '’'], ['‚', '‘'], ['‹', '›']],
]

/** The family and pair a typed quote stands for: the first pair opening with it, else the first closing with it. */
export function quotePairOf(char: string): { family: [string, string][]; pair: [string, string] } | null {
  for (const family of families) {
    const pair = family.find(([open]) => open === char) ?? family.find(([, close]) => close === char)
    if (pair) return { family, pair }
  }
  return null
}

const isPair = (family: [string, string][], open: string, close: string) => family.some(([a, b]) => a === open && b === close)
const wordChar = /[\p{L}\p{N}]/u

/** Whether the text holds a quote of the family that does not stand between two letters or digits. */
function hasFreeQuote(text: string, family: [string, string][]): boolean {
  const chars = new Set(family.flat())
  return [...text].some((char, index, all) => chars.has(char) && !(wordChar.test(all[index - 1] ?? '') && wordChar.test(all[index + 1] ?? '')))
}

/** The range a typed quote wraps, trimmed of blanks; null when there is none. */
function quotableRange(state: EditorState, from: number, to: number): { from: number; to: number } | null {
  const trim = (a: number, b: number) => {
    const text = state.sliceDoc(a, b)
    const start = a + (text.length - text.trimStart().length)
    const end = a + text.trimEnd().length
    return end > start ? { from: start, to: end } : null
  }
  if (state.facet(markdownViewFacet)) return trim(from, to)
  const pieces = textPieces(state, from, to)
  if (!pieces.length) {
    const range = trim(from, to)
    if (!range) return null
    for (let node: SyntaxNode | null = syntaxTree(state).resolveInner(range.from, 1); node; node = node.parent) {
      const inside = node.name === 'FencedCode' ? node.getChild('CodeText') : /^(?:CodeBlock|HTMLBlock|Frontmatter|CommentBlock)$/.test(node.name) ? node : null
      if (/^(?:FencedCode|CodeBlock|HTMLBlock|Frontmatter|CommentBlock)$/.test(node.name)) {
        return inside && inside.from <= range.from && range.to <= inside.to ? range : null
      }
    }
    return null
  }
  if (pieces.length > 1 && pieces.some((piece) => piece.node === 'TableCell')) return null
  const range = trim(pieces[0].from, pieces.at(-1)!.to)
  if (!range) return null
  const clipped = clipToText(state, range.from, range.to)
  return clipped.to > clipped.from ? clipped : null
}

/**
 * The range quotes go around in the text view: the whole node while the range is exactly the
 * content of an inline node, so the quotes stand outside its marks; and outside the marks of a
 * bold, italic or strikethrough run that a letter or digit touches from outside.
 */
function widenOverMarks(state: EditorState, range: { from: number; to: number }): { from: number; to: number } {
  let { from, to } = range
  for (let changed = true; changed; ) {
    changed = false
    for (const node of formatNodesIn(state, from, to)) {
      const marks = marksOf(node)
      if (marks && marks.open.to === from && marks.close.from === to) {
        from = node.from
        to = node.to
        changed = true
      }
    }
  }
  for (const node of formatNodesIn(state, from, to, new Set(['StrongEmphasis', 'Emphasis', 'Strikethrough']))) {
    const marks = marksOf(node)
    if (!marks) continue
    if (marks.open.to === from && wordChar.test(state.sliceDoc(node.from - 1, node.from))) from = node.from
    if (marks.close.from === to && wordChar.test(state.sliceDoc(node.to, node.to + 1))) to = node.to
  }
  return { from, to }
}

/** Wraps or unwraps the selection for a typed quote; answers whether it did. */
export function wrapInQuotes(view: EditorView, char: string): boolean {
  const { state } = view
  const found = quotePairOf(char)
  if (!found || state.selection.ranges.length !== 1 || state.selection.main.empty) return false
  const range = quotableRange(state, state.selection.main.from, state.selection.main.to)
  if (!range) return false
  const { family, pair } = found
  const text = state.sliceDoc(range.from, range.to)
  const main = state.selection.main
  const select = (from: number, to: number) => (main.head < main.anchor ? EditorSelection.range(to, from) : EditorSelection.range(from, to))
  const dispatch = (changes: { from: number; to?: number; insert?: string }[], selection: EditorSelection['main']) => {
    view.dispatch({ changes, selection, scrollIntoView: true, userEvent: 'input.quotes', isolateHistory: 'full' } as never)
    return true
  }
  if (text.length > 2 && isPair(family, text[0], text.at(-1)!) && !hasFreeQuote(text.slice(1, -1), family)) {
    return dispatch([{ from: range.from, to: range.from + 1 }, { from: range.to - 1, to: range.to }], select(range.from, range.to - 2))
  }
  const befores = [range.from, ...(state.facet(markdownViewFacet) ? [] : [inlineMarkAt(state, range.from, -1)?.from].filter((pos): pos is number => pos !== undefined))]
  const afters = [range.to, ...(state.facet(markdownViewFacet) ? [] : [inlineMarkAt(state, range.to, 1)?.to].filter((pos): pos is number => pos !== undefined))]
  for (const before of befores) {
    for (const after of afters) {
      if (before > 0 && isPair(family, state.sliceDoc(before - 1, before), state.sliceDoc(after, after + 1)) && !hasFreeQuote(text, family)) {
        return dispatch([{ from: before - 1, to: before }, { from: after, to: after + 1 }], select(range.from - 1, range.to - 1))
      }
    }
  }
  const wrap = state.facet(markdownViewFacet) ? range : widenOverMarks(state, range)
  return dispatch([{ from: wrap.from, insert: pair[0] }, { from: wrap.to, insert: pair[1] }], select(range.from + 1, range.to + 1))
}

/** Backspace between the two quotes of an empty pair deletes both; a straight pair after a word stays. */
export const deleteQuotePair: Command = (view) => {
  const { state } = view
  const { ranges, main } = state.selection
  if (ranges.length !== 1 || !main.empty || main.head === 0) return false
  const before = state.sliceDoc(main.head - 1, main.head)
  const after = state.sliceDoc(main.head, main.head + 1)
  if (!families.some((family) => isPair(family, before, after))) return false
  if (before === after) {
    const prior = state.sliceDoc(main.head - 2, main.head - 1)
    const next = state.sliceDoc(main.head + 1, main.head + 2)
    if (wordChar.test(prior) || /[.,!?…]/.test(prior) || wordChar.test(next)) return false
  }
  view.dispatch({ changes: { from: main.head - 1, to: main.head + 1 }, selection: EditorSelection.cursor(main.head - 1), userEvent: 'delete.backward' })
  return true
}

/** The quote wrapping of a selection and the quote-pair Backspace (both views). */
export function quoteWrapping(): Extension {
  return [
    EditorView.domEventHandlers({
      beforeinput(event, view) {
        if (event.inputType !== 'insertText' || !event.data || [...event.data].length !== 1 || view.composing || view.state.readOnly) return false
        if (!wrapInQuotes(view, event.data)) return false
        event.preventDefault()
        return true
      },
    }),
    Prec.highest(keymap.of([{ key: 'Backspace', run: deleteQuotePair }])),
  ]
}
