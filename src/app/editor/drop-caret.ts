/**
 * Drop places and the drop caret: where something dragged over the editor from outside would
 * land — inside a line, on a blank line, or before or after a block — the thin caret or bar that
 * shows it, and the change that puts text at a place.
 */
import { syntaxTree } from '@codemirror/language'
import { EditorSelection, StateEffect, StateField, type EditorState, type Extension } from '@codemirror/state'
import { EditorView, ViewPlugin, type ViewUpdate } from '@codemirror/view'
import type { SyntaxNode } from '@lezer/common'
import { blockPicture } from '@/app/functions/markdown/pictures'
import { lineContentStart } from '@/app/functions/markdown/lines'
import { isBlockSettingsLine } from './block-settings'
import { encodeImagePath } from './picture-commands'
import { markdownViewFacet } from './view-facets'
import { headerRange } from './header-guard'

/** Where a drop lands. */
export interface DropPlace {
  kind: 'inline' | 'line' | 'before' | 'after'
  pos: number
}

/** Shows a drop place, or hides the caret with null. */
export const dropCaretEffect = StateEffect.define<DropPlace | null>()

const samePlace = (a: DropPlace | null, b: DropPlace | null) => (a === null || b === null ? a === b : a.kind === b.kind && a.pos === b.pos)

/** The drop place shown; any change of the text hides it. */
export const dropCaretField = StateField.define<DropPlace | null>({
  create: () => null,
  update(value, tr) {
    for (const effect of tr.effects) if (effect.is(dropCaretEffect)) return effect.value
    return tr.docChanged ? null : value
  },
})

/** The drop place shown, or null. */
export function dropCaretOf(state: EditorState): DropPlace | null {
  return state.field(dropCaretField, false) ?? null
}

/** Shows a place (or hides the caret), dispatching only when it differs from the one shown. */
export function showDropCaret(view: EditorView, place: DropPlace | null): void {
  if (view.state.field(dropCaretField, false) === undefined) return
  if (samePlace(dropCaretOf(view.state), place)) return
  view.dispatch({ effects: dropCaretEffect.of(place) })
}

const codeLike = new Set(['FencedCode', 'CodeBlock', 'HTMLBlock', 'CommentBlock'])
const forbidding = new Set([...codeLike, 'InlineCode', 'Table'])

/** Whether a drop may land inside the text at `pos`: not in code, HTML, comments or a table's delimiter row, nor beside a block picture. */
export function isInlineDropAllowed(state: EditorState, pos: number): boolean {
  // At a line's start the line's own block decides, not the one that ends before it.
  const side = state.doc.lineAt(pos).from === pos ? 1 : -1
  for (let node: SyntaxNode | null = syntaxTree(state).resolveInner(pos, side); node; node = node.parent) {
    if (node.name === 'TableHeader' || node.name === 'TableRow') return true
    if (forbidding.has(node.name)) return false
  }
  const line = state.doc.lineAt(pos)
  let isPicture = false
  syntaxTree(state).iterate({
    from: line.from,
    to: line.to,
    enter: (node) => {
      if (isPicture) return false
      if (node.name === 'Image' && blockPicture(state, node.node)) isPicture = true
      return undefined
    },
  })
  return !isPicture
}

/** The code, HTML or comment block around `pos`, or null. */
function enclosingCode(state: EditorState, pos: number): SyntaxNode | null {
  for (let node: SyntaxNode | null = syntaxTree(state).resolveInner(pos, 1); node; node = node.parent) {
    if (codeLike.has(node.name) && node.from < pos && pos <= node.to) return node
  }
  for (let node: SyntaxNode | null = syntaxTree(state).resolveInner(pos, -1); node; node = node.parent) {
    if (codeLike.has(node.name) && node.from < pos && pos <= node.to) return node
  }
  return null
}

/** The top-level node at `pos`, else the next one, else the one before. */
function topLevelBlockAt(state: EditorState, pos: number): SyntaxNode | null {
  const top = syntaxTree(state).topNode
  let before: SyntaxNode | null = null
  for (let node = top.firstChild; node; node = node.nextSibling) {
    if (node.to < pos) {
      before = node
      continue
    }
    return node
  }
  return before
}

/** The start of a block's first line, or of its settings comment line above it. */
function blockStart(state: EditorState, node: SyntaxNode): number {
  const line = state.doc.lineAt(node.from)
  if (line.number > 1 && isBlockSettingsLine(state, line.number - 1)) return state.doc.line(line.number - 1).from
  return line.from
}

/** The place of a block for a position in it: before it at or before its first character, else after it. */
function blockPlace(state: EditorState, node: SyntaxNode, pos: number): DropPlace {
  const first = state.doc.lineAt(node.from)
  const firstChar = first.from + Math.max(0, first.text.search(/\S/))
  if (pos <= firstChar) return { kind: 'before', pos: blockStart(state, node) }
  const end = state.doc.lineAt(Math.max(node.from, node.to)).to
  return { kind: 'after', pos: Math.max(end, state.doc.lineAt(pos).to) }
}

/** A position strictly inside an atomic range of the view moves to that range's nearer end. */
function outOfAtomic(view: EditorView, pos: number): number {
  let moved = pos
  for (const source of view.state.facet(EditorView.atomicRanges)) {
    source(view).between(pos, pos, (from, to) => {
      if (from < pos && pos < to) {
        moved = pos - from <= to - pos ? from : to
        return false
      }
      return undefined
    })
    if (moved !== pos) break
  }
  return moved
}

/**
 * A place in the protected document head (front matter, the settings comment) is the first place
 * below it: the blank line after it, or before the block that follows it. Null outside the head.
 */
function belowHeader(state: EditorState, pos: number): DropPlace | null {
  const header = headerRange(state)
  if (!header || pos < header.from || pos > header.to) return null
  const last = state.doc.lineAt(header.to).number
  if (last === state.doc.lines) return { kind: 'after', pos: header.to }
  const next = state.doc.line(last + 1)
  if (next.text.trim() === '') return { kind: 'line', pos: next.from }
  const block = topLevelBlockAt(state, next.from)
  return block ? blockPlace(state, block, next.from) : { kind: 'before', pos: next.from }
}

/** The drop place for a position. */
export function dropPlaceAt(view: EditorView, pos: number): DropPlace {
  const state = view.state
  const below = belowHeader(state, pos)
  if (below) return below
  const line = state.doc.lineAt(pos)
  const isBlank = line.text.trim() === ''
  const isInline = !isBlank && isInlineDropAllowed(state, pos)
  if (isBlank || isInline) pos = outOfAtomic(view, pos)
  // In the text view a line's marks (bullet, number, task box, heading and quote marks) are drawn
  // or hidden, never typed over: a drop before their end goes after them, so the line keeps its kind.
  if (isInline && !state.facet(markdownViewFacet)) pos = Math.max(pos, lineContentStart(state, pos))
  if (isInline) return { kind: 'inline', pos }
  if (isBlank) {
    // A blank line inside code, HTML or a comment is part of that block: the drop goes beside it.
    const code = enclosingCode(state, line.from)
    if (code && code.parent?.name === 'Document') return blockPlace(state, code, line.from)
    if (!code) return { kind: 'line', pos: line.from }
  }
  const block = topLevelBlockAt(state, pos)
  return block ? blockPlace(state, block, pos) : { kind: 'inline', pos }
}

/** The drop place at a point of the window, or null outside the text. */
export function dropPlaceAtPoint(view: EditorView, x: number, y: number): DropPlace | null {
  const box = view.contentDOM.getBoundingClientRect()
  if (x < box.left || x > box.right || y < box.top || y > box.bottom) return null
  const pos = view.posAtCoords({ x, y })
  if (pos === null) return null
  if (!view.state.facet(markdownViewFacet)) {
    const border = lineBorderPlace(view, pos, y)
    if (border) return border
  }
  return dropPlaceAt(view, pos)
}

/** In the text view, a point in the space drawn above or below a line's block: before or after that block. */
function lineBorderPlace(view: EditorView, pos: number, y: number): DropPlace | null {
  const line = view.state.doc.lineAt(pos)
  const element = lineElementOf(view, line.from)
  if (!element) return null
  const rect = element.getBoundingClientRect()
  const style = getComputedStyle(element)
  const top = parseFloat(style.borderTopWidth) || 0
  const bottom = parseFloat(style.borderBottomWidth) || 0
  const block = topLevelBlockAt(view.state, line.from)
  if (!block) return null
  if (top > 0 && y < rect.top + top && view.state.doc.lineAt(block.from).number === line.number) return { kind: 'before', pos: blockStart(view.state, block) }
  if (bottom > 0 && y > rect.bottom - bottom && view.state.doc.lineAt(block.to).number === line.number) return { kind: 'after', pos: line.to }
  return null
}

/** The line element of the text at `pos`, or null outside the drawn part. */
function lineElementOf(view: EditorView, pos: number): HTMLElement | null {
  if (pos < view.viewport.from || pos > view.viewport.to) return null
  const { node } = view.domAtPos(pos)
  const element = node instanceof HTMLElement ? node : node.parentElement
  return element?.closest('.cm-line') ?? null
}

/** The change that puts inline or block text at a place, with the position after what it inserts. */
export function insertAtPlace(
  state: EditorState,
  place: DropPlace,
  inlineText: string,
  blockText: string,
  range: { from: number; to: number } = { from: place.pos, to: place.pos },
): { from: number; to: number; insert: string; end: number } {
  const doc = state.doc
  const pos = Math.min(Math.max(0, place.pos), doc.length)
  switch (place.kind) {
    case 'inline': {
      const from = Math.min(Math.max(0, range.from), doc.length)
      const to = Math.min(Math.max(from, range.to), doc.length)
      return { from, to, insert: inlineText, end: from + inlineText.length }
    }
    case 'line': {
      const line = doc.lineAt(pos)
      const above = line.number > 1 ? doc.line(line.number - 1).text : null
      const below = line.number < doc.lines ? doc.line(line.number + 1).text : null
      const lead = above !== null && above.trim() !== '' ? '\n' : ''
      const tail = below !== null && below.trim() !== '' ? '\n' : ''
      return { from: line.from, to: line.to, insert: lead + blockText + tail, end: line.from + lead.length + blockText.length }
    }
    case 'before':
      return { from: pos, to: pos, insert: `${blockText}\n\n`, end: pos + blockText.length }
    case 'after':
      return { from: pos, to: pos, insert: `\n\n${blockText}`, end: pos + 2 + blockText.length }
  }
}

/**
 * Inserts picture links for paths at a place, a text position or the selection, as one step with the user event
 * "input.image"; the caret goes after them.
 */
export function insertPictureLinks(view: EditorView, paths: readonly string[], place?: unknown): void {
  if (paths.length === 0) return
  const link = (path: string) => `![](${encodeImagePath(path)})`
  const inline = paths.map(link).join(' ')
  const block = paths.map(link).join('\n\n')
  const main = view.state.selection.main
  const given = typeof place === 'number' ? dropPlaceAt(view, Math.max(0, Math.min(view.state.doc.length, place))) : place
  const at = isDropPlace(given) ? given : dropPlaceAt(view, main.head)
  const change = insertAtPlace(view.state, at, inline, block, isDropPlace(given) ? undefined : { from: main.from, to: main.to })
  view.dispatch({ changes: change, selection: EditorSelection.cursor(change.end), userEvent: 'input.image', scrollIntoView: true })
}

/** Whether a value from outside is a drop place. */
export function isDropPlace(value: unknown): value is DropPlace {
  if (!value || typeof value !== 'object') return false
  const { kind, pos } = value as Record<string, unknown>
  return (kind === 'inline' || kind === 'line' || kind === 'before' || kind === 'after') && typeof pos === 'number' && Number.isInteger(pos) && pos >= 0
}

interface CaretBox {
  left: number
  top: number
  width: number
  height: number
  isBlock: boolean
}

/** Draws the drop caret inside the scroller, measured after each change of the place or the geometry. */
const dropCaretPlugin = ViewPlugin.fromClass(
  class {
    readonly element: HTMLElement

    constructor(readonly view: EditorView) {
      this.element = view.dom.ownerDocument.createElement('div')
      this.element.className = 'cm-drop-caret'
      this.element.style.display = 'none'
      view.scrollDOM.appendChild(this.element)
    }

    update(update: ViewUpdate): void {
      const place = dropCaretOf(update.state)
      const isChanged = !samePlace(place, dropCaretOf(update.startState))
      if (isChanged || (place && update.geometryChanged)) this.measure()
    }

    measure(): void {
      this.view.requestMeasure({ key: this, read: () => this.read(), write: (box) => this.write(box) })
    }

    read(): CaretBox | null {
      const view = this.view
      const place = dropCaretOf(view.state)
      if (!place || place.pos > view.state.doc.length) return null
      const scroller = view.scrollDOM.getBoundingClientRect()
      const scale = view.scaleY || 1
      const toContent = (x: number, y: number) => ({
        x: (x - scroller.left) / (view.scaleX || 1) + view.scrollDOM.scrollLeft,
        y: (y - scroller.top) / scale + view.scrollDOM.scrollTop,
      })
      if (place.kind === 'inline' || place.kind === 'line') {
        const boxes = [view.coordsAtPos(place.pos, -1), view.coordsAtPos(place.pos, 1)].filter((box) => box && box.bottom > box.top)
        boxes.sort((a, b) => a!.bottom - a!.top - (b!.bottom - b!.top))
        const box = boxes[0]
        if (!box) return null
        const at = toContent(box.left, box.top)
        return { left: at.x - 1, top: at.y, width: 2, height: Math.max(8, (box.bottom - box.top) / scale), isBlock: false }
      }
      const element = lineElementOf(view, place.pos)
      if (!element) return null
      const rect = element.getBoundingClientRect()
      const style = getComputedStyle(element)
      const padLeft = parseFloat(style.paddingLeft) || 0
      const padRight = parseFloat(style.paddingRight) || 0
      const at = toContent(rect.left, place.kind === 'before' ? rect.top : rect.bottom)
      return { left: at.x + padLeft, top: at.y - 1, width: Math.max(0, rect.width / (view.scaleX || 1) - padLeft - padRight), height: 2, isBlock: true }
    }

    write(box: CaretBox | null): void {
      const style = this.element.style
      if (!box) {
        style.display = 'none'
        return
      }
      style.display = ''
      style.left = `${box.left}px`
      style.top = `${box.top}px`
      style.width = `${box.width}px`
      style.height = `${box.height}px`
      this.element.classList.toggle('cm-drop-caret-block', box.isBlock)
    }

    destroy(): void {
      this.element.remove()
    }
  },
)

const dropCaretTheme = EditorView.baseTheme({
  '.cm-drop-caret': { position: 'absolute', zIndex: '10', pointerEvents: 'none', background: 'var(--color--text--primary, currentColor)' },
})

/** Whether a drag carries files from another program (their paths reach the page through the host). */
export function isFileDrag(event: DragEvent): boolean {
  const types = [...(event.dataTransfer?.types ?? [])]
  if (types.includes('Files')) return true
  if (!types.includes('text/uri-list')) return false
  // WebKitGTK keeps the addresses of files dragged in unreadable to the page: an empty list is files too.
  const uris = event.dataTransfer?.getData('text/uri-list') ?? ''
  return uris.trim() === '' || /^file:/im.test(uris)
}

/**
 * Files dragged in from another program are the host's to report: the web view's own drop would
 * type their addresses into the text besides.
 */
const fileDropGuard = EditorView.domEventHandlers({
  dragover(event) {
    if (!isFileDrag(event)) return false
    event.preventDefault()
    return true
  },
  drop(event) {
    if (!isFileDrag(event)) return false
    event.preventDefault()
    return true
  },
})

/** The drop caret: its state and its drawing, in both views. */
export function dropCaret(): Extension {
  return [dropCaretField, dropCaretPlugin, dropCaretTheme, fileDropGuard]
}
