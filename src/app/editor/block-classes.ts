/**
 * The block classes on the editor's lines in both views: "cm-block cm-block--<type>" with the
 * level or list kind, the first and last line of each block, and the types of its neighbours.
 */
import { syntaxTree } from '@codemirror/language'
import { RangeSetBuilder, type EditorState } from '@codemirror/state'
import { Decoration, ViewPlugin, type DecorationSet, type EditorView, type ViewUpdate } from '@codemirror/view'
import { blockRangesIn, type BlockRange } from './block-structure'
import { idleTask, type IdleTask } from './idle-task'


function neighbourType(range: BlockRange, other: BlockRange | undefined): string | null {
  if (!other) return null
  if (range.type === 'listItem' && other.type === 'listItem' && (range.list !== other.list || range.kind !== other.kind)) return 'otherList'
  return other.type
}

function baseClass(range: BlockRange): string {
  let name = `cm-block cm-block--${range.type}`
  if (range.type === 'heading') name += ` cm-block--level-${range.level}`
  if (range.type === 'listItem' && range.kind) name += ` cm-list--${range.kind}`
  return name
}

const lineDecorations = new Map<string, Decoration>()

/** One line decoration per class text, shared by every line that has it. */
function lineDecoration(className: string): Decoration {
  let decoration = lineDecorations.get(className)
  if (!decoration) {
    const attributes: Record<string, string> = { class: className }
    if (className.includes('cm-block--code')) attributes.spellcheck = 'false'
    lineDecorations.set(className, (decoration = Decoration.line({ attributes })))
  }
  return decoration
}

/** The line classes of the blocks meeting the visible ranges (and the caret's line). */
export function blockLineClasses(state: EditorState, visible: readonly { from: number; to: number }[]): Map<number, string> {
  const doc = state.doc
  const wanted: { from: number; to: number }[] = visible.map((range) => ({ from: doc.lineAt(range.from).from, to: doc.lineAt(range.to).to }))
  const caret = doc.lineAt(state.selection.main.head)
  if (!wanted.some((range) => caret.from >= range.from && caret.from <= range.to)) wanted.push({ from: caret.from, to: caret.to })
  const classes = new Map<number, string>()
  for (const window of wanted) {
    const ranges = blockRangesIn(state, window.from, window.to, { withNeighbours: true })
    ranges.forEach((range, index) => {
      if (range.to < window.from || range.from > window.to) return
      let first = doc.lineAt(range.from).number
      if (range.hasOwnLine && range.type !== 'table') first++
      const last = doc.lineAt(range.to).number
      const base = baseClass(range)
      const before = neighbourType(range, ranges[index - 1])
      const after = neighbourType(range, ranges[index + 1])
      for (let number = Math.max(first, doc.lineAt(window.from).number); number <= Math.min(last, doc.lineAt(window.to).number); number++) {
        const line = doc.line(number)
        if (classes.has(line.from)) continue
        let name = base
        if (number === first) name += ' cm-block-first' + (before ? ` cm-after--${before}` : '')
        if (number === last) name += ' cm-block-last' + (after ? ` cm-before--${after}` : '')
        classes.set(line.from, name)
      }
    })
  }
  return classes
}

function decorationsOf(view: EditorView): { set: DecorationSet; key: string } {
  const classes = blockLineClasses(view.state, view.visibleRanges)
  const builder = new RangeSetBuilder<Decoration>()
  const entries = [...classes].sort((a, b) => a[0] - b[0])
  for (const [from, name] of entries) builder.add(from, from, lineDecoration(name))
  return { set: builder.finish(), key: entries.map(([from, name]) => `${from}:${name}`).join('\n') }
}

function crossesLines(update: ViewUpdate): boolean {
  if (update.startState.doc.lines !== update.state.doc.lines) return true
  let crosses = false
  update.changes.iterChanges((fromA, toA, _fromB, _toB, inserted) => {
    if (inserted.lines > 1 || update.startState.doc.sliceString(fromA, toA).includes('\n')) crosses = true
  })
  return crosses
}

function isInside(line: number, ranges: readonly { from: number; to: number }[]): boolean {
  return ranges.some((range) => line >= range.from && line <= range.to)
}

/**
 * Puts the block classes on the lines of the visible blocks in both views: "cm-block
 * cm-block--<type>" with the level or list kind, the first and last line of each block, and the
 * type of the block before and after it.
 */
export const blockClassPlugin = ViewPlugin.fromClass(
  class {
    decorations: DecorationSet
    private key: string
    private pending: { set: DecorationSet; key: string } | null = null
    private readonly idle: IdleTask

    constructor(readonly view: EditorView) {
      const built = decorationsOf(view)
      this.decorations = built.set
      this.key = built.key
      this.idle = idleTask(() => this.check())
    }

    update(update: ViewUpdate): void {
      if (this.pending) {
        this.decorations = this.pending.set
        this.key = this.pending.key
        this.pending = null
        if (!update.docChanged && !update.viewportChanged) return
      }
      const oldHead = update.startState.selection.main.head
      const oldLine = update.state.doc.lineAt(update.docChanged ? update.changes.mapPos(oldHead) : oldHead).from
      const newLine = update.state.doc.lineAt(update.state.selection.main.head).from
      const visible = this.view.visibleRanges
      const caretMoved = update.selectionSet && oldLine !== newLine && (!isInside(oldLine, visible) || !isInside(newLine, visible))
      if (update.viewportChanged || (update.docChanged && crossesLines(update)) || caretMoved) {
        const built = decorationsOf(this.view)
        this.decorations = built.set
        this.key = built.key
        return
      }
      if (update.docChanged) {
        this.decorations = this.decorations.map(update.changes)
        this.idle()
      } else if (syntaxTree(update.state) !== syntaxTree(update.startState)) {
        this.idle()
      }
    }

    /** Rebuilds and hands the new decorations over only when they differ. */
    check(): void {
      const built = decorationsOf(this.view)
      if (built.key === this.key) return
      this.pending = built
      this.view.dispatch({})
    }

    destroy(): void {
      this.idle.cancel()
    }
  },
  { decorations: (plugin) => plugin.decorations },
)

/** The block classes, as the editor's base set takes them. */
export function blockClasses() {
  return blockClassPlugin
}
