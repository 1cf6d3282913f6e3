/**
 * Lines the first text up across views: the top margin is measured to the first text's glyph
 * box, and the Markdown view is padded so that its first capitals stand where the text view's do.
 */
import type { EditorView, ViewUpdate } from '@codemirror/view'
import { syntaxTree } from '@codemirror/language'
import { locateSettingsComment } from './settings-comment'
import { scrollerOf } from './scrolling'

/** Where the first text sits in its line: its glyph top below the line's top, and whether it is a heading. */
export interface FirstLineBox {
  top: number
  isHeading: boolean
}

/** The level of the first block when it is a heading within the first 4000 characters, else 0. */
export function firstBlockHeadingLevel(view: EditorView): number {
  const tree = syntaxTree(view.state)
  for (let node = tree.topNode.firstChild; node && node.from < 4000; node = node.nextSibling) {
    if (node.name === 'CommentBlock' || node.name === 'Frontmatter' || node.name === 'FrontMatter') continue
    const match = /^(?:ATX|Setext)Heading(\d)$/.exec(node.name)
    return match ? Number(match[1]) : 0
  }
  return 0
}

/** What the controller needs of its Editor component. */
export interface FirstLineHost {
  view(): EditorView | null
  root(): HTMLElement | null
  isPage(): boolean
  firstLinePos(): number
  setUnderToolbar(isUnder: boolean): void
}

/** The first line's measurement and the Markdown view's alignment of one Editor component. */
export class FirstLineController {
  private isUnder: boolean | null = null

  constructor(private readonly host: FirstLineHost) {}

  /** Measures the first text's glyph box in its line, or null when there is nothing to measure. */
  read(view: EditorView): FirstLineBox | null {
    const pos = this.host.firstLinePos()
    if (pos < view.viewport.from) return null
    let { node } = view.domAtPos(view.state.doc.lineAt(pos).from)
    let line: Element | null = node instanceof Element ? node : node.parentElement
    line = line?.closest('.cm-line, .cm-table-row') ?? line
    while (line?.classList.contains('cm-collapsed-line')) line = line.nextElementSibling
    if (!line || !line.classList.contains('cm-line')) return null
    if (line.classList.contains('cm-table-row')) return { top: 0, isHeading: false }
    const lineTop = line.getBoundingClientRect().top + (parseFloat(getComputedStyle(line).borderTopWidth) || 0)
    const walker = line.ownerDocument.createTreeWalker(line, NodeFilter.SHOW_TEXT)
    let box: DOMRect | null = null
    for (let text = walker.nextNode(); text; text = walker.nextNode()) {
      if (!text.textContent || text.parentElement?.closest('[contenteditable="false"]')) continue
      const range = line.ownerDocument.createRange()
      range.setStart(text, 0)
      range.setEnd(text, 1)
      box = range.getBoundingClientRect()
      break
    }
    if (!box) {
      const caret = view.coordsAtPos(view.state.doc.lineAt(pos).to)
      if (!caret) return null
      return { top: caret.top - lineTop, isHeading: line.classList.contains('cm-block--heading') }
    }
    return { top: box.top - lineTop, isHeading: line.classList.contains('cm-block--heading') }
  }

  /** Writes the measurement as the root's style variables. */
  write(box: FirstLineBox | null): void {
    const root = this.host.root()
    if (!root || !box) return
    root.style.setProperty('--caret-top', `${Math.max(0, box.top)}px`)
    root.style.setProperty('--first-line-edge', box.isHeading ? 'var(--text-heading-edge)' : 'var(--text-edge)')
  }

  /** Reads and writes at once. */
  place(): void {
    const view = this.host.view()
    if (view) this.write(this.read(view))
  }

  /** Reads and writes in the view's measure cycle. */
  measure(): void {
    const view = this.host.view()
    view?.requestMeasure({ key: 'caretTop', read: (v) => this.read(v), write: (box) => this.write(box) })
  }

  /** After an update: measures again when the geometry or the first lines changed. */
  updated(update: ViewUpdate): void {
    if (update.geometryChanged) this.checkUnderToolbar()
    let isFirstChanged = false
    if (update.docChanged) {
      const doc = update.startState.doc
      const comment = locateSettingsComment(doc)
      const lineNumber = Math.min(doc.lines, (comment ? comment.last : 1) + 2)
      const end = doc.line(lineNumber).to
      update.changes.iterChangedRanges((fromA) => {
        if (fromA <= end) isFirstChanged = true
      })
    }
    if (update.geometryChanged || isFirstChanged) this.measure()
  }

  /** Pads the Markdown view so its first capitals stand at the text view's height. */
  alignMarkdown(): void {
    const view = this.host.view()
    const root = this.host.root()
    if (!view || !root) return
    const level = firstBlockHeadingLevel(view)
    const textLine = level ? `cm-line cm-block cm-block--heading cm-block--heading-${level}` : 'cm-line'
    const probes = [
      probeEditor(root, 'cm-text', textLine, level ? `cm-heading cm-heading--${level}` : ''),
      probeEditor(root, 'cm-markdown', 'cm-line', ''),
    ]
    const [text, markdown] = probes.map((probe) => {
      const cap = probe.querySelector('.cap')!.getBoundingClientRect()
      const line = probe.querySelector('.cm-line')!.getBoundingClientRect()
      return cap.top - line.top
    })
    for (const probe of probes) probe.remove()
    root.style.setProperty('--markdown-top', `${text - markdown}px`)
    view.requestMeasure()
  }

  /** Whether the text runs under the toolbar, read in the view's measure cycle; a change goes to the window. */
  checkUnderToolbar(): void {
    const view = this.host.view()
    view?.requestMeasure({ key: 'underToolbar', read: (v) => this.isUnderToolbar(v), write: (isUnder) => this.setUnder(isUnder) })
  }

  private isUnderToolbar(view: EditorView): boolean {
    if (this.host.isPage()) return scrollerOf(view).scrollTop > 0
    const content = view.contentDOM
    const style = getComputedStyle(content)
    const top = content.getBoundingClientRect().top + (parseFloat(style.paddingTop) || 0) + Math.min(0, parseFloat(style.marginTop) || 0) * (view.scaleY || 1)
    return top < view.scrollDOM.getBoundingClientRect().top - 0.5
  }

  private setUnder(isUnder: boolean): void {
    if (isUnder === this.isUnder) return
    this.isUnder = isUnder
    this.host.setUnderToolbar(isUnder)
  }

  destroy(): void {}
}

/** A hidden editor of one line "H" that ends in a mark one cap high, for measuring. */
function probeEditor(root: HTMLElement, editorClass: string, lineClass: string, textClass: string): HTMLElement {
  const probe = root.ownerDocument.createElement('div')
  probe.className = `cm-editor probe ${editorClass}`
  probe.style.cssText = 'position: absolute; visibility: hidden; left: 0; top: 0; width: 200px'
  const content = root.ownerDocument.createElement('div')
  content.className = 'cm-content'
  const line = root.ownerDocument.createElement('div')
  line.className = lineClass
  const text = root.ownerDocument.createElement('span')
  if (textClass) text.className = textClass
  text.textContent = 'H'
  const cap = root.ownerDocument.createElement('span')
  cap.className = 'cap'
  cap.style.cssText = 'display: inline-block; width: 0; height: 1cap'
  text.appendChild(cap)
  line.appendChild(text)
  content.appendChild(line)
  probe.appendChild(content)
  root.appendChild(probe)
  return probe
}
