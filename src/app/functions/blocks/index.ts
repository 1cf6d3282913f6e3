/**
 * The blocks model of a document: `toBlocks` turns Markdown text into blocks of styled runs,
 * the running rows and the front matter values. It touches no DOM, so the layout worker runs
 * the same code as the page.
 */
import type { SyntaxNode, Tree } from '@lezer/common'
import { blocksParser } from '../markdown/dialect'
import { buildBlocks } from './build'
import { blocksModeler, parseBlocks, plainLineFeeds, standsForParse, type BlocksModeler } from './incremental'
import { isBreak, runsText } from './inline'
import { pageSettingsOf } from './settings-use'
import { columnFractions, tableBlock } from './tables'
import type { Block, DocumentModel, Run, Running, RunningRow, Settings, ToBlocksOptions } from './types'

export { columnFractions, runsText }
export type { BlocksModeler } from './incremental'
export type { ColumnFractions, ColumnOptions } from './tables'
export type * from './types'

/**
 * The document's model; never fails, whatever the text. The editor's text has no carriage
 * returns; a text read straight from a file may, and is read with plain line feeds (positions
 * then count in that text).
 */
export function toBlocks(source: string, options: ToBlocksOptions = {}): DocumentModel {
  const text = plainLineFeeds(source)
  const { blocks, front } = buildBlocks(text, parseBlocks(text), options)
  return { blocks, running: runningOf(text, options.images ?? false), front }
}

/**
 * The document's model from a syntax tree of the same text that the editor has parsed already,
 * without parsing it again: equal to `toBlocks` of the text. The tree must be the editor's
 * finished tree of exactly this text (in plain line feeds); whenever it cannot stand for the
 * model's own parse — another length, front matter that is never closed, or subscript,
 * superscript or emoji, which only the editor marks up — the text is parsed after all.
 */
export function toBlocksFromTree(source: string, tree: Tree | null, options: ToBlocksOptions = {}): DocumentModel {
  const text = plainLineFeeds(source)
  if (!tree || !standsForParse(text, tree)) return toBlocks(source, options)
  const { blocks, front, hasEditorOnly } = buildBlocks(text, tree, options)
  if (hasEditorOnly) return toBlocks(source, options)
  return { blocks, running: runningOf(text, options.images ?? false), front }
}

/**
 * A modeler for a document being edited: each model equals `toBlocks` of its text under the
 * same options, but reuses the previous model's blocks wherever the text did not change.
 */
export function createBlocksModeler(options: ToBlocksOptions = {}): BlocksModeler {
  return blocksModeler(options, runningOf)
}

function firstTable(tree: Tree): SyntaxNode | null {
  let table: SyntaxNode | null = null
  tree.iterate({
    enter(node) {
      if (table) return false
      if (node.name !== 'Table') return undefined
      table = node.node
      return false
    },
  })
  return table
}

function withoutPictures(runs: Run[]): Run[] {
  return runs.map((run) => {
    if (isBreak(run) || run.image === undefined) return run
    const { image: _image, ...text } = run
    return text
  })
}

/** The cells, alignment and dashes of the first table of a row text, or null: a running row as runs. */
export function rowOf(row: string, { images = false }: { images?: boolean } = {}): RunningRow | null {
  if (row.trim() === '') return null
  const node = firstTable(blocksParser.parse(row))
  if (!node) return null
  const table = tableBlock(node, { text: row, references: new Map(), isHighlightTransparent: false }, null)
  const cells = table.rows[0] ?? []
  return { cells: images ? cells : cells.map(withoutPictures), align: table.align, dashes: table.dashes }
}

function runningOf(text: string, images: boolean): Running {
  const page = pageSettingsOf(text)
  const row = (place: string, which: string): RunningRow | null => {
    const value = ((page[place] as Settings | undefined) ?? {})[which]
    return typeof value === 'string' ? rowOf(value, { images }) : null
  }
  const has = (place: string): boolean => Object.prototype.hasOwnProperty.call((page[place] as Settings | undefined) ?? {}, 'first')
  return {
    header: row('header', 'content'),
    footer: row('footer', 'content'),
    first: has('header') || has('footer') ? { header: row('header', 'first'), footer: row('footer', 'first') } : null,
  }
}

function runPaths(runs: readonly Run[], add: (path: string) => void): void {
  for (const run of runs) if (!isBreak(run) && run.image) add(run.image.path)
}

function blockPaths(blocks: readonly Block[], add: (path: string) => void): void {
  for (const block of blocks) {
    switch (block.type) {
      case 'image':
        add(block.path)
        if (block.darkPath) add(block.darkPath)
        break
      case 'heading':
      case 'paragraph':
        runPaths(block.runs, add)
        break
      case 'quote':
        blockPaths(block.blocks, add)
        break
      case 'list':
        for (const item of block.items) blockPaths(item.blocks, add)
        break
      case 'table':
        for (const row of block.rows) for (const cell of row) runPaths(cell, add)
        break
    }
  }
}

/** The distinct picture paths of a model in order of first appearance, running rows included. */
export function imagePaths(model: DocumentModel): string[] {
  const paths = new Set<string>()
  const add = (path: string): void => void paths.add(path)
  blockPaths(model.blocks, add)
  const rows = [model.running.header, model.running.footer, model.running.first?.header ?? null, model.running.first?.footer ?? null]
  for (const row of rows) for (const cell of row?.cells ?? []) runPaths(cell, add)
  return [...paths]
}

