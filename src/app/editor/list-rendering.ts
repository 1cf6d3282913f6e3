/**
 * Hanging indents of list lines in the text view: each line of a list item is indented by the
 * width of its markers (numbers, boxes, bullets) and those of its ancestor items, measured in
 * the list's own font on a canvas, so wrapped text lines up under the item's text.
 */
import { syntaxTree } from '@codemirror/language'
import { Facet, type EditorState, type Range, type Text } from '@codemirror/state'
import { Decoration } from '@codemirror/view'
import type { SyntaxNode } from '@lezer/common'
import { isLoneEmptyListItem } from '../functions/markdown/dialect'
import { lastLineOf } from './block-structure'
import { AncestorMarkersWidget, type AncestorMarker } from './markup-widgets'
import { canvasMeasure, round4, type ListMeasure, type TextMeasure } from './list-measure'

export { canvasMeasure, listMeasure, type ListFont, type ListMeasure, type TextMeasure } from './list-measure'

/** The text measure the list rendering uses (the canvas unless a test or a host gives another). */
export const textMeasureFacet = Facet.define<TextMeasure, TextMeasure>({ combine: (values) => values[values.length - 1] ?? canvasMeasure })

/** What a list walk adds to the build of the markup decorations. */
export interface ListSink {
  line(from: number, className: string, style?: string): void
  decoration(range: Range<Decoration>): void
  atomic(from: number, to: number): void
}

/** The kind of list an item belongs to. */
export type ListKind = 'number' | 'bullet' | 'task'


const numberMarks = new Map<number, Decoration>()
const ancestorDecorations = new Map<string, Decoration>()

/** The number mark of a column width, shared by every number of that width. */
function numberMark(column: number): Decoration {
  let mark = numberMarks.get(column)
  if (!mark) numberMarks.set(column, (mark = Decoration.mark({ class: 'cm-number', attributes: { style: `--number: ${column}em` } })))
  return mark
}

/** The ancestor-marker stand-in for a list of markers, as a replacement or as an inserted widget. */
function ancestorDecoration(markers: readonly AncestorMarker[], isInserted: boolean): Decoration {
  const key = `${isInserted ? '+' : '='}${JSON.stringify(markers)}`
  let decoration = ancestorDecorations.get(key)
  if (!decoration) {
    // Numbers make the keys many in long documents; a bounded cache keeps the memory flat.
    if (ancestorDecorations.size > 2000) ancestorDecorations.clear()
    const widget = new AncestorMarkersWidget(markers)
    decoration = isInserted ? Decoration.widget({ widget, side: -1 }) : Decoration.replace({ widget })
    ancestorDecorations.set(key, decoration)
  }
  return decoration
}

interface ItemMarkers {
  markers: AncestorMarker[]
  /** Width of the markers, each followed by one blank. */
  width: number
}

/** One list rendering pass over a top-level list; measures and number columns are cached per build. */
export class ListRenderer {
  private readonly columns = new Map<number, number>()

  constructor(
    private readonly state: EditorState,
    private readonly measureOf: (kind: ListKind) => ListMeasure | null,
  ) {}

  /** The number column (em) of an ordered list: the widest of its longest numbers, at least 0.9 em. */
  numberColumn(list: SyntaxNode, measure: ListMeasure): number {
    let column = this.columns.get(list.from)
    if (column !== undefined) return column
    const doc = this.state.doc
    const marks: string[] = []
    for (let item = list.firstChild; item; item = item.nextSibling) {
      const mark = item.name === 'ListItem' ? item.getChild('ListMark') : null
      if (mark) marks.push(doc.sliceString(mark.from, mark.to))
    }
    const longest = Math.max(0, ...marks.map((mark) => mark.length))
    column = round4(Math.max(0.9, ...marks.filter((mark) => mark.length === longest).map((mark) => measure.width(mark))))
    this.columns.set(list.from, column)
    return column
  }

  private kindOf(item: SyntaxNode): ListKind {
    if (item.getChild('Task')) return 'task'
    return item.parent?.name === 'OrderedList' ? 'number' : 'bullet'
  }

  private markersOf(item: SyntaxNode, measure: ListMeasure): ItemMarkers {
    const doc = this.state.doc
    const markers: AncestorMarker[] = []
    let width = 0
    const mark = item.getChild('ListMark')
    if (item.parent?.name === 'OrderedList' && mark) {
      const column = this.numberColumn(item.parent, measure)
      markers.push({ kind: 'number', text: doc.sliceString(mark.from, mark.to), column })
      width += column + measure.blank
    }
    const task = item.getChild('Task')?.getChild('TaskMarker')
    if (task) {
      markers.push({ kind: 'box', checked: /x/i.test(doc.sliceString(task.from, task.to)) })
      width += measure.box + measure.blank
    } else if (item.parent?.name === 'BulletList') {
      markers.push({ kind: 'bullet' })
      width += measure.bulletRoom + measure.blank
    }
    return { markers, width }
  }

  /** The width of the item's own markers with the blanks actually written after them. */
  private ownWidth(item: SyntaxNode, measure: ListMeasure): number {
    const doc = this.state.doc
    const mark = item.getChild('ListMark')
    if (!mark) return 0
    const lineEnd = doc.lineAt(mark.from).to
    const blanksAfter = (from: number): number => /^[ \t]*/.exec(doc.sliceString(from, lineEnd))![0].length
    let width = 0
    if (item.parent?.name === 'OrderedList') width += this.numberColumn(item.parent, measure) + blanksAfter(mark.to) * measure.blank
    const task = item.getChild('Task')?.getChild('TaskMarker')
    if (task) width += measure.box + blanksAfter(task.to) * measure.blank
    else if (item.parent?.name === 'BulletList') width += measure.bulletRoom + blanksAfter(mark.to) * measure.blank
    return width
  }

  /**
   * Decorates the lines of a top-level list from `fromLine` (its first line in the walked range)
   * to its end or to `toLine`, the walked range's last line, whichever comes first: the lines
   * beyond are not drawn, and walking them made a key in a long list cost the rest of the list.
   */
  render(list: SyntaxNode, fromLine: number, toLine: number, sink: ListSink): void {
    const doc = this.state.doc
    const first = Math.max(doc.lineAt(list.from).number, fromLine)
    let last = lastLineOf(doc, list)
    if (last < doc.lines && /^[ \t]+$/.test(doc.line(last + 1).text)) last++
    last = Math.min(last, toLine)
    const kind = this.kindOf(list.firstChild ?? list)
    const measure = this.measureOf(kind)
    for (let number = first; number <= last; number++) {
      const line = doc.line(number)
      const isBlank = !/\S/.test(line.text)
      if (isBlank && (line.text === '' || number === 1 || !/\S/.test(doc.line(number - 1).text))) continue
      const item = this.itemOf(list, line, isBlank)
      if (!item || isLoneEmptyListItem(doc, item)) continue
      const itemMeasure = this.measureOf(this.kindOf(item)) ?? measure
      if (!itemMeasure) continue
      if (item.parent?.name === 'OrderedList') {
        const mark = item.getChild('ListMark')
        if (mark && doc.lineAt(mark.from).number === number) {
          const column = this.numberColumn(item.parent, itemMeasure)
          sink.decoration(numberMark(column).range(mark.from, mark.to))
        }
      }
      this.renderLine(doc, line, item, itemMeasure, sink)
    }
  }

  private itemOf(list: SyntaxNode, line: { from: number; text: string }, isBlank: boolean): SyntaxNode | null {
    const pos = isBlank ? line.from - 1 : line.from + line.text.search(/\S/)
    for (let node: SyntaxNode | null = syntaxTree(this.state).resolve(pos, isBlank ? -1 : 1); node; node = node.parent) {
      if (node.from < list.from) break
      if (node.name === 'ListItem') return node
    }
    return null
  }

  private renderLine(doc: Text, line: { number: number; from: number; to: number; text: string }, item: SyntaxNode, measure: ListMeasure, sink: ListSink): void {
    const chain: SyntaxNode[] = []
    for (let node: SyntaxNode | null = item.parent; node; node = node.parent) if (node.name === 'ListItem') chain.unshift(node)
    const depth = chain.length
    const isFirst = doc.lineAt(item.from).number === line.number
    const ancestors = chain.map((ancestor) => this.markersOf(ancestor, this.measureOf(this.kindOf(ancestor)) ?? measure))
    const ancestorWidth = ancestors.reduce((sum, entry) => sum + entry.width, 0)
    const hang = round4(ancestorWidth + this.ownWidth(item, measure))
    let className = 'cm-hanging'
    if (depth > 0) className += isFirst ? ' cm-nested-item' : ' cm-item-line'
    else if (!isFirst) className += ' cm-item-line'
    sink.line(line.from, className, `--hang: ${hang}em`)
    const indent = /^[ \t]*/.exec(line.text)![0].length
    if (isFirst) {
      if (depth === 0) return
      const mark = item.getChild('ListMark')
      const end = mark ? mark.from : line.from + indent
      const markers = ancestors.flatMap((entry) => entry.markers)
      if (end > line.from) sink.decoration(ancestorDecoration(markers, false).range(line.from, end))
      else sink.decoration(ancestorDecoration(markers, true).range(line.from))
      return
    }
    const markers = [...ancestors.flatMap((entry) => entry.markers), ...this.markersOf(item, measure).markers]
    if (indent > 0) {
      sink.decoration(ancestorDecoration(markers, false).range(line.from, line.from + indent))
      sink.atomic(line.number > 1 ? doc.line(line.number - 1).to : line.from, line.from + indent)
    } else {
      sink.decoration(ancestorDecoration(markers, true).range(line.from))
    }
  }
}
