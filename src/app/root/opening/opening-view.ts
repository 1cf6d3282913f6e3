/**
 * The opening view: the first screenful of the opened document drawn as static elements in the
 * shape of the editor's text view (its root, scroller, content and line elements with the same
 * classes and look variables), laid over the page until the editor, built and laid out beneath
 * it, takes over in one frame.
 */
import { canvasMeasure, listFontFrom, listMeasure, round4, type ListMeasure } from '@/app/editor/list-measure'
import type { ItemHang, ItemMarker, ListKind, NumberColumn, OpeningLine, OpeningPart } from './opening-lines'
import type { OpeningLook } from './opening-look'
// The base rules first, so that the editor's own rules win where both set a value, as they do
// over the editor library's base theme.
import './opening-view.css'
import '@/app/editor/text-view.css'
import '@/app/editor/editor-frame.css'

/** The id of the opening view's element. */
export const openingViewId = 'opening'

/** The key-cap face's characters, as the application registers it (`keyCapRange`, which the tests check). */
export const openingKeyCapRange = 'U+2318, U+2325, U+21E7, U+2303, U+23CE, U+21E5, U+2190-2193, U+21BA, U+25B2, U+25B6, U+25BC, U+25C0'

/** Line classes whose lines paint their own background or rule, where a line box a pixel off shows. */
const paintedLines = ['cm-quote-line', 'cm-rule-line', 'cm-block--code']

/**
 * Registers the key-cap face that the interface stack names first, as the application does once
 * it mounts. In the web view the first face of a stack sets a line's metrics even where none of
 * its characters are drawn, so without it a line box sits a pixel apart from the editor's. Only
 * lines that paint their own background (quote bars, rules, code blocks) show that, and only for
 * them is the face worth its load before the first frame (measured: about 35 ms of the first
 * frame; for a view of text alone it is left to the application).
 */
function addKeyCapFace(doc: Document): void {
  const file = new URL('../../functions/fonts/files/InterKeys.ttf', import.meta.url).href
  // A style sheet's face, as the first style sheet's others: a face added to the font set from a
  // script comes into the web view's line metrics only after the first layout has used others.
  const style = doc.createElement('style')
  style.textContent = `@font-face { font-family: 'Keys'; src: url(${JSON.stringify(file)}); font-weight: 100 900; unicode-range: ${openingKeyCapRange}; }`
  doc.head.append(style)
}

function widgetBuffer(doc: Document): HTMLElement {
  const image = doc.createElement('img')
  image.className = 'cm-widgetBuffer'
  image.setAttribute('aria-hidden', 'true')
  return image
}

/** An element of a tag with a class, as the editor's widgets make them. */
function element(doc: Document, tag: string, className: string): HTMLElement {
  const made = doc.createElement(tag)
  made.className = className
  return made
}

/** A task's round box; the opening view's boxes take no presses (see its style). */
function checkbox(doc: Document, checked: boolean): HTMLInputElement {
  const box = element(doc, 'input', 'cm-task-checkbox') as HTMLInputElement
  box.type = 'checkbox'
  box.checked = checked
  box.tabIndex = -1
  return box
}

/** The number columns of the lines being drawn, measured once the view is on the page. */
type Columns = (column: NumberColumn) => number | null

/** The invisible stand-ins of an item's ancestors' markers, each followed by a blank. */
function indentMarkers(doc: Document, markers: readonly ItemMarker[], columnOf: Columns): HTMLElement {
  const holder = element(doc, 'span', 'cm-list-indent')
  holder.setAttribute('aria-hidden', 'true')
  for (const marker of markers) {
    if (marker.kind === 'box') holder.append(checkbox(doc, marker.checked))
    else if (marker.kind === 'number') holder.append(numberElement(doc, marker.text, marker.column, columnOf, false))
    else holder.append(element(doc, 'span', 'cm-bullet cm-bullet--1'))
    holder.append(' ')
  }
  return holder
}

function numberElement(doc: Document, text: string, column: NumberColumn, columnOf: Columns, isShown: boolean): HTMLElement {
  const number = element(doc, 'span', 'cm-number')
  const width = columnOf(column)
  if (width !== null) number.style.setProperty('--number', `${width}em`)
  if (isShown) {
    const mark = element(doc, 'span', 'cm-mark')
    mark.textContent = text
    number.append(mark)
  } else number.textContent = text
  return number
}

/** An uneditable widget between two widget buffers, as the editor draws every replaced range. */
function widget(doc: Document, into: HTMLElement, inner: HTMLElement): void {
  inner.setAttribute('contenteditable', 'false')
  into.append(widgetBuffer(doc), inner, widgetBuffer(doc))
}

function drawParts(doc: Document, into: HTMLElement, parts: readonly OpeningPart[], columnOf: Columns): void {
  for (const part of parts) {
    if (part.kind === 'text') into.append(part.text)
    else if (part.kind === 'mark') {
      const span = element(doc, 'span', part.className)
      drawParts(doc, span, part.parts, columnOf)
      into.append(span)
    } else if (part.kind === 'widget') widget(doc, into, element(doc, 'span', part.className))
    else if (part.kind === 'checkbox') widget(doc, into, checkbox(doc, part.checked))
    else if (part.kind === 'indent') widget(doc, into, indentMarkers(doc, part.markers, columnOf))
    else if (part.kind === 'number') into.append(numberElement(doc, part.text, part.column, columnOf, true))
    else if (part.kind === 'break') into.append(doc.createElement('br'))
    // A hidden mark is an empty uneditable element between two widget buffers, as the editor draws it.
    else widget(doc, into, doc.createElement('span'))
  }
}

/** The line whose first glyph the editor measures: the first one not collapsed. */
function firstShownLine(content: HTMLElement): HTMLElement | null {
  for (const line of content.children) if (!line.classList.contains('cm-collapsed-line')) return line as HTMLElement
  return null
}

/** Where the first text's glyph sits below its line's top, as the editor measures it for its top margin. */
function placeFirstLine(root: HTMLElement, content: HTMLElement): void {
  const line = firstShownLine(content)
  if (!line) return
  const lineTop = line.getBoundingClientRect().top + (parseFloat(getComputedStyle(line).borderTopWidth) || 0)
  const doc = line.ownerDocument
  const walker = doc.createTreeWalker(line, NodeFilter.SHOW_TEXT)
  for (let text = walker.nextNode(); text; text = walker.nextNode()) {
    if (!text.textContent) continue
    const range = doc.createRange()
    range.setStart(text, 0)
    range.setEnd(text, 1)
    const top = range.getBoundingClientRect().top - lineTop
    root.style.setProperty('--caret-top', `${Math.max(0, top)}px`)
    root.style.setProperty('--first-line-edge', line.classList.contains('cm-block--heading') ? 'var(--text-heading-edge)' : 'var(--text-edge)')
    return
  }
}

/**
 * The list measures of the opening view, read from the look as the editor reads them: per list
 * kind its font's widths, and per numbered list its column, the widest of its longest numbers
 * (at least 0.9 em) in the font of its first item's kind.
 */
function listMeasures(editor: HTMLElement, content: HTMLElement) {
  const style = getComputedStyle(editor)
  const contentFamily = getComputedStyle(content).fontFamily
  const read = (name: string) => style.getPropertyValue(name).trim()
  const measures = new Map<ListKind, ListMeasure | null>()
  const measureOf = (kind: ListKind) => {
    if (!measures.has(kind)) measures.set(kind, listMeasure(listFontFrom(read, kind, contentFamily), canvasMeasure))
    return measures.get(kind) ?? null
  }
  const columns = new Map<NumberColumn, number | null>()
  const columnOf = (column: NumberColumn): number | null => {
    if (!columns.has(column)) {
      const measure = measureOf(column.kind)
      const longest = Math.max(0, ...column.marks.map((mark) => mark.length))
      const widths = column.marks.filter((mark) => mark.length === longest).map((mark) => measure?.width(mark) ?? 0)
      columns.set(column, measure ? round4(Math.max(0.9, ...widths)) : null)
    }
    return columns.get(column) ?? null
  }
  /** The hanging indent of a list line in em: each item's markers with one blank after each; null without measures. */
  const hangOf = (hangs: readonly ItemHang[]): number | null => {
    let width = 0
    for (const hang of hangs) {
      const measure = measureOf(hang.kind)
      if (!measure) return null
      for (const marker of hang.markers) {
        const column = marker.kind === 'number' ? columnOf(marker.column) : null
        if (marker.kind === 'number' && column === null) return null
        width += (marker.kind === 'number' ? column! : marker.kind === 'box' ? measure.box : measure.bulletRoom) + measure.blank
      }
    }
    return round4(width)
  }
  return { columnOf, hangOf }
}

/** Draws the opening view over the page and places its first line as the editor will. */
export function drawOpeningView(lines: readonly OpeningLine[], look: OpeningLook, doc: Document = document): HTMLElement {
  const make = (className: string, tag = 'div') => {
    const element = doc.createElement(tag)
    element.className = className
    return element
  }
  const view = make('opening-view')
  view.id = openingViewId
  view.setAttribute('aria-hidden', 'true')
  const root = make(['editor', ...look.classes].join(' '))
  for (const [name, value] of Object.entries(look.style)) {
    if (name.startsWith('--')) root.style.setProperty(name, value)
    else root.style.setProperty(name.replace(/[A-Z]/g, (c) => `-${c.toLowerCase()}`), value)
  }
  const scroller = make('scroller')
  const editor = make('cm-editor cm-text')
  const cmScroller = make('cm-scroller')
  const content = make('cm-content cm-lineWrapping')
  content.style.tabSize = '4'
  // Measures read the look's variables, so the root must be on the page before the lines are made.
  const lineElements: [HTMLElement, OpeningLine][] = lines.map((line) => [make(['cm-line', ...line.classes].join(' ')), line])
  cmScroller.append(content)
  editor.append(cmScroller)
  scroller.append(editor)
  root.append(make('band'), scroller)
  const center = make('center', 'main')
  center.append(root)
  const main = make('main')
  main.append(center)
  const app = make('app')
  app.append(main)
  view.append(app)
  if (lines.some((line) => line.classes.some((name) => paintedLines.includes(name)))) addKeyCapFace(doc)
  doc.body.append(view)
  const measures = lineElements.some(([, line]) => line.hangs) ? listMeasures(editor, content) : null
  const columnOf: Columns = (column) => measures?.columnOf(column) ?? null
  for (const [lineElement, line] of lineElements) {
    if (line.style) lineElement.style.cssText = line.style
    const hang = line.hangs && measures?.hangOf(line.hangs)
    if (hang !== undefined && hang !== null) lineElement.style.setProperty('--hang', `${hang}em`)
    drawParts(doc, lineElement, line.parts, columnOf)
    content.append(lineElement)
  }
  placeFirstLine(root, content)
  return view
}

/**
 * Places the first line again, as the editor does once its fonts are in: a face that loads
 * after the view is drawn (the code face of a first line that begins with code) moves its glyphs.
 */
export function placeOpeningFirstLine(view: HTMLElement): void {
  const root = view.querySelector<HTMLElement>('.editor')
  const content = view.querySelector<HTMLElement>('.cm-content')
  if (root && content) placeFirstLine(root, content)
}

/** Removes the opening view, if it is there. */
export function removeOpeningView(doc: Document = document): void {
  doc.getElementById(openingViewId)?.remove()
}
