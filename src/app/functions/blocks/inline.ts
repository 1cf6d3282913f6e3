/**
 * Inline nodes to runs: the text of a range of a node as runs with marks, and the rules that
 * tidy a list of runs (hard-break markers, doubled breaks, quote marks after breaks, merging).
 */
import type { SyntaxNode } from '@lezer/common'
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

/** Appends a plain text to `out`, its line breaks as breaks. */
export function textRuns(text: string, marks: Marks, out: Run[]): void {
  if (!text.includes('\n')) {
    if (text !== '') out.push({ text, ...marks })
    return
  }
  const lines = text.split('\n')
  lines.forEach((line, index) => {
    if (index > 0) out.push(breakRun)
    if (line !== '') out.push({ text: line, ...marks })
  })
}

function children(node: SyntaxNode): SyntaxNode[] {
  const list: SyntaxNode[] = []
  for (let child = node.firstChild; child; child = child.nextSibling) list.push(child)
  return list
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

/** Appends the runs of [from, to] inside `node` to `out`; `depth` counts the inline nodes around. */
export function rangeRuns(node: SyntaxNode, from: number, to: number, marks: Marks, cx: InlineContext, out: Run[], depth = 0): void {
  let pos = from
  for (const child of children(node)) {
    if (child.to <= from) continue
    if (child.from >= to) break
    if (child.from > pos) textRuns(cx.text.slice(pos, child.from), marks, out)
    // A backslash break at the very end of a block's text is no break but a backslash.
    if (child.name === 'HardBreak' && child.to > to) textRuns(cx.text.slice(child.from, to).replace(/[ \t]+$/, ''), marks, out)
    else if (depth >= maxNesting) textRuns(cx.text.slice(Math.max(pos, child.from), Math.min(child.to, to)), marks, out)
    else nodeRuns(child, marks, cx, out, depth + 1)
    pos = Math.max(pos, child.to)
  }
  if (pos < to) textRuns(cx.text.slice(pos, to), marks, out)
}

/** The range between the first and the last mark child of a delimited node. */
function innerRange(node: SyntaxNode, mark: string): [number, number] {
  const marks = children(node).filter((child) => child.name === mark)
  if (marks.length === 0) return [node.from, node.to]
  const first = marks[0]
  const last = marks.length > 1 ? marks[marks.length - 1] : null
  return [first.to, last && last.from >= first.to ? last.from : node.to]
}

function linkTarget(node: SyntaxNode, cx: InlineContext): { url: string; title: string } | null {
  const url = node.getChild('URL')
  const marks = node.getChildren('LinkMark')
  const isInline = marks.some((mark) => cx.text[mark.from] === '(')
  if (url || isInline) {
    const title = node.getChild('LinkTitle')
    return { url: url ? cx.text.slice(url.from, url.to) : '', title: title ? cx.text.slice(title.from, title.to) : '' }
  }
  const label = node.getChild('LinkLabel')
  let key = label ? cx.text.slice(label.from, label.to) : ''
  if (!label || normalizeLabel(key) === '') key = marks.length >= 2 ? cx.text.slice(marks[0].to, marks[1].from) : ''
  const found = cx.references.get(normalizeLabel(key))
  return found ? { url: found.url, title: found.title } : null
}

function nodeRuns(node: SyntaxNode, marks: Marks, cx: InlineContext, out: Run[], depth: number): void {
  const name = node.name
  const text = cx.text
  switch (name) {
    case 'Emphasis':
    case 'StrongEmphasis': {
      const [from, to] = innerRange(node, 'EmphasisMark')
      rangeRuns(node, from, to, name === 'Emphasis' ? { ...marks, isItalic: true } : { ...marks, isBold: true }, cx, out, depth)
      return
    }
    case 'Strikethrough': {
      const [from, to] = innerRange(node, 'StrikethroughMark')
      rangeRuns(node, from, to, { ...marks, isStrike: true }, cx, out, depth)
      return
    }
    case 'Underline': {
      const [from, to] = innerRange(node, 'UnderlineMark')
      rangeRuns(node, from, to, { ...marks, isUnderline: true }, cx, out, depth)
      return
    }
    case 'Span': {
      const settingsNode = node.getChild('SpanSettings')
      const settings = settingsNode ? spanSettingsOf(text.slice(settingsNode.from + 1, settingsNode.to - 1)) : null
      const background = settings?.background?.color ?? null
      const color =
        settings?.color ?? (background && !cx.isHighlightTransparent ? highlightTextColour(background) : null) ?? marks.color
      const spanMarks = {
        ...marks,
        color,
        background: background ? (cx.isHighlightTransparent ? paleHighlight(background) : background) : marks.background,
      }
      const [from, to] = innerRange(node, 'SpanMark')
      rangeRuns(node, from, to, spanMarks, cx, out, depth)
      return
    }
    case 'InlineCode': {
      const [from, to] = innerRange(node, 'CodeMark')
      let code = text.slice(from, to).replace(/\r?\n/g, ' ')
      if (code.length >= 2 && code.startsWith(' ') && code.endsWith(' ') && code.trim() !== '') code = code.slice(1, -1)
      out.push({ text: code, ...marks, isCode: true })
      return
    }
    case 'Link': {
      const target = linkTarget(node, cx)
      const linkMarks = node.getChildren('LinkMark')
      const contentFrom = linkMarks[0]?.to ?? node.from
      const contentTo = linkMarks[1]?.from ?? node.to
      if (!target) {
        // A reference that no definition resolves is not a link: its brackets stay text.
        textRuns('[', marks, out)
        rangeRuns(node, contentFrom, contentTo, marks, cx, out, depth)
        textRuns(removeEscapes(text.slice(contentTo, node.to)), marks, out)
        return
      }
      // An empty address links nowhere: the text stays, unlinked.
      const link = addressOf(target.url)
      rangeRuns(node, contentFrom, contentTo, link === '' ? marks : { ...marks, link }, cx, out, depth)
      return
    }
    case 'Image': {
      const linkMarks = node.getChildren('LinkMark')
      const altFrom = linkMarks[0]?.to ?? node.from
      const altTo = linkMarks[1]?.from ?? node.to
      const target = linkTarget(node, cx)
      if (!target) {
        textRuns('![', marks, out)
        rangeRuns(node, altFrom, altTo, marks, cx, out, depth)
        textRuns(removeEscapes(text.slice(altTo, node.to)), marks, out)
        return
      }
      const alt = removeEscapes(text.slice(altFrom, altTo))
      const title = target.title ? titleOf(target.title) : ''
      out.push({ text: alt, ...marks, image: { path: picturePath(target.url), alt, title } })
      return
    }
    case 'Autolink': {
      const url = node.getChild('URL')
      const address = url ? text.slice(url.from, url.to) : text.slice(node.from + 1, node.to - 1)
      const link = emailPattern.test(address) && !address.includes(':') ? `mailto:${address}` : address
      out.push({ text: address, ...marks, link })
      return
    }
    case 'URL': {
      const address = text.slice(node.from, node.to)
      let link = /^www\./i.test(address) ? `http://${address}` : address
      if (emailPattern.test(address) && !address.includes(':')) link = `mailto:${address}`
      out.push({ text: address, ...marks, link })
      return
    }
    case 'Escape':
      out.push({ text: text.slice(node.from + 1, node.to), ...marks })
      return
    case 'Entity':
      out.push({ text: entityText(text.slice(node.from, node.to)), ...marks })
      return
    case 'HardBreak':
      out.push(breakRun)
      return
    case 'HTMLTag':
      if (/^<br\s*\/?>$/i.test(text.slice(node.from, node.to))) out.push(breakRun)
      return
    default:
      if (silentNodes.has(name)) return
      rangeRuns(node, node.from, node.to, marks, cx, out, depth)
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

/** Tidies the runs of one range: hard-break markers, doubled breaks, quote marks after breaks, merging. */
export function normalizeRuns(runs: readonly Run[]): Run[] {
  const out: Run[] = []
  let isAfterBreak = false
  for (const run of runs) {
    if (isBreak(run)) {
      while (isPlainText(out[out.length - 1])) {
        const last = out[out.length - 1] as TextRun
        const text = last.text.replace(/(?: {2,}|\\)$/, '').replace(/[ \t]+$/, '')
        if (text !== '') {
          out[out.length - 1] = { ...last, text }
          break
        }
        out.pop()
      }
      if (!(out.length > 0 && isBreak(out[out.length - 1]))) out.push(run)
      isAfterBreak = true
      continue
    }
    let current = run
    if (isAfterBreak && !run.isCode && run.image === undefined) {
      const text = run.text.replace(/^[ \t>]+/, '')
      if (text === '') continue
      current = text === run.text ? run : { ...run, text }
    }
    isAfterBreak = false
    const last = out[out.length - 1]
    if (last && !isBreak(last) && last.image === undefined && current.image === undefined && sameMarks(last, current)) {
      out[out.length - 1] = { ...last, text: last.text + current.text }
    } else {
      out.push(current)
    }
  }
  return out
}

/** The final runs of a heading, paragraph, task line or table cell: no breaks or blanks at its ends. */
export function trimRuns(runs: readonly Run[]): Run[] {
  const out = runs.filter((run) => isBreak(run) || run.image !== undefined || run.text !== '')
  let length = -1
  while (length !== out.length) {
    length = out.length
    while (out.length > 0 && isBreak(out[0])) out.shift()
    while (out.length > 0 && isBreak(out[out.length - 1])) out.pop()
    const first = out[0]
    if (isPlainText(first)) {
      const text = first.text.replace(/^\s+/, '')
      if (text === '') out.shift()
      else out[0] = { ...first, text }
    }
    const last = out[out.length - 1]
    if (isPlainText(last)) {
      const text = last.text.replace(/\s+$/, '')
      if (text === '') out.pop()
      else out[out.length - 1] = { ...last, text }
    }
  }
  return out
}

/** The tidied runs of [from, to] inside `node`. */
export function runsOf(node: SyntaxNode, from: number, to: number, cx: InlineContext, marks: Marks = plainMarks): Run[] {
  const out: Run[] = []
  rangeRuns(node, from, to, marks, cx, out)
  return tidyRuns(out)
}

/** Runs as a block keeps them: normalised, then trimmed at both ends. */
export function tidyRuns(runs: readonly Run[]): Run[] {
  return trimRuns(normalizeRuns(runs))
}

/** Plain text of runs: breaks as line breaks, pictures as their alternative text. */
export function runsText(runs: readonly Run[]): string {
  return runs.map((run) => (isBreak(run) ? '\n' : run.text)).join('')
}
