/**
 * What drags draw: the decorations that open a gap and move lines aside, the classes and
 * variables on a table's rows while its columns are resized, slid or bumped, the slide of dropped
 * lines, and the styles of grips, lifted copies and cards.
 */
import { StateEffect, StateField, type Range } from '@codemirror/state'
import { Decoration, EditorView, type DecorationSet } from '@codemirror/view'
import { slideEffect } from './block-moves'

/** The drag decorations: the source's lines leave a gap, the lines in between move aside. */
export const dragLinesEffect = StateEffect.define<{
  gap: { from: number; to: number }
  lines: { from: number; to: number }
  shift: { from: number; to: number; offset: number } | null
  /** Row drags: the row that is drawn as the table's last one, and the last one that no longer is. */
  rowLast?: number | null
  rowNotLast?: number | null
  isSliding?: boolean
} | null>()

/** Classes and style variables on a table's row lines: the widths while resizing, column slides and bumps. */
export const resizeEffect = StateEffect.define<{ rows: number[]; style: string; className?: string } | null>()

export const dragField = StateField.define<DecorationSet>({
  create: () => Decoration.none,
  update(value, tr) {
    let next = tr.docChanged ? Decoration.none : value
    for (const effect of tr.effects) {
      if (effect.is(dragLinesEffect)) {
        const spec = effect.value
        if (!spec) {
          next = Decoration.none
          continue
        }
        const marks: Range<Decoration>[] = []
        const doc = tr.state.doc
        for (let n = Math.max(1, spec.lines.from); n <= Math.min(doc.lines, spec.lines.to); n++) {
          const isGap = n >= spec.gap.from && n <= spec.gap.to
          const isShifted = spec.shift && n >= spec.shift.from && n <= spec.shift.to
          const rowClass = n === spec.rowLast ? ' cm-dnd-row-last' : n === spec.rowNotLast ? ' cm-dnd-row-not-last' : ''
          const sliding = spec.isSliding ? ' cm-dnd-rows-sliding' : ''
          marks.push(
            Decoration.line({
              class: (isGap ? 'cm-dnd-gap' : 'cm-dnd-line') + rowClass + sliding,
              attributes: isShifted ? { style: `transform: translateY(${spec.shift!.offset}px)` } : {},
            }).range(doc.line(n).from),
          )
        }
        next = Decoration.set(marks, true)
      } else if (effect.is(resizeEffect)) {
        const spec = effect.value
        next = spec
          ? Decoration.set(spec.rows.filter((n) => n <= tr.state.doc.lines).map((n) => Decoration.line({ class: spec.className ?? 'cm-table-resizing', attributes: { style: spec.style } }).range(tr.state.doc.line(n).from)), true)
          : Decoration.none
      }
    }
    return next
  },
  provide: (field) => EditorView.decorations.from(field),
})

/** The cells of a drawn table row, and the column edges they give. */
export function columnEdges(row: HTMLElement): number[] {
  const cells = [...row.querySelectorAll<HTMLElement>('.cm-table-cell')]
  const seen = new Set<number>()
  const edges: number[] = []
  cells.forEach((cell) => {
    const column = Number(/cm-col-(\d+)/.exec(cell.className)?.[1] ?? -1)
    if (column < 0 || seen.has(column)) return
    seen.add(column)
    const box = cell.getBoundingClientRect()
    if (edges.length === 0) edges.push(box.left)
    edges.push(box.right)
  })
  return edges
}

/** The line element at a document position, or null outside the drawn part. */
export function lineElementAt(view: EditorView, pos: number): HTMLElement | null {
  if (pos < view.viewport.from || pos > view.viewport.to) return null
  const { node } = view.domAtPos(pos)
  const element = node instanceof HTMLElement ? node : node.parentElement
  return element?.closest('.cm-line') ?? null
}

/** The dropped lines glide from where the lifted copy was let go to their new place. */
export function slideDropped(view: EditorView, from: number, to: number, previewTop: number): void {
  if (from < 1 || from > view.state.doc.lines) return
  const pos = view.state.doc.line(from).from
  if (pos < view.viewport.from || pos > view.viewport.to) return
  const block = view.lineBlockAt(pos)
  const lineTopOnScreen = view.documentTop + block.top
  const offset = (previewTop - lineTopOnScreen) / (view.scaleY || 1)
  if (Math.abs(offset) < 0.5) return
  const lines = [{ from, to: Math.min(to, view.state.doc.lines), offset }]
  view.dispatch({ effects: slideEffect.of({ lines, phase: 'from' }) })
  // Any edit meanwhile ends the slide: its lines would no longer be the dropped ones.
  const doc = view.state.doc
  requestAnimationFrame(() => requestAnimationFrame(() => {
    if (view.state.doc !== doc) return
    view.dispatch({ effects: slideEffect.of({ lines, phase: 'to' }) })
    setTimeout(() => {
      if (view.state.doc === doc) view.dispatch({ effects: slideEffect.of({ lines, phase: 'done' }) })
    }, 200)
  }))
}

// Rules per column index: the widths while resizing, the offsets of sliding columns and the bumped column.
const resizeColumns = Object.fromEntries(
  Array.from({ length: 64 }, (_, i) => [
    [`.cm-table-resizing .cm-col-${i}`, { width: `var(--resize-w-${i}) !important` }],
    [`.cm-dnd-columns .cm-col-${i}`, { transform: `translateX(var(--dnd-shift-${i}, 0px))` }],
    [`.cm-dnd-gap-col-${i} .cm-col-${i}`, { visibility: 'hidden' }],
    [`.cm-col-bump-${i}.cm-bump-left-a .cm-col-${i}`, { animation: 'cm-col-bump-left-a var(--bump-duration) ease-out' }],
    [`.cm-col-bump-${i}.cm-bump-left-b .cm-col-${i}`, { animation: 'cm-col-bump-left-b var(--bump-duration) ease-out' }],
    [`.cm-col-bump-${i}.cm-bump-right-a .cm-col-${i}`, { animation: 'cm-col-bump-right-a var(--bump-duration) ease-out' }],
    [`.cm-col-bump-${i}.cm-bump-right-b .cm-col-${i}`, { animation: 'cm-col-bump-right-b var(--bump-duration) ease-out' }],
  ]).flat(),
)

/** The keyframes of a column bump: out by the distance, back a little past rest, then still. */
const columnBumpFrames = (sign: number) => ({
  '0%, 100%': { transform: 'translateX(0)' },
  '30%': { transform: `translateX(calc(${sign} * var(--bump)))` },
  '65%': { transform: `translateX(calc(${-sign * 0.375} * var(--bump)))` },
})

export const dragTheme = EditorView.baseTheme({
  '.cm-dnd-handle': {
    position: 'absolute',
    width: 'var(--dnd-handle-width)',
    height: 'var(--dnd-handle-height)',
    borderRadius: '3px',
    cursor: 'grab',
    opacity: '0',
    pointerEvents: 'none',
    zIndex: '5',
    backgroundImage: 'radial-gradient(circle, currentColor 1.2px, transparent 1.5px)',
    backgroundSize: '6px 6px',
    color: 'var(--color--text--secondary, #888)',
    transition: 'opacity 120ms',
  },
  '.cm-dnd-handle.is-visible': { opacity: '1', pointerEvents: 'auto' },
  '.cm-dnd-column-handle': { width: 'var(--dnd-handle-height)', height: 'var(--dnd-handle-width)' },
  '.cm-dnd-handle:hover': { background: 'rgb(127 127 127 / 18%)', backgroundImage: 'radial-gradient(circle, currentColor 1.2px, transparent 1.5px)', backgroundSize: '6px 6px' },
  '.cm-scroller.cm-table-resize': { cursor: 'col-resize' },
  '.cm-dnd-preview': {
    position: 'absolute',
    left: '0',
    right: '0',
    height: 'auto',
    pointerEvents: 'none',
    zIndex: '6',
    opacity: 'var(--dnd-preview-opacity)',
    background: 'transparent',
  },
  '.cm-dnd-preview .cm-scroller': { overflow: 'visible', height: 'auto', background: 'transparent' },
  '.cm-dnd-preview .cm-editor': { background: 'transparent' },
  '.cm-dnd-preview .cm-content': { position: 'relative' },
  '.cm-dnd-preview .cm-content::before': {
    content: '""',
    position: 'absolute',
    left: 'var(--card-left, 0)',
    top: 'var(--card-top, 0)',
    width: 'var(--card-width, 100%)',
    height: 'var(--card-height, 100%)',
    zIndex: '-1',
    borderRadius: '8px',
    opacity: '0',
    background: 'var(--color--background--primary, #fff)',
    boxShadow: '0 4px 16px rgb(0 0 0 / 18%)',
    transition: 'opacity 150ms',
  },
  '.cm-dnd-preview--square .cm-content::before': { borderRadius: '0' },
  '.cm-dnd-preview--code .cm-content::before': { borderRadius: '4px' },
  '.cm-dnd-preview.is-lifted .cm-content::before': { opacity: '1' },
  '.cm-dnd-gap': { visibility: 'hidden' },
  '.cm-dnd-row-last .cm-table-cell': { borderBottomWidth: '1px !important' },
  '.cm-dnd-row-not-last .cm-table-cell': { borderBottomWidth: '0 !important' },
  '.cm-dnd-sliding .cm-table-cell, [class*="cm-dnd-gap-col-"] .cm-table-cell': { transition: 'transform var(--move-duration, 150ms) ease' },
  '.cm-dnd-instant .cm-table-cell': { transition: 'none' },
  '@keyframes cm-col-bump-left-a': columnBumpFrames(-1),
  '@keyframes cm-col-bump-left-b': columnBumpFrames(-1),
  '@keyframes cm-col-bump-right-a': columnBumpFrames(1),
  '@keyframes cm-col-bump-right-b': columnBumpFrames(1),
  '.cm-dnd-line': { transition: 'transform var(--move-duration, 150ms) ease' },
  ...resizeColumns,
})

