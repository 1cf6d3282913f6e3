/**
 * The blocks model kept up to date across edits: the text is re-parsed from the previous tree's
 * fragments, and the blocks of every top-level node that neither the change nor a changed line
 * above it touched are taken over from the previous model (moved by the change's length), so a
 * keystroke in a long document costs the changed blocks, not the whole text.
 */
import { TreeFragment, type SyntaxNode, type Tree } from '@lezer/common'
import type { MarkdownParser } from '@lezer/markdown'
import { blocksParser } from '../markdown/dialect'
import { findFrontMatter } from '../markdown/front-matter'
import { assembleBlocks, buildContext, LineIndex, shiftedBlocks, mayHoldReferences, referenceMap, referencePlaces, topNodeBlocks, topNodes, treeReferences, type Reference, type TopBlocks } from './build'
import type { Block, DocumentModel, Running, ToBlocksOptions } from './types'

let parserWithoutFrontMatter: MarkdownParser | null = null

/**
 * The parse tree of the model, from `fragments` of an earlier tree where given. Front matter
 * that is never closed is no front matter here, as for every other reader of the front matter:
 * read as one block to the end of the text, the whole document would vanish from an export.
 */
export function parseBlocks(text: string, fragments: readonly TreeFragment[] = []): Tree {
  const tree = blocksParser.parse(text, fragments)
  if (tree.topNode.firstChild?.name !== 'Frontmatter' || findFrontMatter(text)) return tree
  parserWithoutFrontMatter ??= blocksParser.configure({ remove: ['Frontmatter'] })
  return parserWithoutFrontMatter.parse(text)
}

/** The text with plain line feeds: a text read straight from a file may hold carriage returns. */
export function plainLineFeeds(source: string): string {
  return source.includes('\r') ? source.replace(/\r\n?/g, '\n') : source
}

/** The one stretch in which two texts differ: [fromA, toA] of the old text became [fromB, toB]. */
export function changedRange(a: string, b: string): { fromA: number; toA: number; fromB: number; toB: number } {
  const most = Math.min(a.length, b.length)
  // Whole slices compare far faster than characters one by one.
  const step = 4096
  let start = 0
  while (start + step <= most && a.slice(start, start + step) === b.slice(start, start + step)) start += step
  while (start < most && a.charCodeAt(start) === b.charCodeAt(start)) start++
  let end = 0
  while (end + step <= most - start && a.slice(a.length - end - step, a.length - end) === b.slice(b.length - end - step, b.length - end)) end += step
  while (end < most - start && a.charCodeAt(a.length - 1 - end) === b.charCodeAt(b.length - 1 - end)) end++
  return { fromA: start, toA: a.length - end, fromB: start, toB: b.length - end }
}

function sameReferences(a: ReadonlyMap<string, { url: string; title: string }>, b: ReadonlyMap<string, { url: string; title: string }>): boolean {
  if (a.size !== b.size) return false
  for (const [key, value] of a) {
    const other = b.get(key)
    if (!other || other.url !== value.url || other.title !== value.title) return false
  }
  return true
}

/** The index of the top whose `from` is `pos`, or -1. */
function topAt(tops: readonly TopBlocks[], pos: number): number {
  let low = 0
  let high = tops.length - 1
  while (low <= high) {
    const middle = (low + high) >> 1
    const from = tops[middle].from
    if (from === pos) return middle
    if (from < pos) low = middle + 1
    else high = middle - 1
  }
  return -1
}

/** A previous node's blocks moved by `shift` characters. */
function shiftedTop(top: TopBlocks, shift: number): TopBlocks {
  return {
    ...top,
    from: top.from + shift,
    to: top.to + shift,
    // With variables, the filled blocks are the ones shown; the plain ones move when next needed.
    ...(top.filled
      ? { lag: (top.lag ?? 0) + shift, filled: { values: top.filled.values, blocks: shiftedBlocks(top.filled.blocks, shift) } }
      : { blocks: shiftedBlocks(top.blocks, shift) }),
  }
}

/** The characters the running rows are read from: the document settings comment lies within them. */
const runningReach = 64000

/** Builds the model of a text; keeps what the next text can reuse. */
export interface BlocksModeler {
  /** The model of `text`, reusing the previous model's unchanged top-level blocks. */
  model(text: string): DocumentModel
}

interface Kept {
  text: string
  tree: Tree
  tops: TopBlocks[]
  references: ReadonlyMap<string, { url: string; title: string }>
  running: Running
  model: DocumentModel
}

/**
 * A modeler for one stream of texts under fixed options (one document being edited). Its models
 * equal `toBlocks` of the same texts; `runningOf` makes the running rows.
 */
export function blocksModeler(options: ToBlocksOptions, runningOf: (text: string, images: boolean) => Running): BlocksModeler {
  let kept: Kept | null = null
  return {
    model(source) {
      const text = plainLineFeeds(source)
      if (kept && kept.text === text) return kept.model
      const previous = kept
      const change = previous ? changedRange(previous.text, text) : null
      const fragments = previous && change ? TreeFragment.applyChanges(TreeFragment.addTree(previous.tree), [change]) : []
      const tree = parseBlocks(text, fragments)
      const lines = new LineIndex(text)
      const delta = change ? change.toB - change.toA : 0
      // The top-level nodes with the previous blocks each may take over, and the link reference
      // definitions of all of them, read anew only from the nodes that changed.
      const entries: { node: SyntaxNode | null; old: TopBlocks | null; shift: number; references: Reference[] }[] = []
      const places = referencePlaces(text)
      const cursor = tree.cursor()
      // Once a node after the change is the previous one moved, the parser has caught up: every
      // later node is the previous one moved too, which the last node confirms.
      let caughtUp = -1
      const last = tree.topNode.lastChild
      const lastOld = previous?.tops[previous.tops.length - 1]
      const canCatchUp = !!last && !!lastOld && last.name === lastOld.name && last.from === lastOld.from + delta && last.to === lastOld.to + delta
      if (cursor.firstChild()) {
        do {
          const { from, to, name } = cursor
          let old: TopBlocks | null = null
          let shift = 0
          let index = -1
          if (previous && change) {
            const line = lines.lineAt(from)
            const reach = line > 1 ? lines.start(line - 1) : from
            if (to < change.fromB || reach > change.toB) {
              shift = to < change.fromB ? 0 : delta
              index = topAt(previous.tops, from - shift)
              const candidate = index >= 0 ? previous.tops[index] : null
              if (candidate && candidate.to === to - shift && candidate.name === name) old = candidate
            }
          }
          const node = old ? null : cursor.node
          const references = old ? old.references : mayHoldReferences(name) && places.length > 0 ? treeReferences(tree, text, from, to, places) : []
          entries.push({ node, old, shift, references })
          if (old && canCatchUp && from > change!.toB) {
            caughtUp = index
            break
          }
        } while (cursor.nextSibling())
      }
      if (caughtUp >= 0) {
        for (const old of previous!.tops.slice(caughtUp + 1)) entries.push({ node: null, old, shift: delta, references: old.references })
      }
      const references = referenceMap(entries.flatMap((entry) => entry.references))
      const canReuse = previous !== null && sameReferences(previous.references, references)
      const cx = buildContext(text, tree, options, lines, references)
      const tops = canReuse
        ? entries.map(({ node, old, shift, references }) => (old ? (shift === 0 ? old : shiftedTop(old, shift)) : topNodeBlocks(node!, cx, options, references)))
        : topNodes(tree).map((node) => topNodeBlocks(node, cx, options, mayHoldReferences(node.name) && places.length > 0 ? treeReferences(tree, text, node.from, node.to, places) : []))
      const { blocks, front } = assembleBlocks(cx, tops, options)
      const running = previous && change && change.fromA >= runningReach ? previous.running : runningOf(text, options.images ?? false)
      const model: DocumentModel = { blocks, running, front }
      kept = { text, tree, tops, references: cx.references, running, model }
      return model
    },
  }
}
