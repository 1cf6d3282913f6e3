/**
 * Picture references in the text: what an `Image` node points at, and whether it stands alone
 * on its line (a block picture), runs inside text (an inline picture) or fills a table cell.
 */
import type { EditorState } from '@codemirror/state'
import type { SyntaxNode } from '@lezer/common'

/** Where a picture points and the texts written with it. */
export interface PictureReference {
  path: string
  alt: string
  title: string
}

const asciiPunctuationEscape = /\\([!-/:-@[-`{-~])/g

function unescapeMarkdown(text: string): string {
  return text.replace(asciiPunctuationEscape, '$1')
}

function decodePath(text: string): string {
  try {
    return decodeURIComponent(text)
  } catch {
    return text
  }
}

/**
 * The reference of an `Image` node, or null when it has no address: the address without one
 * leading "<" and one trailing ">", its backslash escapes removed and percent-decoding undone,
 * as the blocks model reads it, so the editor and the writers name the same file; the
 * alternative text and the title (without its quotes) with backslash escapes removed.
 */
export function pictureReference(state: EditorState, image: SyntaxNode): PictureReference | null {
  if (image.name !== 'Image') return null
  const url = image.getChild('URL')
  if (!url) return null
  const doc = state.doc
  let address = doc.sliceString(url.from, url.to)
  if (address.startsWith('<')) address = address.slice(1)
  if (address.endsWith('>')) address = address.slice(0, -1)
  const marks = image.getChildren('LinkMark')
  const alt = marks.length >= 2 ? doc.sliceString(marks[0].to, marks[1].from) : ''
  const titleNode = image.getChild('LinkTitle')
  const title = titleNode && titleNode.to - titleNode.from >= 2 ? doc.sliceString(titleNode.from + 1, titleNode.to - 1) : ''
  return { path: decodePath(unescapeMarkdown(address)), alt: unescapeMarkdown(alt), title: unescapeMarkdown(title) }
}

function isInsideListItem(node: SyntaxNode): boolean {
  for (let parent = node.parent; parent; parent = parent.parent) if (parent.name === 'ListItem') return true
  return false
}

/**
 * The reference of a picture that stands alone on its line: not inside a link, a table cell or
 * a list item, on one line, with only quote marks and blanks before it and blanks after it.
 */
export function blockPicture(state: EditorState, image: SyntaxNode): PictureReference | null {
  const parent = image.parent
  if (!parent || parent.name === 'Link' || parent.name === 'TableCell' || isInsideListItem(image)) return null
  const line = state.doc.lineAt(image.from)
  if (image.to > line.to) return null
  if (!/^[ \t>]*$/.test(state.doc.sliceString(line.from, image.from))) return null
  if (!/^[ \t]*$/.test(state.doc.sliceString(image.to, line.to))) return null
  return pictureReference(state, image)
}

/** The reference of a picture that is not a block picture. */
export function inlinePicture(state: EditorState, image: SyntaxNode): PictureReference | null {
  return blockPicture(state, image) ? null : pictureReference(state, image)
}

/** The picture, or a link whose whole text is the picture, is the only content of a table cell. */
export function isCellPicture(_state: EditorState, image: SyntaxNode): boolean {
  if (image.name !== 'Image') return false
  let node = image
  const parent = image.parent
  if (parent?.name === 'Link') {
    const marks = parent.getChildren('LinkMark')
    if (marks.length < 2 || marks[0].to !== image.from || marks[1].from !== image.to) return false
    node = parent
  }
  const cell = node.parent
  return !!cell && cell.name === 'TableCell' && cell.from === node.from && cell.to === node.to
}

/** An alternative text escaped for writing back inside "![…]". */
export function escapeAlt(text: string): string {
  return text.replace(/[\\[\]]/g, '\\$&')
}

/** A title escaped for writing back inside double quotes. */
export function escapeTitle(text: string): string {
  return text.replace(/[\\"]/g, '\\$&')
}
