/**
 * Running headers and footers on paper: the row of each page with its variables filled, and
 * the room the rows take from the page margins.
 */
import type { DocumentModel, Run, RunningRow } from '@/app/functions/blocks'
import { runningTextFor } from '@/app/functions/markdown/running'
import { fillVariables, type VariableValues } from '@/app/functions/markdown/variables'
import type { PdfRoleLook } from './roles'
import { plainText, runPieces, type TextContext } from './text'

type Node = Record<string, unknown>

/** What the running rows need of the definition being built. */
export interface RunningContext extends TextContext {
  headingNodes: { node: Node; level: number; text: string }[]
}

export interface RunningSettings {
  paper: { width: number; height: number }
  margin: { top: number; bottom: number; left: number; right: number }
  page?: { header?: { margin?: number }; footer?: { margin?: number } }
  file: string
  date: string
}

/** The rows of the document and the page margins they leave. */
export interface RunningPlan {
  header?: (page: number, pages: number) => Node | null
  footer?: (page: number, pages: number) => Node | null
  top: number
  bottom: number
}

const hasText = (row: RunningRow | null): boolean => !!row && row.cells.some((cell) => plainText(cell).trim() !== '')

/** The column widths of a row from its dashes: equal for equal counts of 2 or 3, else 1 dash fits its content and the others share by their counts. */
export function rowWidths(dashes: readonly number[], count: number, width: number): (string | number)[] {
  const counts = Array.from({ length: count }, (_value, index) => dashes[index] ?? 3)
  if (counts.length > 0 && (counts[0] === 2 || counts[0] === 3) && counts.every((value) => value === counts[0])) return counts.map(() => '*')
  const shared = counts.filter((value) => value !== 1)
  const total = shared.reduce((sum, value) => sum + value, 0)
  const hasFit = counts.some((value) => value === 1)
  return counts.map((value) => (value === 1 ? 'auto' : hasFit ? '*' : (width * value) / total))
}

function lineCount(cells: readonly Run[][]): number {
  return Math.max(1, ...cells.map((cell) => plainText(cell).split('\n').length))
}

function rowNode(row: RunningRow, role: PdfRoleLook, values: VariableValues, cx: TextContext, width: number): Node {
  const count = row.cells.length
  const gap = role.size
  const body = [row.cells.map((cell, index) => {
    const pieces = runPieces(fillVariables(cell as { text?: string; image?: unknown }[], values) as Run[], role, 'running', cx)
    return { text: pieces.length > 0 ? pieces : '', alignment: row.align[index] ?? 'left', font: role.family, fontSize: role.size, lineHeight: role.lineHeight }
  })]
  return {
    table: { widths: rowWidths(row.dashes, count, width), body },
    layout: {
      hLineWidth: () => 0,
      vLineWidth: () => 0,
      paddingLeft: (i: number) => (i === 0 ? 0 : gap / 2),
      paddingRight: (i: number) => (i === count - 1 ? 0 : gap / 2),
      paddingTop: () => 0,
      paddingBottom: () => 0,
    },
    color: role.color ?? undefined,
    characterSpacing: role.letterSpacing,
  }
}

/**
 * Builds each row once while the definition is made, so that the families its cells are set in
 * (its own face, a CJK face only the rows need) are among the used ones whose fonts are
 * registered: the rows of the pages are only built while the library lays the pages out.
 */
function noteFamilies(rows: readonly (RunningRow | null)[], role: PdfRoleLook, values: VariableValues, cx: TextContext, width: number): void {
  cx.used.add(role.family)
  for (const row of rows) if (hasText(row)) rowNode(row!, role, values, cx, width)
}

/** The first text of the document's first level-1 heading, for the title variable. */
function firstTitle(doc: DocumentModel): string {
  for (const block of doc.blocks) if (block.type === 'heading' && block.level === 1) return plainText(block.runs).replace(/\n/g, ' ').trim()
  return ''
}

/** Where each level-1 and level-2 heading stands once the library has laid the pages out. */
function headingPages(cx: RunningContext): { page: number; text: string }[] {
  const entries: { page: number; text: string }[] = []
  for (const heading of cx.headingNodes) {
    if (heading.level > 2) continue
    const positions = heading.node.positions as { pageNumber: number }[] | undefined
    const page = positions?.[0]?.pageNumber
    if (typeof page === 'number') entries.push({ page, text: heading.text })
  }
  return entries
}

/** The running rows of a document, or none when no row has cell text. */
export function runningRows(doc: DocumentModel, cx: RunningContext & { roles: { blocks: Record<string, PdfRoleLook> } }, settings: RunningSettings): RunningPlan {
  const { running, front } = doc
  const rows = [running.header, running.footer, running.first?.header ?? null, running.first?.footer ?? null]
  const { margin } = settings
  if (!rows.some(hasText)) return { top: margin.top, bottom: margin.bottom }
  const role = cx.roles.blocks.running ?? cx.roles.blocks.text
  const width = settings.paper.width - margin.left - margin.right
  const base: VariableValues = {
    title: front.title ?? firstTitle(doc),
    author: front.author ?? '',
    meta: front.meta,
    file: settings.file,
    date: settings.date,
  }
  const lineHeight = role.size * role.line
  const heightOf = (row: RunningRow | null): number => (hasText(row) ? lineCount(row!.cells) * lineHeight : 0)
  const rowFor = (place: 'header' | 'footer', page: number): RunningRow | null =>
    page === 1 && running.first ? running.first[place] : running[place]
  const headerHeight = Math.max(heightOf(running.header), heightOf(running.first?.header ?? null))
  const footerHeight = Math.max(heightOf(running.footer), heightOf(running.first?.footer ?? null))
  const headerMargin = settings.page?.header?.margin ?? 20
  const footerMargin = settings.page?.footer?.margin ?? 20
  const top = headerHeight > 0 ? Math.max(margin.top, headerMargin + headerHeight + 8) : margin.top
  const bottom = footerHeight > 0 ? Math.max(margin.bottom, footerMargin + footerHeight + 8) : margin.bottom
  const valuesFor = (page: number, pages: number): VariableValues => ({ ...base, page, pages, heading: runningTextFor(headingPages(cx), page) })
  const plan: RunningPlan = { top, bottom }
  noteFamilies(rows, role, { ...base, page: 0, pages: 0, heading: cx.headingNodes.map((heading) => heading.text).join(' ') }, cx, width)
  if (headerHeight > 0) {
    plan.header = (page, pages) => {
      const row = rowFor('header', page)
      if (!hasText(row)) return null
      return { ...rowNode(row!, role, valuesFor(page, pages), cx, width), margin: [margin.left, headerMargin, margin.right, 0] }
    }
  }
  if (footerHeight > 0) {
    plan.footer = (page, pages) => {
      const row = rowFor('footer', page)
      if (!hasText(row)) return null
      const height = heightOf(row)
      return { ...rowNode(row!, role, valuesFor(page, pages), cx, width), margin: [margin.left, Math.max(0, bottom - footerMargin - height), margin.right, 0] }
    }
  }
  return plan
}
