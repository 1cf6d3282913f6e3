/**
 * Copy, cut and paste. A copy in the text view puts the selection on the clipboard as HTML and
 * as plain text (or, with "Copy as Markdown", as a Markdown excerpt); pasting that back brings the
 * Markdown the editor copied. Pasted tab-separated lines become a table; text pasted into a cell
 * stays in the cell. Only the clipboard's plain text is read, never its HTML.
 */
import { syntaxTree } from '@codemirror/language'
import { EditorSelection, Facet, type EditorState, type Extension } from '@codemirror/state'
import { EditorView, ViewPlugin } from '@codemirror/view'
import type { SyntaxNode } from '@lezer/common'
import { toBlocks } from '@/app/functions/blocks'
import { bodyHtml, type TableFrame } from '@/app/functions/export/html'
import { getPath } from '@/config/document/schema'
import { writeText } from '@/app/functions/export/text'
import { textWithoutComments, withoutQuoteMarks } from '@/app/functions/markdown/lines'
import { cellPasteText, tsvToTable } from '@/app/functions/markdown/table-grid'
import { host } from '@/host'
import { isWholeRow, tableAt, tableCellAt, type TableModel, type TableRow } from './table-model'
import { markdownViewFacet } from './view-facets'

/** Whether copying writes the Markdown excerpt as plain text; the Editor component supplies the setting. */
export const copyMarkdownFacet = Facet.define<() => boolean, () => boolean>({ combine: (values) => values[0] ?? (() => false) })

/**
 * `copied` is the Markdown source as the editor copied it; `whole` the same with the inline
 * marks it cut into completed, for pasting where no inline format is open.
 */
type LastCopy = { text: string; copied: string; whole: string | null } | null

/** What the program last put on the clipboard in place of its own copy, and that copy. */
let lastCopy: LastCopy = null

/**
 * The program's other windows hear of every copy, so that a copy pasted into another document
 * brings its Markdown there too, not only the plain words; a copy anywhere replaces the record
 * in every window, as the clipboard itself is replaced. A window that opens asks the others for
 * the record they hold, so a copy made before it opened pastes the same way.
 */
const copies = typeof BroadcastChannel === 'function' ? new BroadcastChannel('scrivelle.copies') : null
// Under Node (the unit tests) an open channel would keep the process alive.
;(copies as { unref?: () => void } | null)?.unref?.()
copies?.addEventListener('message', (event: MessageEvent<unknown>) => {
  const message = event.data as { kind?: unknown; record?: { text?: unknown; copied?: unknown; whole?: unknown } | null } | null
  if (message?.kind === 'ask') {
    if (lastCopy) copies.postMessage({ kind: 'copy', record: lastCopy })
    return
  }
  if (message?.kind !== 'copy') return
  const record = message.record
  lastCopy =
    record && typeof record.text === 'string' && typeof record.copied === 'string'
      ? { text: record.text, copied: record.copied, whole: typeof record.whole === 'string' ? record.whole : null }
      : null
})
copies?.postMessage({ kind: 'ask' })

function setLastCopy(record: LastCopy): void {
  lastCopy = record
  copies?.postMessage({ kind: 'copy', record })
}

/**
 * The Markdown the program copied when the text is the plain text it put in its place. Pasted
 * where no inline format is open, the copy's cut marks come completed; inside bold, italic, a
 * link or the like, the source as copied, whose marks fit the run it lands in.
 */
export function restoreCopied(text: string, state?: EditorState): string {
  if (!lastCopy || text.replace(/\r\n?/g, '\n') !== lastCopy.text) return text
  if (lastCopy.whole !== null && !(state && isInsideInlineFormat(state, state.selection.main.from))) return lastCopy.whole
  return lastCopy.copied
}

function isInsideInlineFormat(state: EditorState, pos: number): boolean {
  for (let node: SyntaxNode | null = syntaxTree(state).resolveInner(pos, 0); node; node = node.parent)
    if (markPairs.test(node.name) && node.from < pos && pos < node.to) return true
  return false
}

const markPairs = /^(?:Emphasis|StrongEmphasis|Strikethrough|Underline|InlineCode|Link|Span)$/
const markNames = /^(?:EmphasisMark|StrikethroughMark|UnderlineMark|CodeMark|LinkMark|SpanMark)$/

/** The Markdown source of a range, with the inline mark pairs it cuts made whole. */
export function rangeText(state: EditorState, from: number, to: number, keepBlanks = false): string {
  let start = from
  let end = to
  let prefix = ''
  let suffix = ''
  const doc = state.doc
  syntaxTree(state).iterate({
    from,
    to,
    enter: (ref) => {
      if (!markPairs.test(ref.name)) return
      const node = ref.node
      const holdsFrom = node.from < from && from < node.to
      const holdsTo = node.from < to && to < node.to
      if (!holdsFrom && !holdsTo) return
      const marks: SyntaxNode[] = []
      for (let child = node.firstChild; child; child = child.nextSibling) if (markNames.test(child.name)) marks.push(child)
      if (marks.length < 2) return
      const contentFrom = marks[0].to
      const contentTo = marks[1].from
      if (contentTo <= from) start = Math.max(start, node.to)
      else if (contentFrom >= to) end = Math.min(end, node.from)
      else {
        if (holdsFrom) {
          prefix += doc.sliceString(node.from, contentFrom)
          start = Math.max(start, contentFrom)
        }
        if (holdsTo) {
          suffix = doc.sliceString(contentTo, node.to) + suffix
          end = Math.min(end, contentTo)
        }
      }
    },
  })
  if (start >= end) return ''
  const text = doc.sliceString(start, end)
  if (text.trim() === '') return text
  const leading = /^\s*/.exec(text)![0]
  const trailing = /\s*$/.exec(text)![0]
  return (prefix || keepBlanks ? leading : '') + prefix + text.trim() + suffix + (suffix || keepBlanks ? trailing : '')
}

/**
 * The Markdown the program keeps for pasting a copy back: the source of the non-empty ranges
 * with the marks they cut into completed, so a copy of half a bold word pastes as bold and not
 * as a stray pair of asterisks; null when every range is empty (the editor's line-wise copy).
 */
function copiedSource(state: EditorState): string | null {
  const ranges = state.selection.ranges.filter((range) => !range.empty)
  if (ranges.length === 0) return null
  return ranges.map((range) => rangeText(state, range.from, range.to, true)).join(state.lineBreak)
}

/** A cell text as plain words for the clipboard: escaped pipes plain, breaks and tabs one blank. */
function unescapeCell(text: string): string {
  return text.replace(/\\\|/g, '|').replace(/<br\s*\/?>/gi, ' ').replace(/\t/g, ' ')
}

/** The cell texts of the rows the range meets: all of a whole row, the covered part of the others. */
export function tableRangeText(state: EditorState, table: TableModel, from: number, to: number): string[][] {
  const rows: string[][] = []
  for (const row of table.rows) {
    if (row.line.to < from || row.line.from > to) continue
    if (isWholeRow(row, from, to)) {
      const texts = row.cells.map((cell) => unescapeCell(cell.text))
      while (texts.length < table.columns) texts.push('')
      rows.push(texts)
      continue
    }
    const texts: string[] = []
    for (const cell of row.cells) {
      const textTo = cell.textFrom + cell.text.length
      if (textTo < from || cell.textFrom > to) continue
      texts.push(unescapeCell(rangeText(state, Math.max(from, cell.textFrom), Math.min(to, textTo))))
    }
    if (texts.length) rows.push(texts)
  }
  return rows
}

/** The tables whose lines overlap the range, in order. */
function tablesIn(state: EditorState, from: number, to: number): TableModel[] {
  const tables: TableModel[] = []
  syntaxTree(state).iterate({
    from,
    to,
    enter: (node) => {
      if (node.name !== 'Table') return
      if (node.to > from && node.from < to) {
        const model = tableAt(state, node.from)
        if (model) tables.push(model)
      }
      return false
    },
  })
  return tables
}

/** A copied table's look: no placement, its own border style (solid by default), borderless for "none". */
function copiedTableFrame(table: { settings?: Record<string, unknown> }): TableFrame {
  const style = getPath(table.settings ?? {}, 'border.style')
  const borderStyle = typeof style === 'string' ? style : 'solid'
  return { place: null, borderStyle, isBorderless: borderStyle === 'none' }
}

/** The HTML of Markdown text, without block or table styles. */
function copiedHtml(model: ReturnType<typeof toBlocks>): string {
  return bodyHtml(model, undefined, undefined, copiedTableFrame)
}

function markdownHtml(text: string): string {
  if (text.trim() === '') return ''
  return copiedHtml(toBlocks(text))
}

function markdownPlain(text: string): string {
  if (text.trim() === '') return ''
  return writeText(toBlocks(text))
}

function cellPlainText(text: string): string {
  if (text.trim() === '') return ''
  return writeText(toBlocks(text)).replace(/\s*\n\s*/g, ' ')
}

function tablePartHtml(state: EditorState, table: TableModel, from: number, to: number): string {
  const inOneCell = table.rows.some((row) => row.cells.some((cell) => from >= cell.from && to <= cell.to))
  if (!table.delimiter || inOneCell) return markdownHtml(rangeText(state, from, to))
  const whole = table.rows.map((row) => isWholeRow(row, from, to))
  const partial = table.rows.map(
    (row, index) => !whole[index] && row.cells.some((cell) => Math.min(to, cell.textFrom + cell.text.length) - Math.max(from, cell.textFrom) >= 1),
  )
  const rowsHtml = (rows: TableRow[]) => {
    const isHeaderTaken = table.headers > 0 && rows.includes(table.rows[0])
    const lines = [...(table.headers > 0 ? [table.rows[0].line.text] : []), table.delimiter!.text, ...rows.filter((row) => row !== table.rows[0] || table.headers === 0).map((row) => row.line.text)]
    // The settings comment comes along for the table's border style.
    if (table.settings) lines.unshift(table.settings.text)
    const model = toBlocks(lines.map(withoutQuoteMarks).join('\n'))
    const block = model.blocks.find((each) => each.type === 'table')
    if (!block || block.type !== 'table') return markdownHtml(rangeText(state, from, to))
    if (table.headers > 0 && !isHeaderTaken) {
      block.rows = block.rows.slice(1)
      block.hasHeader = false
    }
    return copiedHtml({ ...model, blocks: [block] })
  }
  if (partial.some(Boolean)) {
    const firstWhole = whole.indexOf(true)
    const paragraphs = (indices: number[]) =>
      markdownHtml(
        indices
          .map((index) => tableRangeText(state, { ...table, rows: [table.rows[index]] }, from, to).flat().filter((text) => text.trim() !== '').join(' '))
          .filter((text) => text !== '')
          .join('\n\n'),
      )
    const before: number[] = []
    const after: number[] = []
    partial.forEach((isPartial, index) => {
      if (isPartial) (firstWhole < 0 || index < firstWhole ? before : after).push(index)
    })
    const wholeRows = table.rows.filter((_, index) => whole[index])
    return [paragraphs(before), wholeRows.length ? rowsHtml(wholeRows) : '', paragraphs(after)].filter(Boolean).join('\n')
  }
  const taken = table.rows.filter((row) => row.line.to >= from && row.line.from <= to)
  if (taken.length === 0) return ''
  return rowsHtml(taken)
}

function tablePartPlain(state: EditorState, table: TableModel, from: number, to: number): string {
  return tableRangeText(state, table, from, to)
    .map((row) => row.map(cellPlainText).join('\t'))
    .join('\n')
}

/** Converts a range: the stretches between tables as Markdown, each table's share as a table part. */
function convertRange(state: EditorState, from: number, to: number, isHtml: boolean): string {
  const pieces: string[] = []
  let at = from
  for (const table of tablesIn(state, from, to)) {
    if (table.from > at) pieces.push(isHtml ? markdownHtml(rangeText(state, at, table.from)) : markdownPlain(rangeText(state, at, table.from)))
    const partFrom = Math.max(from, table.from)
    const partTo = Math.min(to, table.to)
    pieces.push(isHtml ? tablePartHtml(state, table, partFrom, partTo) : tablePartPlain(state, table, partFrom, partTo))
    at = table.to
  }
  if (at < to) pieces.push(isHtml ? markdownHtml(rangeText(state, at, to)) : markdownPlain(rangeText(state, at, to)))
  return pieces.filter((piece) => piece !== '').join(isHtml ? '\n' : '\n\n')
}

/** The ranges a copy takes: the non-empty ones, or each caret's whole line when all are empty. */
function copyRanges(state: EditorState): { from: number; to: number }[] {
  const ranges = state.selection.ranges
  if (ranges.every((range) => range.empty)) return ranges.map((range) => state.doc.lineAt(range.head))
  return ranges.filter((range) => !range.empty)
}

export function selectionHtml(state: EditorState): string {
  return copyRanges(state)
    .map((range) => convertRange(state, range.from, range.to, true))
    .filter(Boolean)
    .join('\n')
}

export function selectionPlainText(state: EditorState): string {
  return copyRanges(state)
    .map((range) => convertRange(state, range.from, range.to, false))
    .filter(Boolean)
    .join('\n\n')
}

/** The tab-separated cell texts of a selection that lies within tables, across cells; else null. */
export function selectionTsv(state: EditorState): string | null {
  const rows: string[] = []
  for (const range of state.selection.ranges) {
    if (range.empty) return null
    const table = tableAt(state, range.from)
    if (!table || range.from < table.from || range.to > table.to) return null
    const at = tableCellAt(table, range.from)
    const cell = at && table.rows[at.row].cells[at.column]
    if (!cell || (range.from >= cell.from && range.to <= cell.to)) return null
    for (const row of tableRangeText(state, table, range.from, range.to)) rows.push(row.join('\t'))
  }
  return rows.length ? rows.join('\n') : null
}

/** The "Copy as Markdown" excerpt of a range: whole block markers, no comments. */
export function markdownExcerpt(state: EditorState, from: number, to: number): string {
  if (from >= to) return ''
  const doc = state.doc
  let middleFrom = from
  let middleTo = to
  let before = ''
  let after = ''
  const startTable = tableAt(state, from)
  if (startTable && from >= startTable.from && from <= startTable.to) {
    if (startTable.rows.every((row) => isWholeRow(row, from, to)) || (from <= startTable.from && to >= startTable.to)) middleFrom = Math.min(middleFrom, startTable.from)
    else {
      before = tableExcerpt(state, startTable, from, Math.min(to, startTable.to))
      middleFrom = Math.min(to, startTable.to)
    }
  }
  const endTable = middleFrom < middleTo ? tableAt(state, to) : null
  if (endTable && to >= endTable.from && to <= endTable.to && endTable.from !== startTable?.from) {
    if (endTable.rows.every((row) => isWholeRow(row, from, to))) middleTo = Math.max(middleTo, endTable.to)
    else {
      after = tableExcerpt(state, endTable, Math.max(from, endTable.from), to)
      middleTo = Math.max(middleFrom, endTable.from)
    }
  }
  // A fenced code block at either end is completed with its fences.
  const fenced = (pos: number, side: -1 | 1) => {
    for (let node: SyntaxNode | null = syntaxTree(state).resolveInner(pos, side); node; node = node.parent) if (node.name === 'FencedCode') return node
    return null
  }
  const fenceLines = (node: SyntaxNode) => {
    const marks = node.getChildren('CodeMark')
    const opening = doc.lineAt(node.from)
    const closing = marks.length > 1 ? doc.lineAt(marks[marks.length - 1].from) : null
    return { opening, closing: closing && closing.number > opening.number ? closing : null }
  }
  const startBlock = !before ? fenced(from, 1) : null
  if (startBlock && !(from > startBlock.from && to < startBlock.to && !(from <= fenceLines(startBlock).opening.to && to >= (fenceLines(startBlock).closing?.from ?? Infinity)))) {
    const { opening, closing } = fenceLines(startBlock)
    if (from <= opening.to) middleFrom = opening.from
    else if (!(closing && from >= closing.from - 1)) {
      before = opening.text + '\n' + doc.sliceString(from, Math.min(to, startBlock.to))
      middleFrom = Math.min(to, startBlock.to)
    }
  }
  const endBlock = !after && middleFrom < middleTo ? fenced(to, -1) : null
  if (endBlock && endBlock.from !== startBlock?.from && to > endBlock.from) {
    const { opening, closing } = fenceLines(endBlock)
    if (closing && to >= closing.from) middleTo = Math.max(to, endBlock.to)
    else if (to <= opening.to + 1) middleTo = Math.max(middleFrom, endBlock.from)
    else {
      const fence = closing?.text ?? (/^[ \t>]*(`{3,}|~{3,})/.exec(opening.text)?.[0] ?? '```')
      after = doc.sliceString(endBlock.from, to) + '\n' + fence
      middleTo = Math.max(middleFrom, endBlock.from)
    }
  }
  const startLine = doc.lineAt(middleFrom)
  const lineTextStart = startLine.from + (startLine.text.length - startLine.text.replace(/^(?:[ \t]*(?:>|[-*+]|\d{1,9}[.)]|#{1,6})[ \t]+)*/, '').length)
  if (!before && middleFrom <= lineTextStart) middleFrom = startLine.from
  let middle = ''
  if (middleFrom < middleTo) {
    middle = textWithoutComments(state, middleFrom, middleTo)
    middle = rangeTextOf(state, middleFrom, middleTo, middle)
  }
  middle = middle.replace(/^(?:[ \t]*\n)+/, '').replace(/\s+$/, '')
  return [before, middle, after].filter((piece) => piece !== '').join('\n\n')
}

/** The mark-completed text of a stretch, unless comments were cut out of it. */
function rangeTextOf(state: EditorState, from: number, to: number, withoutComments: string): string {
  return withoutComments === state.doc.sliceString(from, to) ? rangeText(state, from, to) : withoutComments
}

function tableExcerpt(state: EditorState, table: TableModel, from: number, to: number): string {
  const inOneCell = table.rows.some((row) => row.cells.some((cell) => from >= cell.from && to <= cell.to))
  if (inOneCell) return rangeText(state, from, to).trim()
  const wholeRows = table.rows.filter((row) => isWholeRow(row, from, to))
  const partial = table.rows.filter((row) => !wholeRows.includes(row) && row.line.to >= from && row.line.from <= to)
  const firstWhole = wholeRows.length ? table.rows.indexOf(wholeRows[0]) : Infinity
  const paragraphs = (rows: TableRow[]) =>
    rows
      .map((row) => tableRangeText(state, { ...table, rows: [row] }, from, to).flat().join(' ').trim())
      .filter(Boolean)
      .join('\n\n')
  const lines = wholeRows.map((row) => withoutQuoteMarks(row.line.text))
  if (lines.length && table.delimiter) lines.splice(1, 0, withoutQuoteMarks(table.delimiter.text))
  return [
    paragraphs(partial.filter((row) => table.rows.indexOf(row) < firstWhole)),
    lines.join('\n'),
    paragraphs(partial.filter((row) => table.rows.indexOf(row) > firstWhole)),
  ]
    .filter(Boolean)
    .join('\n\n')
}

/** The "Copy as Markdown" text of the selection. */
export function selectionText(state: EditorState): string {
  return copyRanges(state)
    .map((range) => markdownExcerpt(state, range.from, range.to))
    .filter(Boolean)
    .join('\n\n')
}

interface Computed {
  html: string
  tsv: string | null
  plain: string
  source: string | null
}

/** The copy and cut listeners, one before and one after the editor's own handler. */
const copyPlugin = ViewPlugin.fromClass(
  class {
    computed: Computed | null = null
    private readonly capture = () => {
      const state = this.view.state
      if (state.facet(markdownViewFacet)) {
        this.computed = null
        return
      }
      const isMarkdown = state.facet(copyMarkdownFacet)()
      this.computed = { html: selectionHtml(state), tsv: selectionTsv(state), plain: isMarkdown ? selectionText(state) : selectionPlainText(state), source: copiedSource(state) }
    }
    private readonly bubble = (event: Event) => {
      const computed = this.computed
      this.computed = null
      const data = (event as ClipboardEvent).clipboardData
      if (!data) return
      if (!computed) {
        setLastCopy(null)
        return
      }
      const own = computed.tsv ?? data.getData('text/plain')
      if (computed.plain && own) {
        data.setData('text/plain', computed.plain)
        setLastCopy({ text: computed.plain, copied: own, whole: computed.tsv === null ? computed.source : null })
      } else {
        setLastCopy(null)
        if (computed.tsv) data.setData('text/plain', computed.tsv)
      }
      const html = computed.html ? '<meta charset="utf-8">' + computed.html : ''
      if (html) data.setData('text/html', html)
      const plain = data.getData('text/plain')
      if (plain) setTimeout(() => void host.writeClipboard(plain, html).catch(() => {}))
    }

    constructor(readonly view: EditorView) {
      for (const type of ['copy', 'cut']) {
        view.dom.addEventListener(type, this.capture, true)
        view.dom.addEventListener(type, this.bubble)
      }
    }

    destroy() {
      for (const type of ['copy', 'cut']) {
        this.view.dom.removeEventListener(type, this.capture, true)
        this.view.dom.removeEventListener(type, this.bubble)
      }
    }
  },
)

/** The copy and cut handling, with pasted and dropped text restored to the Markdown copied. */
export function clipboardCopy(): Extension {
  return [copyPlugin, EditorView.clipboardInputFilter.of(restoreCopied)]
}

/** Pastes text with line breaks, pipes or tabs into the one cell that holds the selection. */
export function pasteIntoCell(view: EditorView, text: string): boolean {
  const { state } = view
  if (state.selection.ranges.length > 1 || !/[\r\n|\t]/.test(text)) return false
  const main = state.selection.main
  const table = tableAt(state, main.from)
  const at = table && tableCellAt(table, main.from)
  const cell = at && table.rows[at.row].cells[at.column]
  if (!cell || main.from < cell.from || main.to > cell.to || main.from > table.to) return false
  const insert = cellPasteText(text)
  view.dispatch({ changes: { from: main.from, to: main.to, insert }, selection: EditorSelection.cursor(main.from + insert.length), scrollIntoView: true, userEvent: 'input.paste' })
  return true
}

const blockMarkers = /^[ \t]*(?:(?:#{1,6}|[-*+]|\d{1,9}[.)]|>)[ \t]+)+$/

/** Pastes tab-separated lines as a table, kept apart from the text around it by empty lines. */
export function pasteTsvAsTable(view: EditorView, text: string): boolean {
  const table = tsvToTable(text)
  if (!table) return false
  const { state } = view
  const { doc } = state
  const main = state.selection.main
  for (let node: SyntaxNode | null = syntaxTree(state).resolveInner(main.from, -1); node; node = node.parent) {
    if (/^(?:Table|FencedCode|CodeBlock|Frontmatter)$/.test(node.name)) return false
  }
  let from = main.from
  let to = main.to
  const line = doc.lineAt(from)
  const head = doc.sliceString(line.from, from)
  if (main.empty && head.trim() !== '' && blockMarkers.test(head)) from = to = line.from
  const startLine = doc.lineAt(from)
  const endLine = doc.lineAt(to)
  let before = ''
  if (doc.sliceString(startLine.from, from).trim() !== '') before = '\n\n'
  else if (startLine.number > 1 && doc.line(startLine.number - 1).text.trim() !== '') before = '\n'
  let after = ''
  if (doc.sliceString(to, endLine.to).trim() !== '') after = '\n\n'
  else if (endLine.number < doc.lines && doc.line(endLine.number + 1).text.trim() !== '') after = '\n'
  view.dispatch({
    changes: { from, to, insert: before + table + after },
    selection: EditorSelection.cursor(from + before.length + table.length),
    scrollIntoView: true,
    userEvent: 'input.paste',
  })
  return true
}

/** Pastes a text through the whole paste path, as if the clipboard held it as plain text. */
export function pastePlainText(view: EditorView, text: string): void {
  const data = new DataTransfer()
  data.setData('text/plain', text)
  const event = new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true })
  if (event.clipboardData) {
    view.contentDOM.dispatchEvent(event)
    return
  }
  // A browser that drops the data of a made-up clipboard event: the paste rules, then a plain replace.
  const restored = restoreCopied(text, view.state)
  if (pasteIntoCell(view, restored) || pasteTsvAsTable(view, restored)) return
  view.dispatch(view.state.replaceSelection(restored), { userEvent: 'input.paste', scrollIntoView: true })
}

/**
 * Middle-click paste of the primary selection. WebKitGTK fires its paste event with empty data
 * and only offers the selection's text to the input event that follows; the editor's own paste
 * handler would take the empty event and cancel that input. So the empty event is kept from the
 * editor, and the text of the input event goes through the ordinary paste path instead.
 */
const primaryPaste = ViewPlugin.fromClass(
  class {
    private middleAt = 0
    private readonly onMouseDown = (event: MouseEvent) => {
      if (event.button === 1) this.middleAt = Date.now()
    }
    private readonly onPaste = (event: ClipboardEvent) => {
      const data = event.clipboardData
      if (Date.now() - this.middleAt > 2000 || !data || data.types.length > 0) return
      event.stopPropagation()
    }
    private readonly onBeforeInput = (event: InputEvent) => {
      if (event.inputType !== 'insertFromPaste') return
      const text = event.dataTransfer?.getData('text/plain') ?? ''
      if (!text) return
      event.preventDefault()
      event.stopPropagation()
      const view = this.view
      const [range] = event.getTargetRanges()
      if (range) {
        const from = view.posAtDOM(range.startContainer, range.startOffset)
        const to = view.posAtDOM(range.endContainer, range.endOffset)
        view.dispatch({ selection: EditorSelection.range(from, to), userEvent: 'select.pointer' })
      }
      pastePlainText(view, text)
    }

    constructor(readonly view: EditorView) {
      view.dom.addEventListener('mousedown', this.onMouseDown, true)
      view.dom.addEventListener('paste', this.onPaste, true)
      view.dom.addEventListener('beforeinput', this.onBeforeInput, true)
    }

    destroy() {
      this.view.dom.removeEventListener('mousedown', this.onMouseDown, true)
      this.view.dom.removeEventListener('paste', this.onPaste, true)
      this.view.dom.removeEventListener('beforeinput', this.onBeforeInput, true)
    }
  },
)

/** Cell pastes and tables from tab-separated text; anything else is left to the editor's own paste. */
const pasteEvents = EditorView.domEventHandlers({
  paste(event, view) {
    const text = restoreCopied(event.clipboardData?.getData('text/plain') ?? '', view.state)
    if (!text) return false
    if (pasteIntoCell(view, text) || pasteTsvAsTable(view, text)) {
      event.preventDefault()
      return true
    }
    return false
  },
})

/** The paste handler: cell pastes and tables from tab-separated text, also for middle-click pastes; anything else is the editor's own paste. */
export function pasteHandler(): Extension {
  return [primaryPaste, pasteEvents]
}
