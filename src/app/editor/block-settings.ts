/** Reading and changing the block settings comment of the block at the caret. */
import { syntaxTree } from '@codemirror/language'
import { EditorState, type ChangeSpec, type Line, type Text, type TransactionSpec } from '@codemirror/state'
import type { SyntaxNode, Tree } from '@lezer/common'
import { clonePlain, deletePath, setPath, type SettingValue, type SettingsRecord } from '@/config/document/schema'
import { isEmptyHeading } from '@/app/functions/markdown/dialect'
import { parseBlockSettingsComment, writeBlockSettingsComment } from '@/app/functions/markdown/settings'

/** What `blockAt` answers: a block that can own a settings comment. */
export interface BlockRecord {
  key: string
  /** The start of the block's first line. */
  from: number
  /** The block's settings comment line, or null. */
  line: Line | null
  /** Its parsed settings, {} when none. */
  settings: SettingsRecord
  /** The text before the block on its first line: blanks, or for a quoted picture the quote marks. */
  prefix: string
}

function isPictureParagraph(doc: Text, node: SyntaxNode): boolean {
  if (node.name !== 'Paragraph') return false
  const image = node.firstChild
  return !!image && image.name === 'Image' && image.from === node.from && !image.nextSibling && doc.sliceString(image.to, node.to).trim() === ''
}

function isInsideListItem(node: SyntaxNode): boolean {
  for (let parent = node.parent; parent; parent = parent.parent) if (parent.name === 'ListItem') return true
  return false
}

function isQuotedPicture(doc: Text, node: SyntaxNode): boolean {
  return node.parent?.name === 'Blockquote' && isPictureParagraph(doc, node) && !isInsideListItem(node)
}

/** A list's first item, found without listing all its items (`getChild` does, for a long list on every key). */
function firstItemOf(list: SyntaxNode): SyntaxNode | null {
  let item = list.firstChild
  while (item && item.name !== 'ListItem') item = item.nextSibling
  return item
}

/** The block key of a syntax node (the style group its own settings belong to), or null. */
export function blockKeyOf(node: SyntaxNode, doc: Text): string | null {
  const name = node.name
  if (name === 'Paragraph') return isPictureParagraph(doc, node) ? 'image' : 'text'
  const atx = /^ATXHeading([1-6])$/.exec(name)
  if (atx) return isEmptyHeading(doc, node) ? 'text' : `heading.${atx[1]}`
  const setext = /^SetextHeading([12])$/.exec(name)
  if (setext) return `heading.${setext[1]}`
  switch (name) {
    case 'FencedCode':
    case 'CodeBlock':
      return 'code.block'
    case 'Blockquote':
      return 'quote'
    case 'Table':
      return 'table'
    case 'OrderedList':
      return 'list.number'
    case 'BulletList':
      return firstItemOf(node)?.getChild('Task') ? 'list.task' : 'list.bullet'
  }
  return null
}

/** True for a node that can own a block settings comment. */
function isOwner(doc: Text, node: SyntaxNode): boolean {
  if (node.name === 'Table' || isQuotedPicture(doc, node)) return true
  return node.parent?.name === 'Document' && blockKeyOf(node, doc) !== null
}

/** The comment block alone on `line` that belongs to the same container as `owner`. */
function commentBlockOn(tree: Tree, line: Line, owner: SyntaxNode): SyntaxNode | null {
  const offset = line.text.indexOf('<!--')
  if (offset < 0) return null
  for (let node: SyntaxNode | null = tree.resolve(line.from + offset, 1); node; node = node.parent) {
    if (node.name !== 'CommentBlock') continue
    const sameContainer = node.parent?.from === owner.parent?.from && node.parent?.name === owner.parent?.name
    return node.from >= line.from && node.to <= line.to && sameContainer ? node : null
  }
  return null
}

/**
 * The own settings of a block that can own a settings comment: its comment line (the line
 * directly above its first line, holding a comment block of the same container) and the
 * settings read from it for the block's key. Null for a node that cannot own one.
 */
export function ownSettingsOf(state: EditorState, node: SyntaxNode): { line: Line | null; settings: SettingsRecord } | null {
  const doc = state.doc
  if (!isOwner(doc, node)) return null
  const key = blockKeyOf(node, doc)!
  const first = doc.lineAt(node.from)
  if (first.number === 1) return { line: null, settings: {} }
  const above = doc.line(first.number - 1)
  if (!commentBlockOn(syntaxTree(state), above, node)) return { line: null, settings: {} }
  const settings = parseBlockSettingsComment(above.text, key)
  return settings ? { line: above, settings } : { line: null, settings: {} }
}

/** The owners that start on a line, innermost first. */
function ownersStartingOn(state: EditorState, line: Line): SyntaxNode[] {
  // Look from the line's content, past its quote marks, so that a quoted picture is met too.
  const content = line.text.search(/[^\s>]/)
  const offset = content < 0 ? line.text.search(/\S/) : content
  if (offset < 0) return []
  const owners: SyntaxNode[] = []
  for (let node: SyntaxNode | null = syntaxTree(state).resolve(line.from + offset, 1); node; node = node.parent) {
    if (node.from < line.from) {
      if (node.name === 'Document') break
      continue
    }
    if (isOwner(state.doc, node)) owners.push(node)
  }
  return owners
}

/** The owner on the next line whose settings comment is this line, or null. */
function ownerBelow(state: EditorState, line: Line): SyntaxNode | null {
  if (line.number >= state.doc.lines) return null
  for (const owner of ownersStartingOn(state, state.doc.line(line.number + 1)))
    if (ownSettingsOf(state, owner)?.line?.number === line.number) return owner
  return null
}

/** True when the line is the settings comment of the block (or quoted picture, or table) that starts on the next line. */
export function isBlockSettingsLine(state: EditorState, line: Line | number): boolean {
  const at = typeof line === 'number' ? state.doc.line(line) : line
  return ownerBelow(state, at) !== null
}

function topLevelAt(state: EditorState, pos: number): SyntaxNode | null {
  const tree = syntaxTree(state)
  let node: SyntaxNode | null = tree.resolve(pos, 1)
  if (node.name === 'Document') node = tree.resolve(pos, -1)
  while (node && node.parent && node.parent.name !== 'Document') node = node.parent
  return node && node.name !== 'Document' ? node : null
}

function quotedPictureOn(state: EditorState, quote: SyntaxNode, lineNumber: number): SyntaxNode | null {
  if (lineNumber > state.doc.lines) return null
  const line = state.doc.line(lineNumber)
  for (let child = quote.firstChild; child; child = child.nextSibling)
    if (child.from >= line.from && child.from <= line.to && isQuotedPicture(state.doc, child)) return child
  return null
}

/**
 * The block at `pos` that can own a settings comment, with its comment line, settings and
 * prefix: the top-level block there; inside a quote the quoted picture on this line or right
 * below a comment on this line; on a settings comment line, the block it belongs to. Null when
 * the block has no key.
 */
export function blockAt(state: EditorState, pos: number): BlockRecord | null {
  const doc = state.doc
  let block = topLevelAt(state, pos)
  if (!block) return null
  const line = doc.lineAt(pos)
  if (block.name === 'Blockquote') {
    const below = quotedPictureOn(state, block, line.number + 1)
    const picture =
      quotedPictureOn(state, block, line.number) ?? (below && ownSettingsOf(state, below)?.line?.number === line.number ? below : null)
    if (picture) block = picture
  }
  if (block.name === 'CommentBlock') {
    const commentLine = doc.lineAt(block.from)
    const owner = ownerBelow(state, commentLine)
    if (owner && (owner.parent?.name === 'Document' || isQuotedPicture(doc, owner))) block = owner
  }
  const key = blockKeyOf(block, doc)
  if (!key || !isOwner(doc, block)) return null
  const own = ownSettingsOf(state, block)
  const first = doc.lineAt(block.from)
  return { key, from: first.from, line: own?.line ?? null, settings: own?.settings ?? {}, prefix: doc.sliceString(first.from, block.from) }
}

/**
 * The change that gives a block new settings: its comment line replaced, removed when nothing
 * is left to write, or inserted above the block; null when nothing changes.
 */
export function blockSettingsChange(state: EditorState, block: BlockRecord, settings: SettingsRecord): ChangeSpec | null {
  const text = writeBlockSettingsComment(settings, block.key, block.prefix)
  if (block.line) {
    if (text === block.line.text) return null
    if (text !== null) return { from: block.line.from, to: block.line.to, insert: text }
    return { from: block.line.from, to: Math.min(block.line.to + 1, state.doc.length) }
  }
  return text !== null ? { from: block.from, insert: text + '\n' } : null
}

/** The part of an editor view these commands need. */
export interface SettingsView {
  readonly state: EditorState
  dispatch(spec: TransactionSpec): void
}

function dispatchBlockSettings(view: SettingsView, block: BlockRecord, settings: SettingsRecord, userEvent: string): void {
  const change = blockSettingsChange(view.state, block, settings)
  if (!change) return
  const changes = view.state.changes(change)
  view.dispatch({ changes, selection: view.state.selection.map(changes, 1), userEvent })
}

/**
 * Sets (or, with null, deletes) one dotted key in the settings of the block at the main caret
 * and writes its comment; values the schema refuses are simply not written.
 */
export function setBlockSetting(view: SettingsView, key: string, value: SettingValue | null, userEvent = 'format.block'): void {
  const block = blockAt(view.state, view.state.selection.main.head)
  if (!block) return
  const settings = clonePlain(block.settings)
  if (value === null) deletePath(settings, key)
  else setPath(settings, key, value)
  dispatchBlockSettings(view, block, settings, userEvent)
}

/** Replaces the settings of the block at the caret, keeping its column and row looks. */
export function replaceBlockSettings(view: SettingsView, settings: SettingsRecord): void {
  const block = blockAt(view.state, view.state.selection.main.head)
  if (!block) return
  const next = clonePlain(settings)
  for (const part of ['column', 'row']) {
    delete next[part]
    if (block.settings[part] !== undefined) next[part] = clonePlain(block.settings[part])
  }
  dispatchBlockSettings(view, block, next, 'format.block')
}
