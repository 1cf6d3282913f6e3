/**
 * The formatted look of the text view: the Markdown marks are hidden (as atomic ranges, so the
 * caret steps over them), lists get bullets, round task boxes and number columns with hanging
 * indents, quotes get bars, rules become lines, spans get their colours, and front matter,
 * settings comments, loose comments and code fences fold away. The text never changes.
 */
import { syntaxTree } from '@codemirror/language'
import { Facet, Prec, RangeSet, RangeSetBuilder, type EditorState, type Extension, type Range } from '@codemirror/state'
import { Decoration, EditorView, ViewPlugin, type DecorationSet, type ViewUpdate } from '@codemirror/view'
import type { SyntaxNode } from '@lezer/common'
import { isEmptyHeading, isLoneEmptyListItem, parseSpanSettings } from '../functions/markdown/dialect'
import { blockKeyOf, isBlockSettingsLine, ownSettingsOf } from './block-settings'
import { blockLook, blockLookFacet } from './block-look'
import { isLooseComment } from './loose-comments'
import { locateSettingsComment } from './settings-comment'
import type { SettingsRecord } from '../../config/document/schema'
import { rebuildMarkupEffect } from './editor-fonts'
import { ListRenderer, listMeasure, textMeasureFacet, type ListKind, type ListMeasure } from './list-rendering'
import { listFontFrom } from './list-measure'
import { BulletWidget, CheckboxWidget } from './markup-widgets'
import { tableDecorations } from './table-rendering'
import { tableFontsOf, type TableFonts } from './table-measure'

/** Makes the markup decorations rebuild (after fonts load, so list measures are right). */
export const markupRebuildEffect = rebuildMarkupEffect

const hidden = Decoration.replace({})
const collapsedText = Decoration.replace({})
const bulletDecorations = [1, 2, 3].map((level) => Decoration.replace({ widget: new BulletWidget(level) }))
const checkboxDecorations = [false, true].map((checked) => Decoration.replace({ widget: new CheckboxWidget(checked) }))

const lineDecorations = new Map<string, Decoration>()

/** One line decoration per class and style, shared by every line that has them. */
function lineDecoration(className: string, style: string): Decoration {
  const key = `${className}\n${style}`
  let decoration = lineDecorations.get(key)
  if (!decoration) {
    const attributes: Record<string, string> = { class: className }
    if (style) attributes.style = style
    lineDecorations.set(key, (decoration = Decoration.line({ attributes })))
  }
  return decoration
}

const spanLooks = new Map<string, Decoration | null>()

function inkColor(value: string, family: 'ink' | 'highlight'): string {
  return /^#/.test(value) ? value : `var(--${family}--${value})`
}

/**
 * The CSS variables of a span's settings text (the braces and what is between them): its text
 * colour, its background and that background's 35 % tint, and for a named highlight colour the
 * text colour that goes on it. Null when the settings do not parse or set nothing.
 */
export function spanLook(settingsText: string): Record<string, string> | null {
  const inner = settingsText.replace(/^\{/, '').replace(/\}$/, '')
  const settings = parseSpanSettings(inner)
  if (!settings) return null
  const look: Record<string, string> = {}
  if (typeof settings.color === 'string') look['--span--color'] = inkColor(settings.color, 'ink')
  const background = (settings.background as SettingsRecord | undefined)?.color
  if (typeof background === 'string') {
    const color = inkColor(background, 'highlight')
    look['--span--background'] = color
    look['--span--tint'] = `color-mix(in srgb, ${color} 35%, transparent)`
    if (!background.startsWith('#')) look['--span--highlight-text'] = `var(--highlight--${background}--text)`
  }
  return Object.keys(look).length ? look : null
}

function spanDecoration(settingsText: string): Decoration | null {
  if (spanLooks.has(settingsText)) return spanLooks.get(settingsText)!
  const look = spanLook(settingsText)
  const decoration = look
    ? Decoration.mark({
        class: 'cm-span',
        attributes: {
          style: Object.entries(look)
            .map(([name, value]) => `${name}: ${value}`)
            .join('; '),
        },
      })
    : null
  spanLooks.set(settingsText, decoration)
  return decoration
}

interface LineLook {
  className: string | null
  extra: string[]
  style: string[]
}

/** The decorations of one build: hidden ranges, widgets, marks, line looks and atomic ranges. */
class Build {
  readonly decorations: Range<Decoration>[] = []
  readonly spans: Range<Decoration>[] = []
  readonly atomic: [number, number][] = []
  readonly lines = new Map<number, LineLook>()
  readonly quoteLevels = new Map<number, number>()
  readonly collapsed = new Set<number>()
  readonly tableLines = new Set<number>()
  private fonts: TableFonts | null | undefined

  constructor(
    readonly state: EditorState,
    private readonly view: EditorView | null = null,
  ) {}

  /** The table fonts for fit columns, read once per build. */
  tableFonts(): TableFonts | null {
    if (this.fonts === undefined) this.fonts = this.view ? tableFontsOf(this.view) : null
    return this.fonts
  }

  hide(from: number, to: number): void {
    if (to <= from) return
    this.decorations.push(hidden.range(from, to))
    this.atomic.push([from, to])
  }

  /** Sets a line's class unless one was set before; `extra` classes and styles are added besides. */
  line(from: number, className: string | null, style = '', extra = false): void {
    let look = this.lines.get(from)
    if (!look) this.lines.set(from, (look = { className: null, extra: [], style: [] }))
    if (className) {
      if (extra) look.extra.push(className)
      else if (look.className === null) look.className = className
    }
    if (style) look.style.push(style)
  }

  /** Folds a line away: its text hidden and atomic from the end of the line above to the start of the one below. */
  collapse(lineNumber: number): void {
    const doc = this.state.doc
    const line = doc.line(lineNumber)
    if (this.collapsed.has(line.from)) return
    this.collapsed.add(line.from)
    this.line(line.from, 'cm-collapsed-line')
    if (line.to > line.from) this.decorations.push(collapsedText.range(line.from, line.to))
    const from = lineNumber > 1 ? doc.line(lineNumber - 1).to : line.from
    const to = lineNumber < doc.lines ? doc.line(lineNumber + 1).from : line.to
    if (to > from) this.atomic.push([from, to])
  }

  collapseNode(node: SyntaxNode): void {
    const doc = this.state.doc
    const last = doc.lineAt(Math.max(node.from, node.to - (node.to > node.from && doc.lineAt(node.to).from === node.to ? 1 : 0))).number
    for (let number = doc.lineAt(node.from).number; number <= last; number++) this.collapse(number)
  }
}

/**
 * The look's CSS variables as the editor's root element carries them. Where it is given, the
 * list measures read them here instead of from the computed style: the first build runs while
 * the view is being made, before its own style rules are in, and a computed style then costs a
 * style pass over the whole page that the first layout does over again.
 */
export const rootLookFacet = Facet.define<() => Record<string, string>, (() => Record<string, string>) | null>({
  combine: (values) => values[values.length - 1] ?? null,
})

const variableReference = /var\(\s*(--[\w-]+)\s*(?:,([^()]*))?\)/g

/** A value of the root look with its references to other variables of it put in, as the style rules do. */
function resolvedVariable(variables: Record<string, string>, name: string): string {
  let value = String(variables[name] ?? '')
  for (let depth = 0; depth < 4 && value.includes('var('); depth++) {
    value = value.replace(variableReference, (_, inner: string, fallback?: string) => String(variables[inner] ?? fallback ?? ''))
  }
  return value.trim()
}

function listFontOf(view: EditorView, kind: ListKind): ListMeasure | null {
  const variables = view.state.facet(rootLookFacet)?.() ?? null
  const style = variables ? null : getComputedStyle(view.dom)
  const read = (name: string): string => (variables ? resolvedVariable(variables, name) : (style?.getPropertyValue(name) ?? '').trim())
  // A list without a family of its own takes the text view's, as its style rules have it.
  const inherited = variables ? read('--text--font-family') || 'system-ui, sans-serif' : getComputedStyle(view.contentDOM).fontFamily
  return listMeasure(listFontFrom(read, kind, inherited), view.state.facet(textMeasureFacet))
}

/**
 * An ATX heading made of its "#" marks only, blanks allowed after them: it shows as typed, so
 * "## " being written does not vanish before its text comes.
 */
function isMarksOnlyHeading(state: EditorState, heading: SyntaxNode): boolean {
  if (isEmptyHeading(state.doc, heading)) return true
  if (!/^ATXHeading[1-6]$/.test(heading.name)) return false
  const line = state.doc.lineAt(heading.from)
  return /^[ \t]{0,3}#{1,6}[ \t]*$/.test(line.text)
}

/** The nesting depth of a list item: 0 for an item of a top-level list. */
function itemDepth(item: SyntaxNode): number {
  let depth = 0
  for (let node = item.parent; node; node = node.parent) if (node.name === 'ListItem') depth++
  return depth
}

function isTopLevel(node: SyntaxNode): boolean {
  return node.parent?.name === 'Document'
}

/** The range of lines the build walks: the visible ranges and the caret's line. */
function walkedRanges(view: EditorView): { from: number; to: number }[] {
  const doc = view.state.doc
  const ranges = view.visibleRanges.map((range) => ({ from: doc.lineAt(range.from).from, to: doc.lineAt(range.to).to }))
  const caret = doc.lineAt(view.state.selection.main.head)
  if (!ranges.some((range) => caret.from >= range.from && caret.from <= range.to)) ranges.push({ from: caret.from, to: caret.to })
  return ranges.sort((a, b) => a.from - b.from)
}

function blanksAfter(state: EditorState, pos: number, most = Infinity): number {
  const line = state.doc.lineAt(pos)
  const blanks = /^[ \t]*/.exec(state.doc.sliceString(pos, line.to))![0].length
  return Math.min(blanks, most)
}

function blanksBefore(state: EditorState, pos: number): number {
  const line = state.doc.lineAt(pos)
  return /[ \t]*$/.exec(state.doc.sliceString(line.from, pos))![0].length
}

/** The first line that is not part of the document's head (blank lines, settings comment, front matter, loose and own comments). */
function firstBodyLine(state: EditorState): number | null {
  const tree = syntaxTree(state)
  for (let node = tree.topNode.firstChild; node; node = node.nextSibling) {
    if (node.name === 'Frontmatter') continue
    if (node.name === 'CommentBlock') {
      const comment = locateSettingsComment(state.doc)
      if (comment && node.from >= comment.from && node.from <= comment.to) continue
      if (isLooseComment(state, node) || isBlockSettingsLine(state, state.doc.lineAt(node.from))) continue
    }
    return state.doc.lineAt(node.from).number
  }
  return null
}

function walkNode(build: Build, node: SyntaxNode, walked: { from: number; to: number }): boolean {
  const state = build.state
  const doc = state.doc
  const name = node.name
  switch (name) {
    case 'Frontmatter':
      build.collapseNode(node)
      return false
    case 'CommentBlock': {
      const comment = locateSettingsComment(doc)
      const isDocumentComment = !!comment && node.from >= comment.from && node.from <= comment.to
      if (isDocumentComment || isLooseComment(state, node)) build.collapseNode(node)
      else if (isBlockSettingsLine(state, doc.lineAt(node.from)) && node.nextSibling?.name !== 'Table') build.collapse(doc.lineAt(node.from).number)
      return false
    }
    case 'FencedCode': {
      for (let child = node.firstChild; child; child = child.nextSibling) {
        if (child.name === 'CodeMark') build.collapse(doc.lineAt(child.from).number)
      }
      return false
    }
    case 'CodeBlock':
    case 'HTMLBlock':
      return false
    case 'Table':
      for (let number = doc.lineAt(Math.max(node.from, walked.from)).number, last = doc.lineAt(Math.min(node.to, walked.to)).number; number <= last; number++) {
        build.tableLines.add(doc.line(number).from)
      }
      tableDecorations(build.state, node, build, walked)
      // The cells' inline marks are drawn as in paragraphs.
      return true
    case 'HeaderMark': {
      const heading = node.parent
      if (!heading) return false
      if (/^SetextHeading/.test(heading.name)) {
        build.collapse(doc.lineAt(node.from).number)
      } else if (isMarksOnlyHeading(state, heading)) {
        build.line(doc.lineAt(node.from).from, 'cm-raw-line')
      } else if (node.from === heading.from || doc.sliceString(heading.from, node.from).trim() === '') {
        build.hide(node.from, node.to + blanksAfter(state, node.to))
      } else {
        build.hide(node.from - blanksBefore(state, node.from), node.to)
      }
      return false
    }
    case 'EmphasisMark':
    case 'StrikethroughMark':
    case 'UnderlineMark':
    case 'Comment':
      build.hide(node.from, node.to)
      return false
    case 'CodeMark':
      if (node.parent?.name === 'InlineCode') build.hide(node.from, node.to)
      return false
    case 'Escape':
      build.hide(node.from, node.from + 1)
      return false
    case 'QuoteMark': {
      const line = doc.lineAt(node.from)
      build.hide(node.from, node.to + blanksAfter(state, node.to, 1))
      build.quoteLevels.set(line.from, (build.quoteLevels.get(line.from) ?? 0) + 1)
      return false
    }
    case 'ListMark': {
      const item = node.parent
      if (!item || item.name !== 'ListItem') return false
      if (isLoneEmptyListItem(doc, item)) {
        build.line(doc.lineAt(node.from).from, 'cm-raw-line')
        return false
      }
      if (item.parent?.name !== 'BulletList') return false
      if (item.getChild('Task')) {
        build.hide(node.from, node.to + blanksAfter(state, node.to))
      } else {
        build.decorations.push(bulletDecorations[itemDepth(item) % 3].range(node.from, node.to))
        build.atomic.push([node.from, node.to + blanksAfter(state, node.to, 1)])
      }
      return false
    }
    case 'TaskMarker': {
      const checked = /x/i.test(doc.sliceString(node.from, node.to))
      build.decorations.push(checkboxDecorations[checked ? 1 : 0].range(node.from, node.to))
      build.atomic.push([node.from, node.to])
      return false
    }
    case 'HorizontalRule':
      build.hide(node.from, node.to)
      build.line(doc.lineAt(node.from).from, 'cm-rule-line')
      return false
    case 'Link': {
      const marks = node.getChildren('LinkMark')
      const close = marks.find((mark) => doc.sliceString(mark.from, mark.to) === ']')
      if (!marks.length || doc.sliceString(marks[0].from, marks[0].to) !== '[' || !close) return true
      build.hide(marks[0].from, marks[0].to)
      build.hide(close.from, node.to)
      return true
    }
    case 'Autolink':
      for (const mark of node.getChildren('LinkMark')) build.hide(mark.from, mark.to)
      return false
    case 'Span': {
      const marks = node.getChildren('SpanMark')
      const settings = node.getChild('SpanSettings')
      if (marks.length < 2) return true
      build.hide(marks[0].from, marks[0].to)
      build.hide(marks[1].from, node.to)
      const look = settings ? spanDecoration(doc.sliceString(settings.from, settings.to)) : null
      if (look && marks[1].from > marks[0].to) build.spans.push(look.range(marks[0].to, marks[1].from))
      return true
    }
    case 'Image':
      return false
  }
  return true
}

function ownLooks(build: Build, node: SyntaxNode, walked: { from: number; to: number }): void {
  const state = build.state
  const own = ownSettingsOf(state, node)
  if (!own?.line) return
  const key = blockKeyOf(node, state.doc)
  if (!key || key === 'table') return
  const look = blockLook(state, key, own.settings)
  if (!look) return
  const doc = state.doc
  const first = doc.lineAt(Math.max(node.from, walked.from)).number
  const last = doc.lineAt(Math.min(node.to, walked.to)).number
  for (let number = first; number <= last; number++) {
    const line = doc.line(number)
    build.line(line.from, look.class, look.style, true)
  }
}

/** The decorations of the walked ranges of a view. */
export function buildMarkup(
  view: EditorView,
  measures = new Map<ListKind, ListMeasure | null>(),
): { decorations: DecorationSet; spans: DecorationSet; atomic: RangeSet<Decoration> } {
  const state = view.state
  const build = new Build(state, view)
  const tree = syntaxTree(state)
  const measureOf = (kind: ListKind): ListMeasure | null => {
    if (!measures.has(kind)) measures.set(kind, listFontOf(view, kind))
    return measures.get(kind) ?? null
  }
  const lists = new ListRenderer(state, measureOf)
  const sink = {
    line: (from: number, className: string, style?: string) => build.line(from, className, style),
    decoration: (range: Range<Decoration>) => build.decorations.push(range),
    atomic: (from: number, to: number) => build.atomic.push([from, to]),
  }
  for (const walked of walkedRanges(view)) {
    tree.iterate({
      from: walked.from,
      to: walked.to,
      enter: (ref) => {
        const node = ref.node
        if (isTopLevel(node)) ownLooks(build, node, walked)
        if ((node.name === 'BulletList' || node.name === 'OrderedList') && isTopLevel(node)) {
          const doc = state.doc
          lists.render(node, doc.lineAt(Math.max(node.from, walked.from)).number, doc.lineAt(walked.to).number, sink)
          return true
        }
        return walkNode(build, node, walked)
      },
    })
  }
  // Quote lines and the first body line come after the walk.
  for (const [from, level] of build.quoteLevels) {
    if (build.tableLines.has(from)) continue
    build.line(from, 'cm-quote-line', `--quote-level: ${level}`)
  }
  const first = firstBodyLine(state)
  if (first !== null && first > 1) build.line(state.doc.line(first).from, 'cm-first-line', '', true)

  // A folded line hides its whole text; nothing else may replace a part of it.
  const ranges = build.decorations.filter(
    (range) => {
      const replaces = range.value === hidden || range.value.spec.widget !== undefined
      return range.value === collapsedText || !replaces || !build.collapsed.has(state.doc.lineAt(range.from).from)
    },
  )
  for (const [from, look] of build.lines) {
    const className = [look.className, ...look.extra].filter(Boolean).join(' ')
    if (className || look.style.length) ranges.push(lineDecoration(className, look.style.join('; ')).range(from))
  }
  const atomic = new RangeSetBuilder<Decoration>()
  const sorted = build.atomic.filter(([from, to]) => to > from).sort((a, b) => a[0] - b[0] || a[1] - b[1])
  for (const [from, to] of sorted) atomic.add(from, to, hidden)
  return { decorations: Decoration.set(ranges, true), spans: Decoration.set(build.spans, true), atomic: atomic.finish() }
}

function caretLineInside(update: ViewUpdate): boolean {
  const doc = update.state.doc
  const line = doc.lineAt(update.state.selection.main.head)
  return update.view.visibleRanges.some((range) => line.from <= range.to && line.to >= range.from)
}

/** Toggles the task box at `pos` ("[ ]" ↔ "[x]") when the text there is still a task box. */
export function toggleTaskAt(view: EditorView, pos: number): boolean {
  const text = view.state.doc.sliceString(pos, pos + 3)
  if (!/^\[[ xX]\]$/.test(text)) return false
  view.dispatch({ changes: { from: pos + 1, to: pos + 2, insert: text[1] === ' ' ? 'x' : ' ' }, userEvent: 'input.toggle' })
  return true
}

const markupPlugin = ViewPlugin.fromClass(
  class {
    decorations: DecorationSet
    spans: DecorationSet
    atomic: RangeSet<Decoration>
    private caretInside: boolean
    // List measures read the look's fonts from the computed style; they hold until the look or
    // the fonts change (both end in a rebuild effect), so typing never forces a style pass.
    private measures = new Map<ListKind, ListMeasure | null>()

    constructor(readonly view: EditorView) {
      ;({ decorations: this.decorations, spans: this.spans, atomic: this.atomic } = buildMarkup(view, this.measures))
      this.caretInside = true
    }

    update(update: ViewUpdate): void {
      const inside = caretLineInside(update)
      const remeasure = update.transactions.some((tr) => tr.effects.some((effect) => effect.is(markupRebuildEffect)))
      if (remeasure) this.measures = new Map()
      const rebuild =
        remeasure ||
        update.docChanged ||
        update.viewportChanged ||
        syntaxTree(update.state) !== syntaxTree(update.startState) ||
        update.startState.facet(blockLookFacet) !== update.state.facet(blockLookFacet) ||
        (update.selectionSet && inside !== this.caretInside) ||
        (update.selectionSet && !inside)
      this.caretInside = inside
      if (rebuild) ({ decorations: this.decorations, spans: this.spans, atomic: this.atomic } = buildMarkup(update.view, this.measures))
    }
  },
  {
    decorations: (plugin) => plugin.decorations,
    provide: (plugin) => [
      EditorView.atomicRanges.of((view) => view.plugin(plugin)?.atomic ?? RangeSet.empty),
      Prec.highest(EditorView.decorations.of((view) => view.plugin(plugin)?.spans ?? Decoration.none)),
    ],
    eventHandlers: {
      mousedown(event: MouseEvent, view: EditorView) {
        const target = event.target as HTMLElement | null
        if (!target?.classList?.contains('cm-task-checkbox') || target.closest('.cm-list-indent') || event.button !== 0) return false
        event.preventDefault()
        return toggleTaskAt(view, view.posAtDOM(target))
      },
    },
  },
)

/** The markup decorations of the text view with their atomic ranges and span looks. */
export function markupDecorations(): Extension {
  return markupPlugin
}
