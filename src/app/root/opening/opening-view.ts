/**
 * The opening view: the first screenful of the opened document drawn as static elements in the
 * shape of the editor's text view (its root, scroller, content and line elements with the same
 * classes and look variables), laid over the page until the editor, built and laid out beneath
 * it, takes over in one frame.
 */
import { canvasMeasure, listFontFrom, listMeasure, round4 } from '@/app/editor/list-measure'
import type { OpeningLine, OpeningPart } from './opening-lines'
import type { OpeningLook } from './opening-look'
// The base rules first, so that the editor's own rules win where both set a value, as they do
// over the editor library's base theme.
import './opening-view.css'
import '@/app/editor/text-view.css'
import '@/app/editor/editor-frame.css'

/** The id of the opening view's element. */
export const openingViewId = 'opening'

function widgetBuffer(doc: Document): HTMLElement {
  const image = doc.createElement('img')
  image.className = 'cm-widgetBuffer'
  image.setAttribute('aria-hidden', 'true')
  return image
}

function drawParts(doc: Document, into: HTMLElement, parts: readonly OpeningPart[]): void {
  for (const part of parts) {
    if (part.kind === 'text') into.append(part.text)
    else if (part.kind === 'mark') {
      const span = doc.createElement('span')
      span.className = part.className
      drawParts(doc, span, part.parts)
      into.append(span)
    } else if (part.kind === 'widget') {
      const widget = doc.createElement('span')
      widget.className = part.className
      widget.setAttribute('contenteditable', 'false')
      into.append(widgetBuffer(doc), widget, widgetBuffer(doc))
    } else {
      // A hidden mark is an empty uneditable element between two widget buffers, as the editor draws it.
      const hidden = doc.createElement('span')
      hidden.setAttribute('contenteditable', 'false')
      into.append(widgetBuffer(doc), hidden, widgetBuffer(doc))
    }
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
 * Gives list items their hanging indent, measured in the list's font as the editor measures it:
 * a bullet's room, or the number column of the list (its widest numbers, at least 0.9 em), and
 * one blank.
 */
function hangItems(editor: HTMLElement, content: HTMLElement, lines: readonly [HTMLElement, OpeningLine][]): void {
  const style = getComputedStyle(editor)
  const contentFamily = getComputedStyle(content).fontFamily
  const read = (name: string) => style.getPropertyValue(name).trim()
  const measureOf = (kind: 'bullet' | 'number') => listMeasure(listFontFrom(read, kind, contentFamily), canvasMeasure)
  const bullet = measureOf('bullet')
  const number = measureOf('number')
  for (const [element, line] of lines) {
    if (line.hangs === 'bullet') {
      if (bullet) element.style.cssText = `--hang: ${round4(bullet.bulletRoom + bullet.blank)}em`
    } else if (line.hangs && number) {
      const marks = line.hangs.numbers
      const longest = Math.max(0, ...marks.map((mark) => mark.length))
      const column = round4(Math.max(0.9, ...marks.filter((mark) => mark.length === longest).map((mark) => number.width(mark))))
      element.style.cssText = `--hang: ${round4(column + number.blank)}em`
      element.querySelector<HTMLElement>('.cm-number')?.style.setProperty('--number', `${column}em`)
    }
  }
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
  const hanging: [HTMLElement, OpeningLine][] = []
  for (const line of lines) {
    const element = make(['cm-line', ...line.classes].join(' '))
    drawParts(doc, element, line.parts)
    content.append(element)
    if (line.hangs) hanging.push([element, line])
  }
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
  doc.body.append(view)
  if (hanging.length) hangItems(editor, content, hanging)
  placeFirstLine(root, content)
  return view
}

/** Removes the opening view, if it is there. */
export function removeOpeningView(doc: Document = document): void {
  doc.getElementById(openingViewId)?.remove()
}
