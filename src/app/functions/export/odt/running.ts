/** Running headers and footers of the master page: one-row tables with page fields. */
import { columnFractions, type DocumentModel, type Run, type RunningRow, type TextRun } from '@/app/functions/blocks'
import { blockSize } from '@/app/functions/pictures'
import { singleVariable, variableSplit, variableValue } from '@/app/functions/markdown/variables'
import { getPath } from '@/config/document/schema'
import { lonePicture, runningValues, type WriterOptions } from '../paged'
import { escapeXml } from '../docx/xml'
import { frameXml } from './frames'
import { runsXml, type OdtBlock } from './runs'
import type { OdtState } from './state'
import { paragraphStart, type TextCursor } from './text'
import { pt } from './units'
import { numberAt } from '@/config/document/schema/looks'


interface Fields {
  values: Record<string, unknown>
  headingLevel: number
  heading: string
}

function cellRuns(state: OdtState, runs: readonly Run[], block: OdtBlock, fields: Fields, cursor: TextCursor): string {
  return runs
    .map((run) => {
      if ('isBreak' in run || run.image || !run.text.includes('{{')) return runsXml(state, [run], block, cursor)
      return variableSplit(run.text)
        .map((piece) => {
          const key = singleVariable(piece)
          cursor.afterBlank = false
          if (key === 'page') return '<text:page-number text:select-page="current">1</text:page-number>'
          if (key === 'pages') return '<text:page-count>1</text:page-count>'
          if (key === 'heading') return `<text:chapter text:display="name" text:outline-level="${fields.headingLevel}">${escapeXml(fields.heading)}</text:chapter>`
          const name = /^\{\{[ \t]*(.*?)[ \t]*\}\}$/.exec(piece)?.[1]
          const value = key && name ? variableValue(name, fields.values) : null
          return runsXml(state, [{ ...(run as TextRun), text: value ?? piece }], block, cursor)
        })
        .join('')
    })
    .join('')
}

/** A row as a `Mark` table, its styles noted for the styles part. */
function rowXml(state: OdtState, row: RunningRow, place: 'Header' | 'Footer', fields: Fields): string {
  const { looks, page } = state.setup
  const look = looks.running
  const size = numberAt(look, 'sizePt') ?? 8.8
  const number = ++state.marks
  const name = `Mark${number}`
  const widths = columnFractions({ rows: [row.cells], dashes: row.dashes, hasHeader: false }, { textWidth: page.textWidth, size })
  const cells = widths.fractions.map((fraction) => page.textWidth * fraction)
  const sum = cells.reduce((total, width) => total + width, 0)
  state.runningStyles.push(`<style:style style:name="${name}" style:family="table"><style:table-properties style:width="${pt(sum)}" table:align="left" fo:margin-top="0pt" fo:margin-bottom="0pt"/></style:style>`)
  const block: OdtBlock = { look, sizePt: size, own: null }
  const columns: string[] = []
  const content: string[] = []
  cells.forEach((width, index) => {
    const column = `${name}.C${index + 1}`
    const cell = `${name}.A${index + 1}`
    state.runningStyles.push(
      `<style:style style:name="${column}" style:family="table-column"><style:table-column-properties style:column-width="${pt(width)}" style:rel-column-width="${Math.max(1, Math.round((width / (sum || 1)) * 65535))}*"/></style:style>`,
      `<style:style style:name="${cell}" style:family="table-cell"><style:table-cell-properties fo:padding-top="0pt" fo:padding-bottom="0pt" fo:padding-left="${pt(index === 0 ? 0 : size / 2)}" fo:padding-right="${pt(index === cells.length - 1 ? 0 : size / 2)}" fo:border="none"/></style:style>`,
    )
    columns.push(`<table:table-column table:style-name="${column}"/>`)
    const align = row.align[index]
    const style = `${place}${align === 'center' ? '_Center' : align === 'right' ? '_Right' : ''}`
    const runs = row.cells[index] ?? []
    const lone = lonePicture(runs)
    const entry = lone?.image ? state.picture(lone.image.path) : null
    let inner: string
    if (lone?.image && entry) {
      const picture = blockSize(entry.picture, null, Math.max(1, width - size))
      inner = frameXml(state, entry, { style: 'Image_Block', anchor: 'as-char', width: picture.width, height: picture.height, title: lone.image.title, alt: lone.image.alt })
    } else inner = cellRuns(state, runs, block, fields, paragraphStart())
    content.push(`<table:table-cell table:style-name="${cell}" office:value-type="string"><text:p text:style-name="${style}">${inner}</text:p></table:table-cell>`)
  })
  return `<table:table table:name="${name}" table:style-name="${name}">${columns.join('')}<table:table-row>${content.join('')}</table:table-row></table:table>`
}

/** The page layout and master page of the styles part. */
export function masterStyles(state: OdtState, model: DocumentModel, options: WriterOptions): { layout: string; master: string } {
  const { page } = state.setup
  const running = model.running ?? { header: null, footer: null, first: null }
  const fields = runningValues(model, options)
  const showHeader = !!running.header || !!running.first
  const showFooter = !!running.footer || !!running.first
  const top = showHeader ? page.header : page.margin.top
  const bottom = showFooter ? page.footer : page.margin.bottom
  const orientation = page.width > page.height ? 'landscape' : 'portrait'
  const headerStyle = showHeader
    ? `<style:header-style><style:header-footer-properties fo:min-height="${pt(Math.max(0, page.margin.top - page.header - 8))}" fo:margin-bottom="8pt" style:dynamic-spacing="false"/></style:header-style>`
    : ''
  const footerStyle = showFooter
    ? `<style:footer-style><style:header-footer-properties fo:min-height="${pt(Math.max(0, page.margin.bottom - page.footer - 8))}" fo:margin-top="8pt" style:dynamic-spacing="false"/></style:footer-style>`
    : ''
  const layout =
    `<style:page-layout style:name="pm1"><style:page-layout-properties fo:page-width="${pt(page.width)}" fo:page-height="${pt(page.height)}" style:print-orientation="${orientation}" ` +
    `fo:margin-top="${pt(top)}" fo:margin-bottom="${pt(bottom)}" fo:margin-left="${pt(page.margin.left)}" fo:margin-right="${pt(page.margin.right)}"/>${headerStyle}${footerStyle}</style:page-layout>`
  const part = (tag: string, row: RunningRow | null, place: 'Header' | 'Footer') => `<style:${tag}>${row ? rowXml(state, row, place, fields) : `<text:p text:style-name="${place}"/>`}</style:${tag}>`
  let inner = ''
  if (showHeader) inner += part('header', running.header, 'Header')
  if (showHeader && running.first) inner += part('header-first', running.first.header, 'Header')
  if (showFooter) inner += part('footer', running.footer, 'Footer')
  if (showFooter && running.first) inner += part('footer-first', running.first.footer, 'Footer')
  return { layout, master: `<office:master-styles><style:master-page style:name="Standard" style:page-layout-name="pm1">${inner}</style:master-page></office:master-styles>` }
}
