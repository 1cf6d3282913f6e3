/**
 * Running headers and footers: one part per row and page kind, each a borderless one-row
 * table whose variables become PAGE, NUMPAGES and STYLEREF fields.
 */
import { columnFractions, type DocumentModel, type Run, type RunningRow, type TextRun } from '@/app/functions/blocks'
import { blockSize } from '@/app/functions/pictures'
import { singleVariable, variableSplit, variableValue } from '@/app/functions/markdown/variables'
import { getPath } from '@/config/document/schema'
import { runningValues, lonePicture, type WriterOptions } from '../paged'
import { PartRelations, type DocxContext } from './context'
import { inlineDrawing } from './drawing'
import { paragraphXml } from './paragraph'
import { runXml, textXml, type RunBlock } from './runs'
import { twips } from './units'
import { escapeXml, xmlHead } from './xml'
import { documentNamespaces } from './namespaces'
import { numberAt } from '@/config/document/schema/looks'

/** One header or footer part of the package. */
export interface RunningPart {
  place: 'header' | 'footer'
  kind: 'default' | 'first'
  name: string
  id: string
  xml: string
  relations: PartRelations
}


interface Fields {
  values: Record<string, unknown>
  headingLevel: number
  heading: string
}

function field(instruction: string, shown: string): string {
  return `<w:fldSimple w:instr="${escapeXml(instruction)}"><w:r>${textXml(shown)}</w:r></w:fldSimple>`
}

/** A run of a running row with its variables as fields or values. */
function rowRun(cx: DocxContext, part: PartRelations, run: Run, block: RunBlock, fields: Fields): string {
  if ('isBreak' in run || run.image || !run.text.includes('{{')) return runXml(cx, part, run, block)
  return variableSplit(run.text)
    .map((piece) => {
      const key = singleVariable(piece)
      if (key === 'page') return field(' PAGE ', '1')
      if (key === 'pages') return field(' NUMPAGES ', '1')
      if (key === 'heading') return field(` STYLEREF "heading ${fields.headingLevel}" `, fields.heading)
      const name = /^\{\{[ \t]*(.*?)[ \t]*\}\}$/.exec(piece)?.[1]
      const value = key && name ? variableValue(name, fields.values) : null
      return runXml(cx, part, { ...(run as TextRun), text: value ?? piece }, block)
    })
    .join('')
}

function rowXml(cx: DocxContext, part: PartRelations, row: RunningRow | null, style: 'Header' | 'Footer', fields: Fields): string {
  const { looks, page } = cx.setup
  const look = looks.running
  const size = numberAt(look, 'sizePt') ?? 8.8
  const closing = paragraphXml({ spacing: { before: 0, after: 0, line: 20, rule: 'exact' }, runs: '<w:sz w:val="2"/><w:szCs w:val="2"/>' })
  if (!row) return closing
  const widths = columnFractions({ rows: [row.cells], dashes: row.dashes, hasHeader: false }, { textWidth: page.textWidth, size })
  const cells = widths.fractions.map((fraction) => Math.floor(twips(page.textWidth) * fraction))
  const gap = twips(size / 2)
  const block: RunBlock = { look, sizePt: size, own: null }
  const cellXml = cells.map((width, index) => {
    const runs = row.cells[index] ?? []
    const margins = `<w:tcMar><w:left w:w="${index === 0 ? 0 : gap}" w:type="dxa"/><w:right w:w="${index === cells.length - 1 ? 0 : gap}" w:type="dxa"/></w:tcMar>`
    const lone = lonePicture(runs)
    const entry = lone?.image ? cx.picture(lone.image.path) : null
    let content: string
    if (lone?.image && entry) {
      cx.useImage(part, entry)
      const picture = blockSize(entry.picture, null, Math.max(1, width / 20 - size))
      content = `<w:r>${inlineDrawing(cx, { entry, path: lone.image.path, alt: lone.image.alt, title: lone.image.title, width: picture.width, height: picture.height })}</w:r>`
    } else content = runs.map((run) => rowRun(cx, part, run, block, fields)).join('')
    return `<w:tc><w:tcPr><w:tcW w:w="${width}" w:type="dxa"/>${margins}</w:tcPr>${paragraphXml({ style, align: row.align[index] ?? 'left' }, content)}</w:tc>`
  })
  const none = ['top', 'left', 'bottom', 'right', 'insideH', 'insideV'].map((side) => `<w:${side} w:val="nil"/>`).join('')
  const table =
    `<w:tbl><w:tblPr><w:tblW w:w="${cells.reduce((sum, width) => sum + width, 0)}" w:type="dxa"/><w:tblBorders>${none}</w:tblBorders><w:tblLayout w:type="fixed"/>` +
    `<w:tblCellMar><w:top w:w="0" w:type="dxa"/><w:left w:w="${gap}" w:type="dxa"/><w:bottom w:w="0" w:type="dxa"/><w:right w:w="${gap}" w:type="dxa"/></w:tblCellMar>` +
    `<w:tblLook w:val="0000" w:firstRow="0" w:lastRow="0" w:firstColumn="0" w:lastColumn="0" w:noHBand="0" w:noVBand="0"/></w:tblPr>` +
    `<w:tblGrid>${cells.map((width) => `<w:gridCol w:w="${width}"/>`).join('')}</w:tblGrid><w:tr>${cellXml.join('')}</w:tr></w:tbl>`
  return table + closing
}

/** The header and footer parts of a model, in package order; none without running rows. */
export function runningParts(cx: DocxContext, model: DocumentModel, options: WriterOptions): RunningPart[] {
  const running = model.running
  if (!running || (!running.header && !running.footer && !running.first)) return []
  const fields = runningValues(model, options)
  const parts: RunningPart[] = []
  for (const place of ['header', 'footer'] as const) {
    const style = place === 'header' ? 'Header' : 'Footer'
    const tag = place === 'header' ? 'w:hdr' : 'w:ftr'
    const kinds: ['default' | 'first', RunningRow | null][] = []
    if (running[place]) kinds.push(['default', running[place]])
    if (running.first) kinds.push(['first', running.first[place]])
    kinds.forEach(([kind, row], index) => {
      const relations = new PartRelations()
      const body = rowXml(cx, relations, row, style, fields)
      parts.push({
        place,
        kind,
        name: `${place}${index + 1}.xml`,
        id: `rIdRunning${parts.length + 1}`,
        xml: `${xmlHead}<${tag} ${documentNamespaces}>${body}</${tag}>`,
        relations,
      })
    })
  }
  return parts
}

