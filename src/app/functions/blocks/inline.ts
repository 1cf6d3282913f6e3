/**
 * Inline nodes to runs: the text of a range of a node as runs with marks, and the rules that
 * tidy a list of runs (hard-break markers, doubled breaks, quote marks after breaks, merging).
 */
import { IterMode, type SyntaxNode, type TreeCursor } from '@lezer/common'
import { highlightTextColour, paleHighlight } from './colours'
import { spanSettingsOf } from './settings-use'
import type { BreakRun, Run, TextRun } from './types'

/** The marks a run inherits from the nodes around it. */
export type Marks = Omit<TextRun, 'text' | 'image'>

export const plainMarks: Marks = {
  isBold: false,
  isItalic: false,
  isStrike: false,
  isUnderline: false,
  isCode: false,
  link: null,
  color: null,
  background: null,
}

/** What inline conversion needs from the document as a whole. */
export interface InlineContext {
  text: string
  references: Map<string, { url: string; title: string }>
  isHighlightTransparent: boolean
  /**
   * Set when the walk meets a node that only the editor's parser makes (subscript, superscript,
   * emoji): the tree is then not what the model's own parser makes of the text.
   */
  hasEditorOnly?: boolean
}

const breakRun: BreakRun = { isBreak: true }

/**
 * How deep containers (quotes, lists) and inline nodes (emphasis, spans, links) nest before the
 * rest is read as plain text: the builders recurse once per level, and a text such as a
 * thousand ">" would otherwise exhaust the stack.
 */
export const maxNesting = 32

export function isBreak(run: Run): run is BreakRun {
  return (run as BreakRun).isBreak === true
}

/** A text run that is neither code nor a picture, the only kind whose blanks may be tidied. */
function isPlainText(run: Run | undefined): run is TextRun {
  return run !== undefined && !isBreak(run) && !run.isCode && run.image === undefined
}

/** Label text as compared: no outer brackets, trimmed, white space collapsed, lower-cased. */
export function normalizeLabel(label: string): string {
  let inner = label
  if (inner.startsWith('[') && inner.endsWith(']')) inner = inner.slice(1, -1)
  // Case folding as CommonMark does it, so that "ẞ" and "SS" name the same label.
  return inner.trim().replace(/\s+/g, ' ').toLowerCase().toUpperCase().toLowerCase()
}

/** Removes Markdown backslash escapes: a backslash before ASCII punctuation goes. */
export function removeEscapes(text: string): string {
  return text.replace(/\\([!-/:-@[-`{-~])/g, '$1')
}

/** An address as linked: without angle brackets and escapes. */
export function addressOf(url: string): string {
  const bare = url.startsWith('<') && url.endsWith('>') ? url.slice(1, -1) : url
  return removeEscapes(bare)
}

/** A picture path: the address with percent-encoding decoded (as written when that fails). */
export function picturePath(url: string): string {
  const address = addressOf(url)
  try {
    return decodeURIComponent(address)
  } catch {
    return address
  }
}

/** A link title without its quotes or parentheses and escapes. */
export function titleOf(title: string): string {
  return removeEscapes(title.slice(1, -1))
}

const namedEntities: Record<string, string> = {
  amp: '&',
  lt: '<',
  gt: '>',
  quot: '"',
  apos: "'",
  nbsp: '\u00a0',
}

/**
 * The character of a character reference. Numeric references outside Unicode, to 0 or to a
 * surrogate (which no text can hold alone) give U+FFFD; only the common named ones are known.
 */
export function entityText(entity: string): string {
  const numeric = /^&#(?:([0-9]+)|[xX]([0-9a-fA-F]+));$/.exec(entity)
  if (numeric) {
    const code = numeric[1] !== undefined ? parseInt(numeric[1], 10) : parseInt(numeric[2], 16)
    if (!(code > 0 && code <= 0x10ffff) || (code >= 0xd800 && code <= 0xdfff)) return '\ufffd'
    return String.fromCodePoint(code)
  }
  const named = /^&([a-zA-Z0-9]+);$/.exec(entity)
  return named && Object.prototype.hasOwnProperty.call(namedEntities, named[1]) ? namedEntities[named[1]] : entity
}

const emailPattern = /^[\w.+-]+@[\w-]+(?:\.[\w-]+)*\.[\w-]+$/

/** A fresh text run of `text` with `marks`; every run is built here, so all runs share one shape. */
export function textRun(text: string, marks: Marks): TextRun {
  return {
    text,
    isBold: marks.isBold,
    isItalic: marks.isItalic,
    isStrike: marks.isStrike,
    isUnderline: marks.isUnderline,
    isCode: marks.isCode,
    link: marks.link,
    color: marks.color,
    background: marks.background,
  }
}

/** Appends a plain text to `out`, its line breaks as breaks. */
export function textRuns(text: string, marks: Marks, out: Run[]): void {
  let at = text.indexOf('\n')
  if (at < 0) {
    if (text !== '') out.push(textRun(text, marks))
    return
  }
  let start = 0
  for (;;) {
    if (at > start) out.push(textRun(text.slice(start, at), marks))
    if (at === text.length) return
    out.push(breakRun)
    start = at + 1
    at = text.indexOf('\n', start)
    if (at < 0) at = text.length
  }
}

/** Nodes that the editor's parser makes and the model's does not. */
const editorOnlyNodes = new Set(['Subscript', 'Superscript', 'Emoji'])

/** Whether the subtree of the cursor's node holds a node that only the editor's parser makes. */
function holdsEditorOnly(cursor: TreeCursor): boolean {
  const inner = cursor.node.cursor(IterMode.IgnoreMounts)
  const end = inner.to
  if (!inner.firstChild()) return false
  do if (editorOnlyNodes.has(inner.name)) return true
  while (inner.next() && inner.from < end)
  return false
}

const silentNodes = new Set([
  'QuoteMark',
  'TaskMarker',
  'HeaderMark',
  'ListMark',
  'EmphasisMark',
  'StrikethroughMark',
  'UnderlineMark',
  'LinkMark',
  'CodeMark',
  'SpanMark',
  'SpanSettings',
  'Comment',
  'ProcessingInstruction',
  'LinkLabel',
  'LinkTitle',
  'CodeInfo',
])

/*
 * The inline walk runs on one tree cursor instead of syntax nodes: a paragraph holds many small
 * nodes, and materialising each of them (and arrays of them) cost more than the parse of the
 * same text. Every function below takes the cursor on a node and leaves it there.
 */

/** Appends the runs of [from, to] inside the cursor's node to `out`; `depth` counts the inline nodes around. */
function rangeRuns(cursor: TreeCursor, from: number, to: number, marks: Marks, cx: InlineContext, out: Run[], depth: number): void {
  let pos = from
  if (cursor.firstChild()) {
    do {
      const childFrom = cursor.from
      const childTo = cursor.to
      if (childTo <= from) continue
      if (childFrom >= to) break
      if (childFrom > pos) textRuns(cx.text.slice(pos, childFrom), marks, out)
      // A backslash break at the very end of a block's text is no break but a backslash.
      if (childTo > to && cursor.name === 'HardBreak') textRuns(cx.text.slice(childFrom, to).replace(/[ \t]+$/, ''), marks, out)
      else if (depth >= maxNesting) textRuns(cx.text.slice(Math.max(pos, childFrom), Math.min(childTo, to)), marks, out)
      else nodeRuns(cursor, marks, cx, out, depth + 1)
      if (childTo > pos) pos = childTo
    } while (cursor.nextSibling())
    cursor.parent()
  }
  if (pos < to) textRuns(cx.text.slice(pos, to), marks, out)
}

/** What one pass over a node's children found: its marks, address, title, label and settings. */
interface Parts {
  marks: number
  firstMarkFrom: number
  firstMarkTo: number
  secondMarkFrom: number
  lastMarkFrom: number
  isInline: boolean
  urlFrom: number
  urlTo: number
  titleFrom: number
  titleTo: number
  labelFrom: number
  labelTo: number
  settingsFrom: number
  settingsTo: number
}

/** The one record `partsOf` fills: every caller reads it before it walks further nodes. */
const scratchParts: Parts = {
  marks: 0,
  firstMarkFrom: -1,
  firstMarkTo: -1,
  secondMarkFrom: -1,
  lastMarkFrom: -1,
  isInline: false,
  urlFrom: -1,
  urlTo: -1,
  titleFrom: -1,
  titleTo: -1,
  labelFrom: -1,
  labelTo: -1,
  settingsFrom: -1,
  settingsTo: -1,
}

/**
 * Reads the children of the cursor's node once; `mark` names its delimiter marks. The record
 * answered is refilled by the next call, so it is read before the walk goes into the children.
 */
function partsOf(cursor: TreeCursor, mark: string, text: string): Parts {
  const parts = scratchParts
  parts.marks = 0
  parts.firstMarkFrom = parts.firstMarkTo = parts.secondMarkFrom = parts.lastMarkFrom = -1
  parts.isInline = false
  parts.urlFrom = parts.urlTo = parts.titleFrom = parts.titleTo = -1
  parts.labelFrom = parts.labelTo = parts.settingsFrom = parts.settingsTo = -1
  if (!cursor.firstChild()) return parts
  do {
    const name = cursor.name
    if (name === mark) {
      if (parts.marks === 0) {
        parts.firstMarkFrom = cursor.from
        parts.firstMarkTo = cursor.to
      } else if (parts.marks === 1) {
        parts.secondMarkFrom = cursor.from
      }
      if (text.charCodeAt(cursor.from) === 40 /* ( */) parts.isInline = true
      parts.lastMarkFrom = cursor.from
      parts.marks++
    } else if (name === 'URL') {
      if (parts.urlFrom < 0) {
        parts.urlFrom = cursor.from
        parts.urlTo = cursor.to
      }
    } else if (name === 'LinkTitle') {
      if (parts.titleFrom < 0) {
        parts.titleFrom = cursor.from
        parts.titleTo = cursor.to
      }
    } else if (name === 'LinkLabel') {
      if (parts.labelFrom < 0) {
        parts.labelFrom = cursor.from
        parts.labelTo = cursor.to
      }
    } else if (name === 'SpanSettings') {
      if (parts.settingsFrom < 0) {
        parts.settingsFrom = cursor.from
        parts.settingsTo = cursor.to
      }
    }
  } while (cursor.nextSibling())
  cursor.parent()
  return parts
}

function linkTarget(parts: Parts, cx: InlineContext): { url: string; title: string } | null {
  if (parts.urlFrom >= 0 || parts.isInline) {
    return {
      url: parts.urlFrom >= 0 ? cx.text.slice(parts.urlFrom, parts.urlTo) : '',
      title: parts.titleFrom >= 0 ? cx.text.slice(parts.titleFrom, parts.titleTo) : '',
    }
  }
  const hasLabel = parts.labelFrom >= 0
  let key = hasLabel ? cx.text.slice(parts.labelFrom, parts.labelTo) : ''
  if (!hasLabel || normalizeLabel(key) === '') key = parts.marks >= 2 ? cx.text.slice(parts.firstMarkTo, parts.secondMarkFrom) : ''
  const found = cx.references.get(normalizeLabel(key))
  return found ? { url: found.url, title: found.title } : null
}

/** Where `markedRange` found the range between a node's first and last mark. */
let markedFrom = 0
let markedTo = 0

/**
 * Finds the range between the first and the last child named `mark` of the cursor's node (its
 * whole range without marks) and leaves it in `markedFrom` and `markedTo`, for the nodes that need
 * nothing else of their children.
 */
function markedRange(cursor: TreeCursor, mark: string): void {
  let count = 0
  let firstTo = -1
  let lastFrom = -1
  const nodeFrom = cursor.from
  const nodeTo = cursor.to
  if (cursor.firstChild()) {
    do {
      if (cursor.name !== mark) continue
      if (count++ === 0) firstTo = cursor.to
      lastFrom = cursor.from
    } while (cursor.nextSibling())
    cursor.parent()
  }
  if (count === 0) {
    markedFrom = nodeFrom
    markedTo = nodeTo
    return
  }
  markedFrom = firstTo
  markedTo = count > 1 && lastFrom >= firstTo ? lastFrom : nodeTo
}

/**
 * The marks with one flag set: most emphasis stands in plain text, so those four are made once.
 * The records are shared and never changed.
 */
const plainWith: Record<'isItalic' | 'isBold' | 'isStrike' | 'isUnderline', Marks> = {
  isItalic: { ...plainMarks, isItalic: true },
  isBold: { ...plainMarks, isBold: true },
  isStrike: { ...plainMarks, isStrike: true },
  isUnderline: { ...plainMarks, isUnderline: true },
}

function withFlag(marks: Marks, flag: keyof typeof plainWith): Marks {
  if (marks === plainMarks) return plainWith[flag]
  if (marks[flag]) return marks
  return { ...marks, [flag]: true }
}

/** The marks each delimited node adds, by node name, and the name of its marks. */
const delimited: Record<string, [keyof typeof plainWith, string]> = {
  Emphasis: ['isItalic', 'EmphasisMark'],
  StrongEmphasis: ['isBold', 'EmphasisMark'],
  Strikethrough: ['isStrike', 'StrikethroughMark'],
  Underline: ['isUnderline', 'UnderlineMark'],
}

function nodeRuns(cursor: TreeCursor, marks: Marks, cx: InlineContext, out: Run[], depth: number): void {
  const name = cursor.name
  const text = cx.text
  switch (name) {
    case 'Emphasis':
    case 'StrongEmphasis':
    case 'Strikethrough':
    case 'Underline': {
      const [flag, mark] = delimited[name]
      markedRange(cursor, mark)
      rangeRuns(cursor, markedFrom, markedTo, withFlag(marks, flag), cx, out, depth)
      return
    }
    case 'Span': {
      const parts = partsOf(cursor, 'SpanMark', text)
      const settings = parts.settingsFrom >= 0 ? spanSettingsOf(text.slice(parts.settingsFrom + 1, parts.settingsTo - 1)) : null
      const background = settings?.background?.color ?? null
      const color =
        settings?.color ?? (background && !cx.isHighlightTransparent ? highlightTextColour(background) : null) ?? marks.color
      const spanMarks = {
        ...marks,
        color,
        background: background ? (cx.isHighlightTransparent ? paleHighlight(background) : background) : marks.background,
      }
      const from = parts.marks === 0 ? cursor.from : parts.firstMarkTo
      const to = parts.marks === 0 ? cursor.to : parts.marks > 1 && parts.lastMarkFrom >= from ? parts.lastMarkFrom : cursor.to
      rangeRuns(cursor, from, to, spanMarks, cx, out, depth)
      return
    }
    case 'InlineCode': {
      markedRange(cursor, 'CodeMark')
      let code = text.slice(markedFrom, markedTo)
      if (code.includes('\n')) code = code.replace(/\r?\n/g, ' ')
      if (code.length >= 2 && code.startsWith(' ') && code.endsWith(' ') && code.trim() !== '') code = code.slice(1, -1)
      const run = textRun(code, marks)
      run.isCode = true
      out.push(run)
      return
    }
    case 'Link': {
      const parts = partsOf(cursor, 'LinkMark', text)
      const target = linkTarget(parts, cx)
      const nodeFrom = cursor.from
      const nodeTo = cursor.to
      const contentFrom = parts.marks > 0 ? parts.firstMarkTo : nodeFrom
      const contentTo = parts.marks > 1 ? parts.secondMarkFrom : nodeTo
      if (!target) {
        // A reference that no definition resolves is not a link: its brackets stay text.
        textRuns('[', marks, out)
        rangeRuns(cursor, contentFrom, contentTo, marks, cx, out, depth)
        textRuns(removeEscapes(text.slice(contentTo, nodeTo)), marks, out)
        return
      }
      // An empty address links nowhere: the text stays, unlinked.
      const link = addressOf(target.url)
      rangeRuns(cursor, contentFrom, contentTo, link === '' ? marks : { ...marks, link }, cx, out, depth)
      return
    }
    case 'Image': {
      const parts = partsOf(cursor, 'LinkMark', text)
      const nodeTo = cursor.to
      const altFrom = parts.marks > 0 ? parts.firstMarkTo : cursor.from
      const altTo = parts.marks > 1 ? parts.secondMarkFrom : nodeTo
      const target = linkTarget(parts, cx)
      if (!target) {
        textRuns('![', marks, out)
        rangeRuns(cursor, altFrom, altTo, marks, cx, out, depth)
        textRuns(removeEscapes(text.slice(altTo, nodeTo)), marks, out)
        return
      }
      const written = text.slice(altFrom, altTo)
      // The alternative text is read as written, not walked: an editor-only node in it is looked for here.
      if (/[~^:]/.test(written) && holdsEditorOnly(cursor)) cx.hasEditorOnly = true
      const alt = removeEscapes(written)
      const title = target.title ? titleOf(target.title) : ''
      const run = textRun(alt, marks)
      run.image = { path: picturePath(target.url), alt, title }
      out.push(run)
      return
    }
    case 'Autolink': {
      const parts = partsOf(cursor, '', text)
      const address = parts.urlFrom >= 0 ? text.slice(parts.urlFrom, parts.urlTo) : text.slice(cursor.from + 1, cursor.to - 1)
      const run = textRun(address, marks)
      run.link = emailPattern.test(address) && !address.includes(':') ? `mailto:${address}` : address
      out.push(run)
      return
    }
    case 'URL': {
      const address = text.slice(cursor.from, cursor.to)
      let link = /^www\./i.test(address) ? `http://${address}` : address
      if (emailPattern.test(address) && !address.includes(':')) link = `mailto:${address}`
      const run = textRun(address, marks)
      run.link = link
      out.push(run)
      return
    }
    case 'Escape':
      out.push(textRun(text.slice(cursor.from + 1, cursor.to), marks))
      return
    case 'Entity':
      out.push(textRun(entityText(text.slice(cursor.from, cursor.to)), marks))
      return
    case 'HardBreak':
      out.push(breakRun)
      return
    case 'HTMLTag':
      if (/^<br\s*\/?>$/i.test(text.slice(cursor.from, cursor.to))) out.push(breakRun)
      return
    default:
      if (silentNodes.has(name)) return
      if (editorOnlyNodes.has(name)) cx.hasEditorOnly = true
      rangeRuns(cursor, cursor.from, cursor.to, marks, cx, out, depth)
  }
}

function sameMarks(a: TextRun, b: TextRun): boolean {
  return (
    a.isBold === b.isBold &&
    a.isItalic === b.isItalic &&
    a.isStrike === b.isStrike &&
    a.isUnderline === b.isUnderline &&
    a.isCode === b.isCode &&
    a.link === b.link &&
    a.color === b.color &&
    a.background === b.background
  )
}

/** Whether a character code is a blank, a tab or (for `withQuote`) ">". */
const isBlankCode = (code: number, withQuote = false): boolean => code === 32 || code === 9 || (withQuote && code === 62)

/** A text before a break: without a hard-break marker and trailing blanks. */
function beforeBreak(text: string): string {
  const last = text.charCodeAt(text.length - 1)
  if (!isBlankCode(last) && last !== 92 /* \ */) return text
  return text.replace(/(?: {2,}|\\)$/, '').replace(/[ \t]+$/, '')
}

/**
 * Tidies the runs of one range: hard-break markers, doubled breaks, quote marks after breaks,
 * merging. The runs are the caller's own, fresh from the walk: the list and its text runs are
 * changed in place, and the list is answered.
 */
export function normalizeRuns(runs: Run[]): Run[] {
  // The runs kept so far are runs[0, length): never more than those read.
  let length = 0
  let isAfterBreak = false
  for (let index = 0; index < runs.length; index++) {
    const run = runs[index]
    if (isBreak(run)) {
      while (length > 0 && isPlainText(runs[length - 1])) {
        const last = runs[length - 1] as TextRun
        const text = last.text === '' ? '' : beforeBreak(last.text)
        if (text !== '') {
          last.text = text
          break
        }
        length--
      }
      if (!(length > 0 && isBreak(runs[length - 1]))) runs[length++] = run
      isAfterBreak = true
      continue
    }
    if (isAfterBreak && !run.isCode && run.image === undefined) {
      const text = isBlankCode(run.text.charCodeAt(0), true) ? run.text.replace(/^[ \t>]+/, '') : run.text
      if (text === '') continue
      run.text = text
    }
    isAfterBreak = false
    const last = length > 0 ? runs[length - 1] : undefined
    if (last && !isBreak(last) && last.image === undefined && run.image === undefined && sameMarks(last, run)) last.text += run.text
    else runs[length++] = run
  }
  runs.length = length
  return runs
}

/** Whether a text may begin (`atStart`) or end with white space: only then is a pattern run over it. */
function mayHaveSpace(text: string, atStart: boolean): boolean {
  const code = text.charCodeAt(atStart ? 0 : text.length - 1)
  return !(code > 32 && code < 127)
}

const isEmptyText = (run: Run): boolean => !isBreak(run) && run.image === undefined && run.text === ''

/**
 * The final runs of a heading, paragraph, task line or table cell: no breaks or blanks at its
 * ends; changes text runs in place, and answers `runs` itself when nothing is dropped.
 */
export function trimRuns(runs: readonly Run[]): Run[] {
  let out = runs as Run[]
  if (out.some(isEmptyText)) out = out.filter((run) => !isEmptyText(run))
  let start = 0
  let end = out.length
  let length = -1
  while (length !== end - start) {
    length = end - start
    while (start < end && isBreak(out[start])) start++
    while (end > start && isBreak(out[end - 1])) end--
    const first = start < end ? out[start] : undefined
    if (isPlainText(first) && mayHaveSpace(first.text, true)) {
      const text = first.text.replace(/^\s+/, '')
      if (text === '') start++
      else first.text = text
    }
    const last = start < end ? out[end - 1] : undefined
    if (isPlainText(last) && mayHaveSpace(last.text, false)) {
      const text = last.text.replace(/\s+$/, '')
      if (text === '') end--
      else last.text = text
    }
  }
  return start === 0 && end === out.length ? out : out.slice(start, end)
}

/** The tidied runs of [from, to] inside the cursor's node; the cursor is left on that node. */
export function runsAt(cursor: TreeCursor, from: number, to: number, cx: InlineContext): Run[] {
  const out: Run[] = []
  rangeRuns(cursor, from, to, plainMarks, cx, out, 0)
  return tidyRuns(out)
}

/** The tidied runs of [from, to] inside `node`. */
export function runsOf(node: SyntaxNode, from: number, to: number, cx: InlineContext, marks: Marks = plainMarks): Run[] {
  const out: Run[] = []
  rangeRuns(node.cursor(IterMode.IgnoreMounts), from, to, marks, cx, out, 0)
  return tidyRuns(out)
}

/** Runs as a block keeps them: normalised, then trimmed at both ends; text runs are changed in place. */
export function tidyRuns(runs: Run[]): Run[] {
  return trimRuns(normalizeRuns(runs))
}

/** Plain text of runs: breaks as line breaks, pictures as their alternative text. */
export function runsText(runs: readonly Run[]): string {
  return runs.map((run) => (isBreak(run) ? '\n' : run.text)).join('')
}
