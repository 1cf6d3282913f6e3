/**
 * Building the blocks model from a parsed document: top-level nodes to blocks, with empty
 * blocks for runs of blank lines, block settings, pictures and filled variables.
 */
import type { SyntaxNode, Tree } from '@lezer/common'
import { emptyBlockLines } from '../../editor/block-structure'
import { frontMatterValues } from '../markdown/front-matter'
import { fillVariableText, type VariableValues } from '../markdown/variables'
import { applyImageThemes } from './image-themes'
import { addressOf, isBreak, maxNesting, normalizeLabel, picturePath, plainMarks, runsOf, runsText, textRuns, titleOf, tidyRuns, type InlineContext } from './inline'
import { blockKeyOf, blockSettingsOf } from './settings-use'
import { tableBlock } from './tables'
import type { Block, CodeBlock, ListBlock, ListItem, Run, Settings, ToBlocksOptions } from './types'

/** Line starts of a text, for turning positions into line numbers and back. */
export class LineIndex {
  readonly starts: number[] = [0]

  constructor(readonly text: string) {
    for (let at = text.indexOf('\n'); at >= 0; at = text.indexOf('\n', at + 1)) this.starts.push(at + 1)
  }

  /** The 1-based line number of a position. */
  lineAt(pos: number): number {
    let low = 0
    let high = this.starts.length - 1
    while (low < high) {
      const middle = (low + high + 1) >> 1
      if (this.starts[middle] <= pos) low = middle
      else high = middle - 1
    }
    return low + 1
  }

  start(line: number): number {
    return this.starts[line - 1]
  }

  lineText(line: number): string {
    const from = this.starts[line - 1]
    const next = this.starts[line]
    return this.text.slice(from, next === undefined ? this.text.length : next - 1).replace(/\r$/, '')
  }

  /** The line a node ends on: the line before when it ends exactly at a line start. */
  lastLine(from: number, to: number): number {
    const line = this.lineAt(to)
    return to > from && this.start(line) === to && line > 1 ? line - 1 : line
  }
}

interface Context extends InlineContext {
  lines: LineIndex
  images: boolean
}

function children(node: SyntaxNode): SyntaxNode[] {
  const list: SyntaxNode[] = []
  for (let child = node.firstChild; child; child = child.nextSibling) list.push(child)
  return list
}

const containers = new Set(['Document', 'Blockquote', 'BulletList', 'OrderedList', 'ListItem'])

/** Link reference definitions, label → address; a label defined twice keeps its first address. */
function collectReferences(tree: Tree, text: string): Map<string, { url: string; title: string }> {
  const references = new Map<string, { url: string; title: string }>()
  tree.iterate({
    enter(ref) {
      // Definitions stand at block level: only containers of blocks are entered.
      if (ref.name !== 'LinkReference') return containers.has(ref.name) ? undefined : false
      const label = ref.node.getChild('LinkLabel')
      const url = ref.node.getChild('URL')
      if (!label || !url) return false
      const key = normalizeLabel(text.slice(label.from, label.to))
      const title = ref.node.getChild('LinkTitle')
      if (key !== '' && !references.has(key)) {
        references.set(key, { url: text.slice(url.from, url.to), title: title ? text.slice(title.from, title.to) : '' })
      }
      return false
    },
  })
  return references
}

function emptyBlocks(cx: Context, first: number, last: number, isDocumentStart: boolean): Block[] {
  if (last < first) return []
  return emptyBlockLines(first, last, isDocumentStart).map((line) => ({ type: 'empty', from: cx.lines.start(line) }))
}

/** The settings of the block settings comment on the line above `node` for its key, or null. */
function settingsAbove(node: SyntaxNode, cx: Context): Settings | null {
  const line = cx.lines.lineAt(node.from)
  if (line <= 1) return null
  const above = cx.lines.lineText(line - 1)
  if (!above.includes('<!--')) return null
  const key = blockKeyOf(node, cx.text)
  return key ? blockSettingsOf(above, key) : null
}

function withSettings(blocks: Block[], settings: Settings | null): Block[] {
  if (!settings) return blocks
  for (const block of blocks) if (block.type !== 'empty' && block.type !== 'rule') (block as { settings?: Settings }).settings = settings
  return blocks
}

function headingBlocks(node: SyntaxNode, cx: Context): Block[] {
  const level = Number(node.name.slice(-1))
  const marks = node.getChildren('HeaderMark')
  let from: number
  let to: number
  if (node.name.startsWith('ATX')) {
    from = marks[0] ? marks[0].to : node.from
    to = marks.length > 1 ? marks[marks.length - 1].from : node.to
  } else {
    from = node.from
    to = marks.length > 0 ? marks[marks.length - 1].from : node.to
    while (to > from && /[\r\n]/.test(cx.text[to - 1])) to--
  }
  while (from < to && /[ \t]/.test(cx.text[from])) from++
  return [{ type: 'heading', level, runs: runsOf(node, from, Math.max(from, to), cx), from }]
}

/** The one picture a paragraph consists of, or null. */
function lonePicture(node: SyntaxNode, cx: Context): SyntaxNode | null {
  const inner = children(node)
  if (inner.length !== 1 || inner[0].name !== 'Image') return null
  const image = inner[0]
  if (cx.text.slice(node.from, image.from).trim() !== '' || cx.text.slice(image.to, node.to).trim() !== '') return null
  return image
}

function isInListItem(node: SyntaxNode): boolean {
  for (let parent = node.parent; parent; parent = parent.parent) if (parent.name === 'ListItem') return true
  return false
}

function paragraphBlocks(node: SyntaxNode, cx: Context): Block[] {
  if (cx.images && !isInListItem(node)) {
    const image = lonePicture(node, cx)
    const run = image ? runsOf(node, node.from, node.to, cx) : []
    const picture = run.length === 1 && !isBreak(run[0]) ? run[0].image : undefined
    if (picture) return [{ type: 'image', path: picture.path, alt: picture.alt, title: picture.title, from: node.from }]
  }
  return [{ type: 'paragraph', runs: runsOf(node, node.from, node.to, cx), from: node.from }]
}

function quoteDepth(node: SyntaxNode): number {
  let depth = 0
  for (let parent = node.parent; parent; parent = parent.parent) if (parent.name === 'Blockquote') depth++
  return depth
}

function stripQuotes(line: string, depth: number): string {
  let rest = line
  for (let level = 0; level < depth; level++) {
    const match = /^ {0,3}> ?/.exec(rest)
    if (!match) break
    rest = rest.slice(match[0].length)
  }
  return rest
}

/** Removes up to `columns` columns of leading blanks (a tab reaching the next multiple of four). */
function stripIndent(line: string, columns: number): string {
  let column = 0
  let index = 0
  while (index < line.length && column < columns) {
    if (line[index] === ' ') column++
    else if (line[index] === '\t') {
      const next = column + 4 - (column % 4)
      if (next > columns) return ' '.repeat(next - columns) + line.slice(index + 1)
      column = next
    } else break
    index++
  }
  return line.slice(index)
}

function codeBlocks(node: SyntaxNode, cx: Context): Block[] {
  const depth = quoteDepth(node)
  const firstLine = cx.lines.lineAt(node.from)
  const lastLine = cx.lines.lastLine(node.from, node.to)
  // The block's own indentation: the width before its fence (or its code) on the first line,
  // once the quote marks are taken off.
  const opening = cx.lines.lineText(firstLine)
  const indent = Math.max(0, node.from - cx.lines.start(firstLine) - (opening.length - stripQuotes(opening, depth).length))
  let first = firstLine
  let last = lastLine
  if (node.name === 'FencedCode') {
    first = firstLine + 1
    const marks = node.getChildren('CodeMark')
    if (marks.length > 1 && cx.lines.lineAt(marks[marks.length - 1].from) === lastLine) last = lastLine - 1
  }
  const lines: string[] = []
  for (let line = first; line <= last; line++) {
    // An indented block may begin on a list item's marker line: its code starts at the node.
    const text = line === firstLine ? cx.lines.lineText(line).slice(node.from - cx.lines.start(line)) : stripIndent(stripQuotes(cx.lines.lineText(line), depth), indent)
    lines.push(text)
  }
  const from = node.name === 'CodeBlock' ? node.from : first <= cx.lines.starts.length ? Math.min(cx.lines.start(first), node.to) : node.to
  return [{ type: 'code', text: lines.join('\n'), from, start: node.from } satisfies CodeBlock]
}

function taskState(task: SyntaxNode, cx: Context): boolean {
  const marker = task.getChild('TaskMarker')
  return marker ? /x/i.test(cx.text.slice(marker.from, marker.to)) : false
}

function itemOf(item: SyntaxNode, cx: Context, depth: number): ListItem {
  let task: boolean | null = null
  const blocks: Block[] = []
  for (const child of children(item)) {
    if (child.name === 'ListMark') continue
    if (child.name === 'Task') {
      task = taskState(child, cx)
      const marker = child.getChild('TaskMarker')
      const from = marker ? marker.to : child.from
      blocks.push({ type: 'paragraph', runs: runsOf(child, from, child.to, cx), from })
      continue
    }
    blocks.push(...nodeBlocks(child, cx, false, depth))
  }
  return { task, blocks }
}

function listBlocks(node: SyntaxNode, cx: Context, isTop: boolean, depth: number): Block[] {
  const isOrdered = node.name === 'OrderedList'
  const itemNodes = node.getChildren('ListItem')
  const firstMark = itemNodes[0]?.getChild('ListMark')
  const start = isOrdered && firstMark ? parseInt(cx.text.slice(firstMark.from, firstMark.to), 10) || 0 : 1
  const items = itemNodes.map((item) => itemOf(item, cx, depth))
  if (!isTop) return [{ type: 'list', isOrdered, start, kind: null, items }]
  itemNodes.forEach((item, index) => {
    const next = itemNodes[index + 1]
    if (!next) return
    const last = cx.lines.lastLine(item.from, item.to)
    items[index].blocks.push(...emptyBlocks(cx, last + 1, cx.lines.lineAt(next.from) - 1, false))
  })
  const kindOf = (index: number): 'task' | 'number' | 'bullet' =>
    itemNodes[index].getChild('Task') ? 'task' : isOrdered ? 'number' : 'bullet'
  const lists: ListBlock[] = []
  items.forEach((item, index) => {
    const kind = kindOf(index)
    const current = lists[lists.length - 1]
    if (current && current.kind === kind) current.items.push(item)
    else lists.push({ type: 'list', isOrdered, start: start + index, kind, items: [item] })
  })
  return lists
}

function quoteBlocks(node: SyntaxNode, cx: Context, depth: number): Block[] {
  const blocks: Block[] = []
  const inner = children(node).filter((child) => child.name !== 'QuoteMark')
  inner.forEach((child, index) => {
    const made = nodeBlocks(child, cx, false, depth)
    const previous = inner[index - 1]
    if (made.length === 1 && made[0].type === 'image' && previous?.name === 'CommentBlock') {
      const line = cx.lines.lineAt(child.from)
      if (cx.lines.lastLine(previous.from, previous.to) === line - 1) withSettings(made, settingsAbove(child, cx))
    }
    blocks.push(...made)
  })
  return [{ type: 'quote', blocks }]
}

function htmlBlocks(node: SyntaxNode, cx: Context): Block[] {
  const raw = cx.text.slice(node.from, node.to).replace(/\r?\n$/, '')
  const runs: Run[] = []
  raw.split(/\r?\n/).forEach((line, index) => {
    if (index > 0) runs.push({ isBreak: true })
    if (line !== '') runs.push({ text: line, isBold: false, isItalic: false, isStrike: false, isUnderline: false, isCode: false, link: null, color: null, background: null })
  })
  return [{ type: 'paragraph', runs, from: node.from }]
}

/**
 * A container nested deeper than `maxNesting`: its text as one plain paragraph, so that
 * no text is lost and the recursion over the blocks stays shallow.
 */
function tooDeepBlocks(node: SyntaxNode, cx: Context): Block[] {
  const runs: ReturnType<typeof runsOf> = []
  textRuns(cx.text.slice(node.from, node.to), plainMarks, runs)
  return [{ type: 'paragraph', runs: tidyRuns(runs), from: node.from }]
}

/** The blocks of one node; `depth` counts the quotes and lists around it. */
function nodeBlocks(node: SyntaxNode, cx: Context, isTop = false, depth = 0): Block[] {
  switch (node.name) {
    case 'ATXHeading1':
    case 'ATXHeading2':
    case 'ATXHeading3':
    case 'ATXHeading4':
    case 'ATXHeading5':
    case 'ATXHeading6':
    case 'SetextHeading1':
    case 'SetextHeading2':
      return headingBlocks(node, cx)
    case 'Paragraph':
      return paragraphBlocks(node, cx)
    case 'Blockquote':
      return depth >= maxNesting ? tooDeepBlocks(node, cx) : quoteBlocks(node, cx, depth + 1)
    case 'BulletList':
    case 'OrderedList':
      return depth >= maxNesting ? tooDeepBlocks(node, cx) : listBlocks(node, cx, isTop, depth + 1)
    case 'FencedCode':
    case 'CodeBlock':
      return codeBlocks(node, cx)
    case 'HorizontalRule':
      return [{ type: 'rule' }]
    case 'HTMLBlock':
      return htmlBlocks(node, cx)
    case 'Table': {
      const line = cx.lines.lineAt(node.from)
      const settings = line > 1 ? blockSettingsOf(cx.lines.lineText(line - 1), 'table') : null
      return [tableBlock(node, cx, settings)]
    }
    default:
      return []
  }
}

/** Calls `visit` with every list of runs in the blocks, nested blocks and table cells included. */
export function eachRuns(blocks: readonly Block[], visit: (runs: Run[]) => Run[]): void {
  for (const block of blocks) {
    switch (block.type) {
      case 'heading':
      case 'paragraph':
        block.runs = visit(block.runs)
        break
      case 'quote':
        eachRuns(block.blocks, visit)
        break
      case 'list':
        for (const item of block.items) eachRuns(item.blocks, visit)
        break
      case 'table':
        block.rows = block.rows.map((row) => row.map((cell) => visit(cell)))
        break
    }
  }
}

/** The blocks and front matter values of a parsed text. */
export function buildBlocks(text: string, tree: Tree, options: ToBlocksOptions): { blocks: Block[]; front: ReturnType<typeof frontMatterValues> } {
  const lines = new LineIndex(text)
  const cx: Context = {
    text,
    lines,
    images: options.images ?? false,
    isHighlightTransparent: options.isHighlightTransparent ?? false,
    references: collectReferences(tree, text),
  }
  const front = frontMatterValues(text)
  const blocks: Block[] = []
  let previousLast = 0
  for (const node of children(tree.topNode)) {
    const first = lines.lineAt(node.from)
    blocks.push(...emptyBlocks(cx, previousLast + 1, first - 1, previousLast === 0))
    previousLast = Math.max(previousLast, lines.lastLine(node.from, node.to))
    const made = nodeBlocks(node, cx, true)
    if (made.length > 0 && node.name !== 'Table') withSettings(made, settingsAbove(node, cx))
    blocks.push(...made)
  }
  if (options.images && options.imageThemes) applyImageThemes(blocks, options.imageThemes, { withDark: options.withDark ?? false })
  if (text.includes('{{')) {
    const heading = blocks.find((block) => block.type === 'heading' && block.level === 1)
    const headingText = heading && heading.type === 'heading' ? runsText(heading.runs).trim() : ''
    const values: VariableValues = {
      file: options.file ?? null,
      date: options.date ?? null,
      title: front.title ?? (headingText !== '' ? headingText : null),
      author: front.author,
      meta: front.meta,
    }
    eachRuns(blocks, (runs) =>
      runs.map((run) => {
        if (isBreak(run) || run.isCode || run.image !== undefined || !run.text.includes('{{')) return run
        return { ...run, text: fillVariableText(run.text, values) }
      }),
    )
  }
  return { blocks, front }
}

export { addressOf, picturePath, titleOf }
