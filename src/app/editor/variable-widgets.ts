/**
 * Variables in the text view: a reference "{{ name }}" shows its value (the front matter entry,
 * the title, the file's name or date) in place, as one atomic widget; a reference without a
 * value keeps its text, greyed. Page variables have no value outside the pages.
 */
import { syntaxTree } from '@codemirror/language'
import { Facet, RangeSet, type EditorState, type Extension, type Range } from '@codemirror/state'
import { Decoration, EditorView, ViewPlugin, WidgetType, type DecorationSet, type ViewUpdate } from '@codemirror/view'
import type { SyntaxNode } from '@lezer/common'
import { frontMatterValues } from '../functions/markdown/front-matter'
import { variablePattern, variableValue, type VariableValues } from '../functions/markdown/variables'

/** The file's values of the variables: its name and its modification date, each null when unknown. */
export type FileVariableValues = () => { file: string | null; date: string | null }

/** Where the editor gets the file's variable values from (the exporting part's values). */
export const variableValuesFacet = Facet.define<FileVariableValues, FileVariableValues>({
  combine: (values) => values[values.length - 1] ?? (() => ({ file: null, date: null })),
})

/** Shows a variable's value in place of its reference. */
class VariableWidget extends WidgetType {
  constructor(
    readonly value: string,
    readonly around: string,
  ) {
    super()
  }

  eq(other: VariableWidget): boolean {
    return other.value === this.value && other.around === this.around
  }

  toDOM(): HTMLElement {
    const element = document.createElement('span')
    element.className = this.around ? `cm-variable ${this.around}` : 'cm-variable'
    element.textContent = this.value
    return element
  }
}

/** The classes of the marks around a reference, which a widget's own element has to carry itself. */
function aroundClasses(state: EditorState, pos: number): string {
  const classes: string[] = []
  for (let node: SyntaxNode | null = syntaxTree(state).resolveInner(pos, 1); node; node = node.parent) {
    const heading = /^(?:ATX|Setext)Heading([1-6])$/.exec(node.name)
    if (heading) classes.push(`cm-heading cm-heading--${heading[1]}`)
    else if (node.name === 'StrongEmphasis') classes.push('cm-strong')
    else if (node.name === 'Emphasis') classes.push('cm-emphasis')
    else if (node.name === 'Strikethrough') classes.push('cm-strikethrough')
  }
  return classes.join(' ')
}

const missing = Decoration.mark({ class: 'cm-variable missing' })

/** The text of a level-1 ATX heading without its marks. */
function headingText(state: EditorState, heading: SyntaxNode): string {
  const doc = state.doc
  let text = ''
  let at = heading.from
  syntaxTree(state).iterate({
    from: heading.from,
    to: heading.to,
    enter: (ref) => {
      if (!/Mark$/.test(ref.name) || ref.from < at) return
      text += doc.sliceString(at, ref.from)
      at = ref.to
    },
  })
  text += doc.sliceString(at, heading.to)
  return text.replace(/\s+/g, ' ').trim()
}

/**
 * The variable values of the editor: the front matter's entries, its title or else the text of
 * the first level-1 heading, and the file's name and date.
 */
export function editorVariableValues(state: EditorState): VariableValues {
  const tree = syntaxTree(state)
  const first = tree.topNode.firstChild
  const head = first?.name === 'Frontmatter' ? state.doc.sliceString(first.from, Math.min(state.doc.length, first.to + 1)) : ''
  const front = head ? frontMatterValues(head) : { title: null, author: null, meta: {} }
  let title = front.title
  if (!title) {
    for (let node = first; node; node = node.nextSibling) {
      if (node.name === 'ATXHeading1') {
        title = headingText(state, node) || null
        break
      }
    }
  }
  const file = state.facet(variableValuesFacet)()
  return { title, author: front.author, meta: front.meta, file: file.file, date: file.date }
}

const excluded = /^(?:InlineCode|FencedCode|CodeBlock|Frontmatter|CommentBlock|Comment|HTMLBlock)$/

function isExcluded(state: EditorState, pos: number): boolean {
  for (let node: SyntaxNode | null = syntaxTree(state).resolveInner(pos, 1); node; node = node.parent) {
    if (excluded.test(node.name) && node.from <= pos) return true
  }
  return false
}

/** The variable decorations of the visible ranges and their atomic ranges. */
export function variableDecorations(view: EditorView): DecorationSet {
  const state = view.state
  const ranges: Range<Decoration>[] = []
  let values: VariableValues | null = null
  for (const visible of view.visibleRanges) {
    const text = state.doc.sliceString(visible.from, visible.to)
    if (!text.includes('{{')) continue
    for (const match of text.matchAll(variablePattern)) {
      const from = visible.from + match.index
      const to = from + match[0].length
      if (isExcluded(state, from)) continue
      values ??= editorVariableValues(state)
      const value = variableValue(match[1], values)
      ranges.push(value === null ? missing.range(from, to) : Decoration.replace({ widget: new VariableWidget(value, aroundClasses(state, from)) }).range(from, to))
    }
  }
  return Decoration.set(ranges, true)
}

const variablePlugin = ViewPlugin.fromClass(
  class {
    decorations: DecorationSet

    constructor(view: EditorView) {
      this.decorations = variableDecorations(view)
    }

    update(update: ViewUpdate): void {
      const facetChanged = update.startState.facet(variableValuesFacet) !== update.state.facet(variableValuesFacet)
      if (update.docChanged || update.viewportChanged || facetChanged || syntaxTree(update.state) !== syntaxTree(update.startState)) {
        this.decorations = variableDecorations(update.view)
      }
    }
  },
  {
    decorations: (plugin) => plugin.decorations,
    provide: (plugin) =>
      EditorView.atomicRanges.of((view) => {
        const set = view.plugin(plugin)?.decorations
        if (!set) return RangeSet.empty
        // Only the shown values are atomic; a greyed reference stays editable letter by letter.
        return set.update({ filter: (_from, _to, value) => value !== missing })
      }),
  },
)

/** The variable widgets of the text view. */
export function variableWidgets(): Extension {
  return variablePlugin
}
