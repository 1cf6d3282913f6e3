/**
 * The editor's operations on settings comments: finding and rewriting the document settings
 * comment, keeping edits out of the protected header (front matter and the settings comment),
 * telling free comments from settings comments, and reading and changing the block settings
 * comment of the block at the caret.
 */
import { syntaxTree } from '@codemirror/language'
import {
  ChangeSet,
  Compartment,
  EditorSelection,
  EditorState,
  Facet,
  Transaction,
  type ChangeSpec,
  type Line,
  type SelectionRange,
  type Text,
  type TransactionSpec,
} from '@codemirror/state'
import type { SyntaxNode, Tree } from '@lezer/common'
import { clonePlain, deletePath, groupOf, setPath, type SettingValue, type SettingsRecord } from '../../../config/document/schema'
import { frontMatterClosingLine } from './dialect-frontmatter'
import { isEmptyHeading } from './dialect'
import {
  findSettingsComment,
  parseBlockSettingsComment,
  settingsCommentStart,
  writeBlockSettingsComment,
  type TextLines,
} from './settings'

/** True in the Markdown view (raw Markdown with its marks shown). */
export const markdownViewFacet = Facet.define<boolean, boolean>({ combine: (values) => values.some(Boolean) })

/** True while the Markdown view shows comments; kept in `commentsCompartment`. */
export const commentsShownFacet = Facet.define<boolean, boolean>({ combine: (values) => values.some(Boolean) })

/** The compartment that holds `commentsShownFacet`, reconfigured when the setting changes. */
export const commentsCompartment = new Compartment()

/** How many lines of the document the editor searches for the document settings comment. */
export const editorCommentLines = 200

function linesOfDoc(doc: Text, limit = Infinity): TextLines {
  return { count: Math.min(doc.lines, limit), line: (index) => doc.line(index + 1).text }
}

/** The document settings comment in the editor: first line start, last line end, line numbers, text. */
export interface SettingsCommentRange {
  from: number
  to: number
  number: number
  last: number
  text: string
}

/** The document settings comment within the first 200 lines (or `searchLines`), or null. */
export function locateSettingsComment(doc: Text, searchLines = editorCommentLines): SettingsCommentRange | null {
  const place = findSettingsComment(linesOfDoc(doc, searchLines))
  if (!place) return null
  return {
    from: doc.line(place.first + 1).from,
    to: doc.line(place.last + 1).to,
    number: place.first + 1,
    last: place.last + 1,
    text: place.text,
  }
}

/**
 * The change that writes `text` as the document settings comment, or removes the comment for
 * null; null when nothing changes. A new comment goes where the comment must start, with a
 * blank line after it; a removed one takes one blank line after it along.
 */
export function settingsCommentChange(doc: Text, text: string | null): ChangeSpec | null {
  // The whole text is searched, so that a comment below very long front matter (beyond the
  // lines the editor reads) is replaced rather than written a second time.
  const found = locateSettingsComment(doc, Infinity)
  if (found) {
    const after = found.last < doc.lines ? doc.line(found.last + 1) : null
    if (text !== null) {
      const insert = after && after.text.trim() !== '' ? text + '\n' : text
      return insert === found.text ? null : { from: found.from, to: found.to, insert }
    }
    if (!after) return { from: Math.max(0, found.from - 1), to: found.to }
    if (after.text.trim() !== '') return { from: found.from, to: found.to + 1 }
    return { from: found.from, to: after.number < doc.lines ? after.to + 1 : after.to }
  }
  if (text === null) return null
  const start = settingsCommentStart(linesOfDoc(doc))
  if (start >= doc.lines) {
    const last = doc.line(doc.lines)
    return { from: doc.length, insert: (last.length ? '\n' : '') + text }
  }
  const line = doc.line(start + 1)
  return { from: line.from, insert: text + (line.text.trim() === '' ? '\n' : '\n\n') }
}

/** The end of the closed front matter's closing line, or null when the text has none. */
function frontMatterEnd(doc: Text): number | null {
  const closing = frontMatterClosingLine(doc.lines, (index) => doc.line(index + 1).text)
  return closing === null || closing < 0 ? null : doc.line(closing + 1).to
}

/** A range of whole lines protected from ordinary edits. */
export interface HeaderRange {
  from: number
  to: number
}

function headerOf(doc: Text, isMarkdownView: boolean): HeaderRange | null {
  const comment = locateSettingsComment(doc)
  const frontMatter = isMarkdownView ? null : frontMatterEnd(doc)
  if (comment) return { from: frontMatter !== null ? 0 : comment.from, to: comment.to }
  return frontMatter !== null ? { from: 0, to: frontMatter } : null
}

/**
 * The protected header: the settings comment's range, reaching back to the document start
 * when the text begins with front matter; without a comment, the front matter alone. In the
 * Markdown view only the settings comment is protected.
 */
export function headerRange(state: EditorState): HeaderRange | null {
  return headerOf(state.doc, state.facet(markdownViewFacet))
}

/** The first place after the header where a selection may start. */
function bodyPlace(doc: Text, header: HeaderRange, isMarkdownView: boolean): number {
  const last = doc.lineAt(header.to).number
  if (last === doc.lines) return doc.length
  let target = last + 1
  while (target < doc.lines && doc.line(target).text.trim() === '') target++
  const blanks = target - last - 1
  if (isMarkdownView) target = Math.min(target, last + 2)
  else if (blanks >= 3) target = last + 2
  return doc.line(target).from
}

function isGuarded(state: EditorState): boolean {
  return !(state.facet(markdownViewFacet) && state.facet(commentsShownFacet))
}

/**
 * Rewrites changes so that none lands inside the header: a change before the header, a
 * deletion up to its start and a change after its line break pass; of a change that touches
 * the header, the part before it still deletes up to its start and the rest, with its inserted
 * text, lands right after the header's line break (on a new line when the header ends the
 * document). A deletion may not join the header's first line to the line above it.
 */
export function moveEditsBelowHeader(doc: Text, changes: ChangeSet, header: HeaderRange): ChangeSet {
  const specs: ChangeSpec[] = []
  const afterBreak = header.to < doc.length ? header.to + 1 : null
  // Keeps the line break right before the header, so the header still starts a line.
  const clipBefore = (from: number) =>
    header.from > 0 && from > 0 && from < header.from && doc.sliceString(from - 1, from) !== '\n' ? header.from - 1 : header.from
  changes.iterChanges((fromA, toA, _fromB, _toB, inserted) => {
    const text = inserted.toString()
    if (toA < header.from || (fromA < toA && toA === header.from)) {
      const to = toA === header.from ? clipBefore(fromA) : toA
      if (to > fromA || text) specs.push({ from: fromA, to: Math.max(fromA, to), insert: text })
      return
    }
    if (afterBreak !== null && fromA >= afterBreak) {
      specs.push({ from: fromA, to: toA, insert: text })
      return
    }
    if (fromA < header.from) {
      const to = clipBefore(fromA)
      if (to > fromA) specs.push({ from: fromA, to })
    }
    if (afterBreak !== null) {
      const to = Math.max(afterBreak, toA)
      if (to > afterBreak || text) specs.push({ from: afterBreak, to, insert: text })
    } else if (text) specs.push({ from: doc.length, insert: '\n' + text })
  })
  return ChangeSet.of(specs, doc.length)
}

function touchesHeader(doc: Text, changes: ChangeSet, header: HeaderRange): boolean {
  const afterBreak = header.to < doc.length ? header.to + 1 : Infinity
  let touches = false
  changes.iterChangedRanges((fromA, toA) => {
    if (toA < header.from || (fromA < toA && toA === header.from) || fromA >= afterBreak) return
    touches = true
  })
  // A deletion that would join the header to the line above counts as touching too.
  if (!touches && header.from > 0)
    changes.iterChangedRanges((fromA, toA) => {
      if (fromA < toA && toA === header.from && fromA > 0 && doc.sliceString(fromA - 1, fromA) !== '\n') touches = true
    })
  return touches
}

function raiseSelection(selection: EditorSelection, header: HeaderRange, place: number): EditorSelection | null {
  const raise = (pos: number) => (pos >= header.from && pos < place ? place : pos)
  let changed = false
  const ranges = selection.ranges.map((range: SelectionRange) => {
    const anchor = raise(range.anchor)
    const head = raise(range.head)
    if (anchor === range.anchor && head === range.head) return range
    changed = true
    return EditorSelection.range(anchor, head)
  })
  return changed ? EditorSelection.create(ranges, selection.mainIndex) : null
}

const keptEvents = ['format.document', 'undo', 'redo']

/**
 * The transaction filter that protects the header in the text view and in the Markdown view
 * while comments are hidden: ordinary edits that touch it are moved below it, and no
 * selection may start inside it. Changes of the document settings themselves, undo and redo
 * keep their changes; so do changes that no user made (a reload of the file from disk must
 * stay equal to the file).
 */
export const headerGuard = EditorState.transactionFilter.of((tr) => {
  const start = tr.startState
  if (!isGuarded(start)) return tr
  const isMarkdownView = start.facet(markdownViewFacet)
  const userEvent = tr.annotation(Transaction.userEvent)
  const keeps = tr.changes.empty || userEvent === undefined || keptEvents.some((event) => tr.isUserEvent(event))
  const header = keeps ? null : headerOf(start.doc, isMarkdownView)
  if (header && touchesHeader(start.doc, tr.changes, header)) {
    const changes = moveEditsBelowHeader(start.doc, tr.changes, header)
    let selection: EditorSelection
    if (tr.selection && tr.selection.ranges.every((range) => range.empty)) {
      let end = -1
      changes.iterChangedRanges((_fromA, _toA, _fromB, toB) => (end = toB))
      selection = end < 0 ? start.selection.map(changes) : EditorSelection.single(end)
    } else selection = start.selection.map(changes)
    const doc = changes.apply(start.doc)
    const newHeader = headerOf(doc, isMarkdownView)
    if (newHeader) selection = raiseSelection(selection, newHeader, bodyPlace(doc, newHeader, isMarkdownView)) ?? selection
    const spec: TransactionSpec = {
      changes,
      selection,
      effects: tr.effects,
      scrollIntoView: tr.scrollIntoView,
      annotations: [
        ...(userEvent !== undefined ? [Transaction.userEvent.of(userEvent)] : []),
        ...(tr.annotation(Transaction.addToHistory) !== undefined ? [Transaction.addToHistory.of(tr.annotation(Transaction.addToHistory)!)] : []),
      ],
    }
    return spec
  }
  if (tr.changes.empty && !tr.selection) return tr
  const newHeader = headerOf(tr.newDoc, isMarkdownView)
  if (!newHeader) return tr
  const raised = raiseSelection(tr.newSelection, newHeader, bodyPlace(tr.newDoc, newHeader, isMarkdownView))
  return raised ? [tr, { selection: raised, sequential: true }] : tr
})

// ---- Block settings comments ----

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
      return node.getChild('ListItem')?.getChild('Task') ? 'list.task' : 'list.bullet'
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

/** A block's look for its lines. */
export interface BlockLook {
  class: string
  style: string
}

/** Maps a block key and its own settings to the look of its lines. */
export type BlockLookFunction = (key: string, settings: SettingsRecord) => BlockLook | null

/** The block look function of the editor state (the last one given wins). */
export const blockLookFacet = Facet.define<BlockLookFunction, BlockLookFunction>({
  combine: (values) => values[values.length - 1] ?? (() => null),
})

/** The compartment through which the editor replaces the block look function. */
export const blockLookCompartment = new Compartment()

/** The look of a block with own settings; null when only numbered parts (column and row looks) are set. */
export function blockLook(state: EditorState, key: string, settings: SettingsRecord): BlockLook | null {
  const group = groupOf(key)
  const numbered = new Set(Object.entries(group?.parts ?? {}).filter(([, part]) => part.isNumbered).map(([name]) => name))
  if (!Object.keys(settings).some((name) => !numbered.has(name))) return null
  return state.facet(blockLookFacet)(key, settings)
}

/**
 * A comment block that the views treat as a free comment: never the document settings
 * comment and never in the Markdown view with comments shown; in the Markdown view with
 * comments hidden every other one; in the text view one that is not the settings comment of
 * the block after it.
 */
export function isLooseComment(state: EditorState, node: SyntaxNode): boolean {
  if (node.name !== 'CommentBlock') return false
  const isMarkdownView = state.facet(markdownViewFacet)
  if (isMarkdownView && state.facet(commentsShownFacet)) return false
  const comment = locateSettingsComment(state.doc)
  if (comment && node.from >= comment.from && node.from <= comment.to) return false
  if (isMarkdownView) return true
  return !isBlockSettingsLine(state, state.doc.lineAt(node.from))
}

/** True when the innermost comment block at the range's start is loose. */
export function inLooseComment(state: EditorState, range: { from: number }): boolean {
  const tree = syntaxTree(state)
  for (const side of [1, -1] as const)
    for (let node: SyntaxNode | null = tree.resolve(range.from, side); node; node = node.parent)
      if (node.name === 'CommentBlock') return isLooseComment(state, node)
  return false
}
