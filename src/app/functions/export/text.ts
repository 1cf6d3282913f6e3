/** The plain-text writer: headings, paragraphs, list items with their marks, code and tables. */
import { runsText, type DocumentModel, type Run } from '@/app/functions/blocks'
import { flatBlocks, type FlatItem } from './flat'

function cellText(runs: Run[]): string {
  return runsText(runs).replace(/[ \t]*\n\s*/g, ' ')
}

function pieceOf(item: FlatItem): string | null {
  switch (item.type) {
    case 'heading':
      return runsText(item.runs)
    case 'code':
      return item.text
    case 'table':
      return item.rows.map((row) => row.map(cellText).join('\t')).join('\n')
    case 'paragraph': {
      if (item.runs.length === 0) return null
      const list = item.list
      const tabs = '\t'.repeat(list ? list.depth : item.indent)
      const prefix = !list ? '' : list.isOrdered ? `${list.number}. ` : list.isBoxed ? '' : '• '
      return tabs + prefix + runsText(item.runs)
    }
    default:
      return null
  }
}

/** The document as plain text: pieces of one top-level list one line apart, others a blank line apart. */
export function writeText(model: DocumentModel): string {
  let out = ''
  let previousTop: number | null | undefined
  for (const item of flatBlocks(model).paragraphs) {
    const piece = pieceOf(item)
    if (piece === null) continue
    const top = item.type === 'paragraph' ? item.top : null
    if (previousTop !== undefined) out += top !== null && top === previousTop ? '\n' : '\n\n'
    out += piece
    previousTop = top
  }
  return out
}
