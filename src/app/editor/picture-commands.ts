/**
 * Editing picture links: finding the picture at a position, writing a link's text, inserting
 * pictures at a place, pointing a picture elsewhere, relinking many at once and deleting one.
 */
import { EditorSelection, Transaction, type EditorState } from '@codemirror/state'
import { syntaxTree, ensureSyntaxTree } from '@codemirror/language'
import type { EditorView } from '@codemirror/view'
import type { SyntaxNode } from '@lezer/common'
import { blockPicture, escapeAlt, escapeTitle, pictureReference } from '@/app/functions/markdown/pictures'

/** A picture of the text: its decoded path, texts, range and whether it runs inline. */
export interface PictureInfo {
  path: string
  alt: string
  title: string
  from: number
  to: number
  node: SyntaxNode
  isInline: boolean
}

function infoOf(state: EditorState, node: SyntaxNode): PictureInfo | null {
  const reference = pictureReference(state, node)
  if (!reference) return null
  return { ...reference, from: node.from, to: node.to, node, isInline: blockPicture(state, node) === null }
}

/** The innermost picture around a position, block or inline, or null. */
export function imageAt(state: EditorState, pos: number): PictureInfo | null {
  let found: SyntaxNode | null = null
  syntaxTree(state).iterate({
    from: pos,
    to: pos,
    enter: (node) => {
      if (node.name === 'Image' && node.from <= pos && node.to >= pos) found = node.node
    },
  })
  return found ? infoOf(state, found) : null
}

/** The block picture on the line of a position, or null. */
export function imageAtLine(state: EditorState, pos: number): PictureInfo | null {
  const line = state.doc.lineAt(pos)
  let found: PictureInfo | null = null
  syntaxTree(state).iterate({
    from: line.from,
    to: line.to,
    enter: (node) => {
      if (found || node.name !== 'Image') return
      const info = infoOf(state, node.node)
      if (info && !info.isInline) found = info
    },
  })
  return found
}

/** A path as a picture link writes it: with white space, parentheses or angle brackets URI-encoded. */
export function encodeImagePath(path: string): string {
  if (!/[\s()<>]/.test(path)) return path
  return encodeURI(path).replace(/\(/g, '%28').replace(/\)/g, '%29')
}

/** The text of a link to a picture, its URL as written unless a new path is given. */
export function imageLinkText(state: EditorState, picture: PictureInfo, change: { alt?: string; title?: string; path?: string }): string {
  const url = picture.node.getChild('URL')
  const written = url ? state.sliceDoc(url.from, url.to) : encodeImagePath(picture.path)
  const path = change.path !== undefined ? encodeImagePath(change.path) : written
  const title = change.title ?? picture.title
  const alt = change.alt ?? picture.alt
  return `![${escapeAlt(alt)}](${path}${title ? ` "${escapeTitle(title)}"` : ''})`
}

/** Points the picture at a position to a new path. */
export function setImagePathAt(view: EditorView, pos: number, path: string): void {
  const picture = imageAt(view.state, pos) ?? imageAtLine(view.state, pos)
  if (!picture) return
  const url = picture.node.getChild('URL')
  const change = url
    ? { from: url.from, to: url.to, insert: encodeImagePath(path) }
    : { from: picture.from, to: picture.to, insert: imageLinkText(view.state, picture, { path }) }
  view.dispatch({ changes: change, userEvent: 'input.image' })
}

/** Sets the alternative text or title of the picture at the caret. */
export function setImageField(view: EditorView, field: 'alt' | 'title', text: string): void {
  const head = view.state.selection.main.head
  const picture = imageAtLine(view.state, head) ?? imageAt(view.state, head) ?? imageAt(view.state, Math.max(0, head - 1))
  if (!picture || picture[field] === text) return
  view.dispatch({
    changes: { from: picture.from, to: picture.to, insert: imageLinkText(view.state, picture, { [field]: text }) },
    userEvent: 'format.image',
  })
}

/**
 * Gives every picture whose decoded path the map names its new path, out of the undo history;
 * answers how many links changed. The syntax tree is completed first (at most 5 s).
 */
export function relinkImageUrls(view: EditorView, moved: ReadonlyMap<string, string>): number {
  if (moved.size === 0) return 0
  const state = view.state
  const tree = ensureSyntaxTree(state, state.doc.length, 5000) ?? syntaxTree(state)
  const changes: { from: number; to: number; insert: string }[] = []
  tree.iterate({
    enter: (node) => {
      if (node.name !== 'Image') return
      const reference = pictureReference(state, node.node)
      const url = node.node.getChild('URL')
      const next = reference ? moved.get(reference.path) : undefined
      if (next === undefined || !url) return
      changes.push({ from: url.from, to: url.to, insert: encodeImagePath(next) })
    },
  })
  if (changes.length === 0) return 0
  view.dispatch({ changes, annotations: Transaction.addToHistory.of(false) })
  return changes.length
}

/**
 * The range of a picture, widened to the link around it when the picture is exactly that
 * link's text.
 */
export function imageRange(picture: PictureInfo): { from: number; to: number } {
  const parent = picture.node.parent
  if (parent?.name === 'Link') {
    const marks = parent.getChildren('LinkMark')
    if (marks.length >= 2 && marks[0].to === picture.from && marks[1].from === picture.to) return { from: parent.from, to: parent.to }
  }
  return { from: picture.from, to: picture.to }
}

/**
 * Deletes the picture at a position: an inline one with its link; a block one with its line and
 * its settings comment line, and the empty line after it (else the line break after it, or on
 * the last line the one before it).
 */
export function deleteImage(view: Pick<EditorView, 'state' | 'dispatch'>, pos: number): void {
  const state = view.state
  const doc = state.doc
  const block = imageAtLine(state, pos)
  const picture = block ?? imageAt(state, pos)
  if (!picture) return
  let from: number
  let to: number
  if (picture.isInline) {
    ;({ from, to } = imageRange(picture))
  } else {
    const line = doc.lineAt(picture.from)
    from = line.from
    to = line.to
    if (line.number > 1) {
      const above = doc.line(line.number - 1)
      if (/^[ \t>]*<!--.*-->[ \t]*$/.test(above.text)) from = above.from
    }
    const next = line.number < doc.lines ? doc.line(line.number + 1) : null
    if (next && /^[ \t>]*$/.test(next.text)) to = next.number < doc.lines ? next.to + 1 : next.to
    else if (next) to = line.to + 1
    else if (from > 0) from -= 1
  }
  view.dispatch({
    changes: { from, to },
    selection: { anchor: Math.min(from, doc.length - (to - from)) },
    scrollIntoView: true,
    userEvent: 'delete.image',
  })
}

/**
 * Enter at or before a block picture that has a settings comment: two line breaks go in before
 * the comment line, so the new paragraph never lands between the comment and its picture.
 */
export function enterBeforeImage(view: Pick<EditorView, 'state' | 'dispatch'>): boolean {
  const state = view.state
  const main = state.selection.main
  if (!main.empty || state.selection.ranges.length > 1) return false
  const line = state.doc.lineAt(main.head)
  const picture = imageAtLine(state, main.head)
  if (!picture || main.head > picture.from || line.number < 2) return false
  const above = state.doc.line(line.number - 1)
  if (!/^[ \t>]*<!--.*-->[ \t]*$/.test(above.text)) return false
  const from = above.from
  const before = line.number > 2 ? state.doc.line(line.number - 2).text.trim() : ''
  view.dispatch({
    changes: { from, insert: '\n\n' },
    // The first new line that can hold a paragraph: not one right below other text.
    selection: { anchor: before === '' ? from : from + 1 },
    scrollIntoView: true,
    userEvent: 'input',
  })
  return true
}
