/**
 * The Markdown dialect of Scrivelle documents: CommonMark with the GitHub extensions plus front
 * matter, a relaxed table grammar, coloured spans and underline. It comes in two
 * configurations: `markdownDialect()`, the editor's language, which also marks up subscript,
 * superscript and emoji, and `blocksParser`, which reads whole texts for the blocks model.
 */
import { commonmarkLanguage, markdown } from '@codemirror/lang-markdown'
import { ensureSyntaxTree, foldNodeProp, syntaxTree, syntaxTreeAvailable, type LanguageSupport } from '@codemirror/language'
import type { EditorState, Text } from '@codemirror/state'
import type { SyntaxNode, Tree } from '@lezer/common'
import {
  Emoji,
  Strikethrough,
  Subscript,
  Superscript,
  TaskList,
  parser as commonmarkParser,
  type MarkdownConfig,
  type MarkdownParser,
} from '@lezer/markdown'
import { AngleLinks } from './dialect-angle-links'
import { Autolink } from './dialect-autolink'
import { boundDelimiterPairing } from './dialect-delimiters'
import { Frontmatter } from './dialect-frontmatter'
import { UnclosedLinks } from './dialect-links'
import { NestingBound } from './dialect-nesting'
import { Span } from './dialect-span'
import { Tables } from './dialect-tables'
import { Underline } from './dialect-underline'
import { htmlTagLanguage } from './html-tags'
import { widenFragmentReuse } from './parse-reuse'

export { Frontmatter, frontMatterClosingLine, isFrontMatterClosing, isFrontMatterFirstEntry, isFrontMatterOpening } from './dialect-frontmatter'
export { Tables, delimiterRowPattern, hasUnescapedPipe, scanTableRow } from './dialect-tables'
export { Span, parseSpanSettings, spanPart, writeSpanSettings } from './dialect-span'
export { Underline, underlineTag } from './dialect-underline'
export { NestingBound, deepestContainers } from './dialect-nesting'
export { blockPicture, escapeAlt, escapeTitle, inlinePicture, isCellPicture, pictureReference, type PictureReference } from './pictures'
export { isDarkInkSvg } from './dark-ink'

/** The nodes of the dialect's own extensions. */
export const ownNodeNames = [
  'Frontmatter',
  'Table',
  'TableHeader',
  'TableRow',
  'TableDelimiter',
  'TableCell',
  'Span',
  'SpanMark',
  'SpanSettings',
  'Underline',
  'UnderlineMark',
] as const

/** The nodes of the base grammar that the editor, the blocks model and the writers use by name. */
export const baseNodeNames = [
  'Document', 'Paragraph',
  'ATXHeading1', 'ATXHeading2', 'ATXHeading3', 'ATXHeading4', 'ATXHeading5', 'ATXHeading6',
  'SetextHeading1', 'SetextHeading2', 'HeaderMark',
  'Blockquote', 'QuoteMark', 'BulletList', 'OrderedList', 'ListItem', 'ListMark', 'Task', 'TaskMarker',
  'FencedCode', 'CodeBlock', 'CodeMark', 'CodeInfo', 'CodeText', 'HorizontalRule',
  'HTMLBlock', 'CommentBlock', 'ProcessingInstructionBlock',
  'LinkReference', 'LinkLabel', 'URL', 'LinkTitle',
  'Emphasis', 'StrongEmphasis', 'EmphasisMark', 'Strikethrough', 'StrikethroughMark', 'InlineCode',
  'Link', 'Image', 'LinkMark', 'Autolink', 'Escape', 'Entity', 'HardBreak', 'HTMLTag', 'Comment',
] as const

/** Nodes that only the editor's configuration produces. */
export const editorOnlyNodeNames = ['Subscript', 'SubscriptMark', 'Superscript', 'SuperscriptMark', 'Emoji'] as const

/** Any node name of the dialect. */
export type DialectNodeName = (typeof ownNodeNames)[number] | (typeof baseNodeNames)[number] | (typeof editorOnlyNodeNames)[number]

// The GitHub extensions without their table parser. Removing that parser by name would leave
// its end-of-paragraph rule behind, which would cut a relaxed table short before any body row
// followed by a delimiter row; so the table extension is never added in the first place. The
// autolinks are the library's behind a quick test of where one can begin.
const githubWithoutTables: MarkdownConfig[] = [TaskList, Strikethrough, Autolink]
// The nesting bound, the links that end at their bracket and the addresses in angle brackets
// that never close keep a line of thousands of nested list marks, of "[a](" or of "<http://"
// from stalling the parser.
const ownExtensions: MarkdownConfig[] = [Frontmatter, Tables, Span, Underline, NestingBound, UnclosedLinks, AngleLinks]

// Both configurations re-parse after an edit by taking the unchanged blocks from the old tree,
// and pair emphasis marks in linear time.
widenFragmentReuse()
boundDelimiterPairing()

/** The parser of the blocks model: CommonMark, the GitHub extensions and the own extensions. */
export const blocksParser: MarkdownParser = commonmarkParser.configure([...githubWithoutTables, ...ownExtensions])

const tableFolding: MarkdownConfig = {
  props: [foldNodeProp.add({ Table: (tree, state) => ({ from: state.doc.lineAt(tree.from).to, to: tree.to }) })],
}

// Stands for the HTML language while it has not loaded: no parser, so HTML is not nested.
const htmlNotLoaded = { language: { parser: undefined }, support: [] } as unknown as LanguageSupport
const madeWithoutHtml = new WeakSet<LanguageSupport>()

/**
 * The editor's Markdown language: the library's Markdown language with its defaults (nested
 * HTML, tag completion, pasting an address as a link, the list keymap), the GitHub extensions,
 * subscript, superscript and emoji, then front matter, tables, spans and underline. Made before
 * the HTML language has loaded, it nests no HTML (`isWithoutHtml`).
 */
export function markdownDialect(): LanguageSupport {
  const html = htmlTagLanguage()
  const support = markdown({
    base: commonmarkLanguage,
    htmlTagLanguage: html ?? htmlNotLoaded,
    extensions: [...githubWithoutTables, Subscript, Superscript, Emoji, tableFolding, ...ownExtensions],
  })
  if (!html) madeWithoutHtml.add(support)
  return support
}

/** Whether `support` was made by `markdownDialect` before the HTML language had loaded. */
export function isWithoutHtml(support: unknown): boolean {
  return typeof support === 'object' && support !== null && madeWithoutHtml.has(support as LanguageSupport)
}

/**
 * The syntax tree parsed to the end of the document if that finishes within `wait`
 * milliseconds, else the tree parsed so far.
 */
export function syntaxTreeWithin(state: EditorState, { wait = 5000 }: { wait?: number } = {}): Tree {
  return ensureSyntaxTree(state, state.doc.length, wait) ?? syntaxTree(state)
}

/**
 * `state` when its syntax tree already covers the text up to `upto`, else the state after an
 * empty transaction once the parse has got there within `wait` milliseconds, or null when it
 * has not. `ensureSyntaxTree` parses on, but `syntaxTree` of the state it was given keeps
 * answering the tree that state was made with; code whose helpers read `syntaxTree` runs on the
 * answer, whose text is the same, so changes built on it apply to `state` as they stand.
 */
export function parsedThrough(state: EditorState, upto: number, { wait = 5000 }: { wait?: number } = {}): EditorState | null {
  const end = Math.min(upto, state.doc.length)
  if (syntaxTreeAvailable(state, end) && syntaxTree(state).length >= end) return state
  if (!ensureSyntaxTree(state, end, wait)) return null
  return state.update({}).state
}

/** `parsedThrough` the whole text. */
export function fullyParsed(state: EditorState, options: { wait?: number } = {}): EditorState | null {
  return parsedThrough(state, state.doc.length, options)
}

const emptyHeading = /^[ \t]*#{1,6}$/

/** An ATX heading whose text is one to six "#" only, with blanks before them and nothing after. */
export function isEmptyHeading(doc: Text, node: SyntaxNode): boolean {
  if (!/^ATXHeading[1-6]$/.test(node.name)) return false
  const line = doc.lineAt(node.from)
  return emptyHeading.test(doc.sliceString(node.from, line.to))
}

const bareListMark = /^(?:[-*+]|\d{1,9}[.)])$/

/**
 * A list item with nothing after its list mark, not even a blank, that is the only item of its
 * list.
 */
export function isLoneEmptyListItem(doc: Text, item: SyntaxNode): boolean {
  if (item.name !== 'ListItem') return false
  const mark = item.firstChild
  if (!mark || mark.name !== 'ListMark' || mark.nextSibling) return false
  const line = doc.lineAt(item.from)
  if (!bareListMark.test(doc.sliceString(item.from, line.to))) return false
  if (!/^[ \t>]*$/.test(doc.sliceString(line.from, item.from))) return false
  const list = item.parent
  return !!list && list.firstChild?.from === item.from && !item.nextSibling
}

/**
 * True when the line at `pos` is not blank and the first heading or list item that starts on
 * it, walking up from its first non-blank character, is an empty heading or a lone empty list
 * item. Such a line is treated as an empty paragraph.
 */
export function isBareMarkLine(state: EditorState, pos: number): boolean {
  const line = state.doc.lineAt(pos)
  const offset = line.text.search(/\S/)
  if (offset < 0) return false
  const start = line.from + offset
  for (let node: SyntaxNode | null = syntaxTree(state).resolve(start, 1); node; node = node.parent) {
    if (node.from < line.from) return false
    if (/^ATXHeading[1-6]$/.test(node.name)) return isEmptyHeading(state.doc, node)
    if (node.name === 'ListItem') return isLoneEmptyListItem(state.doc, node)
  }
  return false
}
