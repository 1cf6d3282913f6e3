/**
 * Keeps the browser's caret inside the cell's text. A caret at a cell's start or end sits, for
 * the editor, beside the hidden pipes and the cell-edge widget; the browser left to itself puts
 * its selection into that widget or the previous cell, and then draws the caret there and types
 * into the wrong node. This plugin moves the page selection into the cell's first or last text
 * node whenever the page selection changes and after every editor update.
 */
import type { Extension } from '@codemirror/state'
import { EditorView, ViewPlugin, type ViewUpdate } from '@codemirror/view'
import { tableOutsideAt } from './table-caret'
import { cellCaret, tableAt, tableCellAt } from './table-model'
import { markdownViewFacet } from './view-facets'

/** Where the one empty caret stands in a cell: its line, column and whether at the text's start or end. */
export function caretCellEdge(view: EditorView): { line: number; column: number; edge: 'start' | 'end' } | null {
  const { state } = view
  const { ranges, main } = state.selection
  if (ranges.length !== 1 || !main.empty || state.facet(markdownViewFacet) || tableOutsideAt(state)) return null
  const model = tableAt(state, main.head)
  const at = model && tableCellAt(model, main.head)
  const cell = at && model.rows[at.row].cells[at.column]
  if (!cell || main.head < cell.from || main.head > cell.to) return null
  const { start, end } = cellCaret(cell)
  if (main.head !== start && main.head !== end) return null
  return { line: model.rows[at.row].line.from, column: at.column, edge: main.head === start ? 'start' : 'end' }
}

/** A text node of a cell's own text: inside a `cm-table-cell`, not inside its edge widget. */
function isCellText(node: Node | null): node is Text {
  const parent = node?.nodeType === Node.TEXT_NODE ? node.parentElement : null
  return !!parent && !!parent.closest('.cm-table-cell') && !parent.closest('.cm-cell-edge')
}

/** The first or last text node of a cell element, leaving out the edge widget's. */
function cellTextNode(cell: Element, edge: 'start' | 'end'): Text | null {
  const walker = document.createTreeWalker(cell, NodeFilter.SHOW_TEXT, { acceptNode: (node) => (isCellText(node) ? NodeFilter.FILTER_ACCEPT : NodeFilter.FILTER_SKIP) })
  let found: Text | null = null
  while (walker.nextNode()) {
    found = walker.currentNode as Text
    if (edge === 'start') break
  }
  return found
}

/**
 * Tells the editor's DOM observer that the page selection it is about to see is where it put it,
 * so the move within the cell is not read back as a caret move (the state already has the caret
 * at the same text position). Remove when the editor offers a public way to place the page
 * selection without reading it back.
 */
function acceptPageSelection(view: EditorView, node: Node, offset: number): void {
  const observer = (view as unknown as { observer?: { setSelectionRange?: (a: { node: Node; offset: number }, h: { node: Node; offset: number }) => void } }).observer
  observer?.setSelectionRange?.({ node, offset }, { node, offset })
}

/** The line element that holds a position. */
function lineElementAt(view: EditorView, pos: number): Element | null {
  const { node, offset } = view.domAtPos(pos)
  const element = node === view.contentDOM ? node.childNodes[offset] ?? null : node
  if (!element) return null
  return (element.nodeType === Node.ELEMENT_NODE ? (element as Element) : element.parentElement)?.closest('.cm-line') ?? null
}

function keep(view: EditorView, isTextChange: boolean): void {
  // Reading the page selection makes the browser lay the page out at once, in the middle of the
  // editor's update; outside tables there is nothing to keep, so it is not read there.
  const where = caretCellEdge(view)
  const isRedrawn = isTextChange && isInTable(view)
  if (!where && !isRedrawn) return
  if (!view.hasFocus) return
  const selection = view.root instanceof Document ? view.root.getSelection() : document.getSelection()
  if (!selection) return
  if (where && !isCellText(selection.focusNode)) {
    const lineElement = lineElementAt(view, where.line)
    const cells = lineElement ? [...lineElement.querySelectorAll(`.cm-table-cell.cm-col-${where.column}:not(.cm-table-empty)`)] : []
    const cell = where.edge === 'start' ? cells[0] : cells[cells.length - 1]
    const text = cell && cellTextNode(cell, where.edge)
    if (text) {
      const offset = where.edge === 'start' ? 0 : text.length
      selection.collapse(text, offset)
      acceptPageSelection(view, text, offset)
      return
    }
  }
  // After an edit in a cell the browser can keep drawing its caret at the old place until the
  // selection is set again.
  if (isRedrawn && selection.focusNode && selection.isCollapsed) {
    const { focusNode, focusOffset } = selection
    selection.collapse(focusNode, focusOffset)
  }
}

function isInTable(view: EditorView): boolean {
  const head = view.state.selection.main.head
  const model = tableAt(view.state, head)
  return !!model && head >= model.from && head <= model.to
}

/** The cell keeper: after each update and each page selection change. */
export function tableCellKeeper(): Extension {
  return ViewPlugin.fromClass(
    class {
      private readonly onSelectionChange = () => keep(this.view, false)
      constructor(readonly view: EditorView) {
        view.dom.ownerDocument.addEventListener('selectionchange', this.onSelectionChange)
      }
      update(update: ViewUpdate) {
        const isTextChange = update.docChanged
        // The editor writes the page selection after its plugins have updated.
        queueMicrotask(() => keep(this.view, isTextChange))
      }
      destroy() {
        this.view.dom.ownerDocument.removeEventListener('selectionchange', this.onSelectionChange)
      }
    },
  )
}
