/** Tables: grid from the column fractions, borders, padding, a repeated header row and cell looks. */
import { columnFractions, type Block, type TableBlock } from '@/app/functions/blocks'
import { blockSize } from '@/app/functions/pictures'
import { cellLook, over, points, tableFrame, numberAt } from '@/config/document/schema/looks'
import { headerSettings, lonePicture, ownFormat, withoutParts } from '../paged'
import { pageBreakOf, runBlock, type BodyState } from './body'
import { inlineDrawing } from './drawing'
import { paragraphXml, type ParagraphProps } from './paragraph'
import { runsXml, type RunBlock } from './runs'
import { twips } from './units'

const borderWords: Record<string, string> = { solid: 'single', dashed: 'dashed', dotted: 'dotted', double: 'double' }



/** A table and the paragraph that closes it. */
export function tableItem(state: BodyState, table: TableBlock & { opens?: Block }): string {
  const { cx } = state
  const { looks, page } = cx.setup
  const frame = tableFrame(looks, table.settings)
  const block = runBlock(state, 'table', table.settings)
  const look = block.look
  const available = Math.max(1, page.textWidth - frame.marginLeft - frame.marginRight)
  const sizes = new Map<string, { width: number; height: number }>()
  for (const [path, picture] of cx.setup.pictures) if (picture) sizes.set(path, picture)
  const widths = columnFractions(table, { textWidth: available, size: numberAt(look, 'sizePt') ?? 11, pictures: sizes })
  const availableTwips = twips(available)
  const columns = widths.fractions.map((fraction) => Math.floor(availableTwips * fraction))
  const someOpen = widths.fits.some((fit) => !fit)
  const vertical = twips(numberAt(look, 'padding.vertical') ?? 0)
  const horizontal = twips(numberAt(look, 'padding.horizontal') ?? 0)
  const hasHeader = table.hasHeader !== false

  let before = ''
  if (table.opens && state.breaking.has(table.opens)) {
    before = paragraphXml({ pageBreak: true, spacing: { before: 0, after: 0, line: 20, rule: 'exact' } })
  }

  const border = frame.isBorderless ? '<w:X w:val="nil"/>' : `<w:X w:val="${borderWords[frame.borderStyle] ?? 'single'}" w:sz="4" w:space="0" w:color="auto"/>`
  const borders = ['top', 'left', 'bottom', 'right', 'insideH', 'insideV'].map((side) => border.replace('w:X', `w:${side}`)).join('')
  const properties =
    '<w:tblPr>' +
    (widths.width < 1 && someOpen ? `<w:tblW w:w="${Math.floor(availableTwips * widths.width)}" w:type="dxa"/>` : '<w:tblW w:w="0" w:type="auto"/>') +
    (frame.place ? `<w:jc w:val="${frame.place}"/>` : '') +
    (frame.marginLeft ? `<w:tblInd w:w="${twips(frame.marginLeft)}" w:type="dxa"/>` : '') +
    `<w:tblBorders>${borders}</w:tblBorders>` +
    `<w:tblCellMar><w:top w:w="${vertical}" w:type="dxa"/><w:left w:w="${horizontal}" w:type="dxa"/><w:bottom w:w="${vertical}" w:type="dxa"/><w:right w:w="${horizontal}" w:type="dxa"/></w:tblCellMar>` +
    `<w:tblLook w:val="04A0" w:firstRow="${hasHeader ? 1 : 0}" w:lastRow="0" w:firstColumn="1" w:lastColumn="0" w:noHBand="0" w:noVBand="1"/>` +
    '</w:tblPr>'
  const grid = `<w:tblGrid>${columns.map((width) => `<w:gridCol w:w="${width}"/>`).join('')}</w:tblGrid>`

  const header = headerSettings(looks, table.settings).layer
  const base = withoutParts(table.settings)
  const cellBlock = (row: number, column: number, isHeader: boolean): RunBlock => {
    const own = cellLook(table.settings ?? {}, row, column, isHeader)
    if (!isHeader && !own) return block
    const format = ownFormat(cx.setup, 'table', over(base, isHeader ? header : {}, own ?? {}))
    return format ? { look: format.look, sizePt: numberAt(format.look, 'sizePt') ?? block.sizePt, own: format } : block
  }

  const rows = table.rows.map((row, rowIndex) => {
    const isHeader = hasHeader && rowIndex === 0
    const cells = widths.fractions.map((_fraction, column) => {
      const runs = row[column] ?? []
      const width = widths.fits[column] ? '<w:tcW w:w="0" w:type="auto"/>' : `<w:tcW w:w="${columns[column]}" w:type="dxa"/>`
      const cell = cellBlock(rowIndex, column, isHeader)
      const props: ParagraphProps = { style: 'TableText', align: table.align[column] ?? null }
      if (block.own) props.spacing = { before: 0, after: 0 }
      const lone = lonePicture(runs)
      const entry = lone?.image ? cx.picture(lone.image.path) : null
      let content: string
      if (lone?.image && entry) {
        cx.useImage(state.part, entry)
        const room = (widths.fits[column] ? available : columns[column] / 20) - (2 * horizontal) / 20
        const size = blockSize(entry.picture, null, Math.max(1, room))
        content = `<w:r>${inlineDrawing(cx, { entry, path: lone.image.path, alt: lone.image.alt, title: lone.image.title, width: size.width, height: size.height })}</w:r>`
      } else content = runsXml(cx, state.part, runs, cell)
      return `<w:tc><w:tcPr>${width}</w:tcPr>${paragraphXml(props, content)}</w:tc>`
    })
    return `<w:tr>${isHeader ? '<w:trPr><w:tblHeader/></w:trPr>' : ''}${cells.join('')}</w:tr>`
  })

  const bottom = twips(points(look).margin.bottom)
  const after = paragraphXml({ pageBreak: state.normalBreaks ? false : null, spacing: { before: 0, after: 0, line: Math.max(1, bottom), rule: 'exact' } })
  return before + `<w:tbl>${properties}${grid}${rows.join('')}</w:tbl>` + after
}

