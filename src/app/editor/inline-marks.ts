/**
 * What the format commands and the typing rules share about inline marks: which nodes are
 * formats and which are their marks, the inline mark at a position, and the text pieces of a
 * range (the parts of paragraphs, headings and cells that a format can cover).
 */
import { syntaxTree } from '@codemirror/language'
import type { EditorState } from '@codemirror/state'
import type { SyntaxNode } from '@lezer/common'
import { lineContentStart } from '@/app/functions/markdown/lines'

/** The format nodes of the mark commands, by the opening mark the commands write. */
export const formatNodeOfMark: Record<string, string> = { '**': 'StrongEmphasis', '*': 'Emphasis', '~~': 'Strikethrough', '<u>': 'Underline', '`': 'InlineCode' }
/** The format names of the inline format nodes. */
export const formatNameOfNode: Record<string, string> = { StrongEmphasis: 'bold', Emphasis: 'italic', Strikethrough: 'strikethrough', Underline: 'underline', InlineCode: 'code' }
/** The opening mark written for a format name. */
export const markOfFormat: Record<string, string> = { bold: '**', italic: '*', strikethrough: '~~', underline: '<u>', code: '`' }
/** Bold, italic, strikethrough and underline: the formats whose runs may be split and joined by blanks. */
export const emphasisNodes = new Set(['StrongEmphasis', 'Emphasis', 'Strikethrough', 'Underline'])

/** The closing mark that goes with an opening mark. */
export const closingOf = (mark: string): string => (mark === '<u>' ? '</u>' : mark)

/** Whether a node is an inline mark: emphasis, strikethrough and underline marks, and an inline code's backticks. */
export function isInlineMark(node: SyntaxNode): boolean {
  if (node.name === 'EmphasisMark' || node.name === 'StrikethroughMark' || node.name === 'UnderlineMark') return true
  return node.name === 'CodeMark' && node.parent?.name === 'InlineCode'
}

/** Whether a mark node opens its format (it is the first child of a node with two marks). */
export function isOpeningMark(mark: SyntaxNode): boolean {
  const parent = mark.parent
  return !!parent && parent.firstChild?.from === mark.from && parent.lastChild !== null && parent.lastChild.from !== mark.from
}

/**
 * The inline mark that ends (side -1) or starts (side 1) at `pos`: walking up from the
 * innermost node there, the first inline mark with that edge at `pos`; none as soon as a node's
 * edge is elsewhere.
 */
export function inlineMarkAt(state: EditorState, pos: number, side: -1 | 1): SyntaxNode | null {
  for (let node: SyntaxNode | null = syntaxTree(state).resolveInner(pos, side); node; node = node.parent) {
    if ((side < 0 ? node.to : node.from) !== pos) return null
    if (isInlineMark(node)) return node
    if (node.name === 'CodeMark') return null
  }
  return null
}

/** The inline format nodes (bold, italic, strikethrough, underline, inline code) overlapping [from, to], outermost first. */
export function formatNodesIn(state: EditorState, from: number, to: number, names: ReadonlySet<string> | null = null): SyntaxNode[] {
  const found: SyntaxNode[] = []
  syntaxTree(state).iterate({
    from,
    to,
    enter: (ref) => {
      if (ref.name in formatNameOfNode && (!names || names.has(ref.name))) found.push(ref.node)
    },
  })
  return found
}

/** The opening and closing mark nodes of a format node, or null when it does not have two. */
export function marksOf(node: SyntaxNode): { open: SyntaxNode; close: SyntaxNode } | null {
  const open = node.firstChild
  const close = node.lastChild
  if (!open || !close || open.from === close.from || !isInlineMark(open) || !isInlineMark(close)) return null
  return { open, close }
}

/** Whether the link or span has its text between two marks; answers the head end and the tail start. */
export function hiddenSyntaxOf(node: SyntaxNode): { textFrom: number; textTo: number } | null {
  const markName = node.name === 'Link' ? 'LinkMark' : node.name === 'Span' ? 'SpanMark' : null
  if (!markName) return null
  const marks = node.getChildren(markName)
  if (marks.length < 2) return null
  return { textFrom: marks[0].to, textTo: marks[1].from }
}

const pieceNodes = /^(?:Paragraph|Task|ATXHeading[1-6]|SetextHeading[12]|TableCell)$/

/** A heading's text end: before its closing "#" marks and the blanks before them, or before a setext underline. */
function headingTextEnd(state: EditorState, node: SyntaxNode): number {
  const marks = node.getChildren('HeaderMark')
  const last = marks.at(-1)
  if (!last) return node.to
  if (node.name.startsWith('Setext')) return state.doc.lineAt(last.from).from - 1
  if (last.from === node.from) return node.to
  let end = last.from
  while (end > node.from && /[ \t]/.test(state.sliceDoc(end - 1, end))) end--
  return end
}

/** The text pieces of [from, to]: the parts inside each paragraph, task, heading and table cell. */
export function textPieces(state: EditorState, from: number, to: number): { from: number; to: number; node: string }[] {
  const pieces: { from: number; to: number; node: string }[] = []
  syntaxTree(state).iterate({
    from,
    to,
    enter: (ref) => {
      if (!pieceNodes.test(ref.name)) return true
      if (ref.to < from || ref.from > to) return false
      const end = ref.name.includes('Heading') ? headingTextEnd(state, ref.node) : ref.to
      const piece = { from: Math.max(ref.from, from), to: Math.min(end, to), node: ref.name }
      if (piece.to > piece.from) pieces.push(piece)
      return false
    },
  })
  return pieces
}

/**
 * A range clipped to text: its start moves to its line's text start when it lies before it;
 * an end that reaches into a later line no further than that line's text start moves back to
 * just before that line's break.
 */
export function clipToText(state: EditorState, from: number, to: number): { from: number; to: number } {
  const start = Math.max(from, lineContentStart(state, from))
  let end = to
  const endLine = state.doc.lineAt(to)
  if (endLine.from > from && to <= lineContentStart(state, to)) end = endLine.from - 1
  return { from: start, to: Math.max(start, end) }
}

/** Inline nodes that no mark or span may start or end inside: their text is taken literally or is an address. */
const wholeNodes = new Set(['InlineCode', 'Image', 'Autolink', 'URL', 'HTMLTag', 'Escape', 'Entity', 'Comment'])

/**
 * A range widened until it cuts no inline node that marks written at its ends would break:
 * code, pictures, addresses, tags and escapes are taken whole; a link, a span and (with
 * `isCuttingFormats` false) the other inline formats are taken whole unless the range lies
 * within their text. `own`, the format being toggled, is left to the caller.
 */
export function widenOverInlineNodes(state: EditorState, range: { from: number; to: number }, own: string | null, isCuttingFormats = false): { from: number; to: number } {
  let { from, to } = range
  for (let guard = 0; guard < 50; guard++) {
    let next = { from, to }
    syntaxTree(state).iterate({
      from,
      to,
      enter: (ref) => {
        if (ref.to <= from || ref.from >= to || ref.name === own) return
        if (ref.from >= from && ref.to <= to) return false
        let text: { from: number; to: number } | null = null
        if (wholeNodes.has(ref.name)) text = null
        else if (ref.name === 'Link' || ref.name === 'Span') {
          const syntax = hiddenSyntaxOf(ref.node)
          if (!syntax) return
          text = { from: syntax.textFrom, to: syntax.textTo }
        } else if (emphasisNodes.has(ref.name) && !isCuttingFormats) {
          const marks = marksOf(ref.node)
          if (!marks) return
          text = { from: marks.open.to, to: marks.close.from }
        } else return
        if (text && from >= text.from && to <= text.to) return
        next = { from: Math.min(next.from, ref.from), to: Math.max(next.to, ref.to) }
        return false
      },
    })
    if (next.from === from && next.to === to) break
    from = next.from
    to = next.to
  }
  return { from, to }
}

/**
 * A position moved out of the hidden marks of the inline node it stands in: from inside an
 * opening mark to the node's side of it that faces outward (its start), from inside a closing
 * mark, a link's address or a picture to the node's end. The text view shows none of these, so
 * a selection end left inside them (as the Markdown view allows) would be typed over blindly.
 */
export function outOfInlineMarks(state: EditorState, pos: number): number {
  for (let node: SyntaxNode | null = syntaxTree(state).resolveInner(pos, 0); node; node = node.parent) {
    if (node.from >= pos || node.to <= pos) continue
    if (node.name === 'Image' || (node.name === 'Comment' && node.parent?.name !== 'Document')) return node.to
    if (node.name === 'Link' || node.name === 'Span') {
      const syntax = hiddenSyntaxOf(node)
      if (syntax && pos > syntax.textTo) return node.to
      continue
    }
    if (!(node.name in formatNameOfNode)) continue
    const marks = marksOf(node)
    if (!marks) continue
    if (pos > marks.open.from && pos < marks.open.to) return marks.open.from
    if (pos > marks.close.from && pos < marks.close.to) return marks.close.to
  }
  return pos
}
