/**
 * The blocks model flattened into one run of paragraphs, as the plain-text and word-processor
 * writers read it: quotes and lists become paragraphs with their depth, role and list place.
 */
import type { Block, CodeBlock, DocumentModel, HeadingBlock, ListBlock, Run, RuleBlock, Settings, TableBlock } from '@/app/functions/blocks'

export interface ListReference {
  id: number
  depth: number
  isOrdered: boolean
  number: number
  isBoxed: boolean
}

interface Placement {
  quote: number
  list: ListReference | null
  indent: number
  role: string
  top: number | null
  settings?: Settings
  isFirst?: boolean
  isLast?: boolean
}

export interface FlatParagraph extends Placement {
  type: 'paragraph'
  runs: Run[]
}

export interface FlatImage extends Placement {
  type: 'image'
  path: string
  alt: string
  title: string
}

export interface FlatCode {
  type: 'code'
  text: string
  quote: number
  indent: number
  settings?: Settings
}

export type FlatItem = (HeadingBlock | RuleBlock | TableBlock | FlatParagraph | FlatImage | FlatCode) & { opens?: Block }

export interface FlatList {
  kind: string
  levels: boolean[]
  tasks: boolean[]
  starts: number[]
}

export interface FlatDocument {
  paragraphs: FlatItem[]
  lists: FlatList[]
}

const boxRun = (isDone: boolean): Run => ({
  text: isDone ? '☑ ' : '☐ ',
  isBold: false, isItalic: false, isStrike: false, isUnderline: false, isCode: false, link: null, color: null, background: null,
})

/** Flattens the model's blocks, depth first. */
export function flatBlocks(model: DocumentModel): FlatDocument {
  const paragraphs: FlatItem[] = []
  const lists: FlatList[] = []

  const emit = (item: FlatItem, opens: Block | null) => {
    if (opens) item.opens = opens
    paragraphs.push(item)
  }

  function walk(block: Block, place: Placement, opens: Block | null, listId: number | null): void {
    switch (block.type) {
      case 'heading':
      case 'rule':
      case 'table':
        emit({ ...block }, opens)
        return
      case 'paragraph':
        emit({ type: 'paragraph', runs: block.runs, ...place, settings: block.settings ?? place.settings }, opens)
        return
      case 'empty':
        emit({ type: 'paragraph', runs: [], ...place, list: null }, opens)
        return
      case 'image':
        emit({ type: 'image', path: block.path, alt: block.alt, title: block.title, ...place, settings: block.settings ?? place.settings }, opens)
        return
      case 'code': {
        const code: CodeBlock = block
        emit({ type: 'code', text: code.text, quote: place.quote, indent: place.indent, settings: code.settings }, opens)
        return
      }
      case 'quote': {
        let first = opens
        for (const child of block.blocks) {
          walk(child, { ...place, quote: place.quote + 1, role: 'quote', list: null, settings: block.settings ?? place.settings }, first, listId)
          first = null
        }
        return
      }
      case 'list':
        walkList(block, place, opens, listId)
    }
  }

  function walkList(list: ListBlock, place: Placement, opens: Block | null, listId: number | null): void {
    const role = place.quote > 0 ? 'quote' : list.kind ? `list.${list.kind}` : place.role
    const depth = place.list ? place.list.depth + 1 : place.indent
    let id = listId
    if (id === null) {
      id = lists.length
      lists.push({ kind: place.quote > 0 ? 'quote' : list.kind ? `list.${list.kind}` : 'text', levels: [], tasks: [], starts: [] })
    }
    const entry = lists[id]
    if (entry.levels[depth] === undefined) {
      entry.levels[depth] = list.isOrdered
      entry.tasks[depth] = !list.isOrdered && list.items[0]?.task !== null && list.items[0]?.task !== undefined
      entry.starts[depth] = list.start
    }
    const top = place.top ?? id
    let first = opens
    list.items.forEach((item, index) => {
      const reference: ListReference = { id, depth, isOrdered: list.isOrdered, number: list.start + index, isBoxed: item.task !== null }
      const itemPlace: Placement = { ...place, list: reference, indent: depth, role, top, settings: list.settings ?? place.settings }
      if (listId === null) {
        itemPlace.isFirst = index === 0
        itemPlace.isLast = index === list.items.length - 1
      }
      const blocks = [...item.blocks]
      if (item.task !== null) {
        const head = blocks[0]
        if (head?.type === 'paragraph') blocks[0] = { ...head, runs: [boxRun(item.task), ...head.runs] }
        else blocks.unshift({ type: 'paragraph', runs: [boxRun(item.task)], from: 0 })
      }
      if (blocks.length === 0) blocks.push({ type: 'paragraph', runs: [], from: 0 })
      blocks.forEach((child, childIndex) => {
        if (childIndex === 0) {
          if (child.type === 'paragraph' || child.type === 'image') walk(child, itemPlace, first, id)
          else {
            emit({ type: 'paragraph', runs: [], ...itemPlace }, first)
            walk(child, { ...itemPlace, list: null, indent: depth + 1 }, null, id)
          }
        } else if (child.type === 'list') walk(child, { ...itemPlace, list: { ...reference } }, null, id)
        else walk(child, { ...itemPlace, list: null, indent: depth + 1 }, null, id)
        first = null
      })
    })
  }

  for (const block of model.blocks) walk(block, { quote: 0, list: null, indent: 0, role: 'text', top: null }, block, null)
  return { paragraphs, lists }
}

/** The runs with the leading box mark and blank of a task item turned into the mark followed by a tab. */
export function tabbedTaskMark(runs: Run[]): Run[] {
  const [first, ...rest] = runs
  if (!first || 'isBreak' in first || first.image || !/^[☑☐] /.test(first.text)) return runs
  return [{ ...first, text: `${first.text[0]}\t${first.text.slice(2)}` }, ...rest]
}
