/**
 * The body HTML of a blocks model: headings, paragraphs, lists, quotes, code, rules, pictures
 * and tables with their column widths, runs with their marks, colours and links.
 */
import { columnFractions, type Block, type DocumentModel, type Run, type Settings, type TableBlock, type TextRun } from '@/app/functions/blocks'

/** Escapes text for HTML content and attribute values. */
export function escapeHtml(text: string): string {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;')
}

/** A picture's bytes for a data URL, with its pixel size. */
export interface HtmlPicture {
  type: string
  bytes: Uint8Array
  width: number
  height: number
  shape?: boolean
}

/** How the table is framed: its placement, border style and own CSS. */
export interface TableFrame {
  place?: string | null
  borderStyle?: string
  isBorderless?: boolean
  css?: string
}

export type OwnCss = (settings: Settings, block: Block) => string
export type CellCss = () => string
export type FrameOf = (table: TableBlock) => TableFrame
export type WrapSideOf = (block: Block) => 'left' | 'right' | null
export type HeaderLook = (table: TableBlock) => string

// The factory paper (A4 portrait, 64pt side margins) and text size, for the column widths.
const factoryTextWidth = 595.28 - 128
const factorySize = 11

function base64(bytes: Uint8Array): string {
  let binary = ''
  for (let at = 0; at < bytes.length; at += 32768) binary += String.fromCharCode(...bytes.subarray(at, at + 32768))
  return btoa(binary)
}

const dataUrl = (picture: HtmlPicture) => `data:${picture.type};base64,${base64(picture.bytes)}`

/** The body HTML of the model's blocks; every argument after the model is optional. */
export function bodyHtml(
  model: DocumentModel,
  ownCss?: OwnCss,
  cellCss?: CellCss,
  frameOf?: FrameOf,
  pictures?: Map<string, HtmlPicture>,
  wrapSideOf?: WrapSideOf,
  headerLook?: HeaderLook,
): string {
  const styleOf = (block: Block & { settings?: Settings }) => {
    const css = block.settings && ownCss ? ownCss(block.settings, block) : ''
    return css ? ` style="${escapeHtml(css)}"` : ''
  }

  const runHtml = (run: Run): string => {
    if ('isBreak' in run) return '<br>\n'
    const text = run as TextRun
    if (text.image) {
      const picture = pictures?.get(text.image.path)
      if (!picture) return escapeHtml(text.text)
      const title = text.image.title ? ` title="${escapeHtml(text.image.title)}"` : ''
      return `<img class="inline" src="${dataUrl(picture)}" alt="${escapeHtml(text.image.alt)}"${title}>`
    }
    let html = escapeHtml(text.text)
    if (text.color || text.background) {
      const style = [text.color ? `color: ${text.color}` : '', text.background ? `background-color: ${text.background}` : ''].filter(Boolean).join('; ')
      html = `<span style="${escapeHtml(style)}">${html}</span>`
    }
    if (text.isCode) html = `<code>${html}</code>`
    if (text.isStrike) html = `<del>${html}</del>`
    if (text.isUnderline) html = `<u>${html}</u>`
    if (text.isItalic) html = `<em>${html}</em>`
    if (text.isBold) html = `<strong>${html}</strong>`
    if (text.link) html = `<a href="${escapeHtml(text.link)}">${html}</a>`
    return html
  }
  const runsHtml = (runs: Run[]) => runs.map(runHtml).join('')

  const cellHtml = (runs: Run[]): string => {
    const content = runs.filter((run) => !('text' in run) || run.text.trim() !== '' || run.image)
    const lone = content.length === 1 && 'image' in content[0] ? (content[0] as TextRun).image : undefined
    const picture = lone && pictures?.get(lone.path)
    if (lone && picture) return `<img class="cell" src="${dataUrl(picture)}" alt="${escapeHtml(lone.alt)}" style="width: ${Math.round(picture.width * 0.75 * 100) / 100}pt">`
    return runsHtml(runs)
  }

  const tableHtml = (table: TableBlock): string => {
    const frame = frameOf?.(table) ?? {}
    const widths = columnFractions(table, { textWidth: factoryTextWidth, size: factorySize })
    const classes = frame.isBorderless || frame.borderStyle === 'none' ? 'borderless' : frame.borderStyle && frame.borderStyle !== 'solid' ? `border-${frame.borderStyle}` : ''
    const style: string[] = []
    const isAllFit = widths.fits.length > 0 && widths.fits.every(Boolean)
    if (!isAllFit && !widths.isEqual) style.push(`width: ${(widths.width * 100).toFixed(1)}%`)
    if (frame.place === 'center' || frame.place === 'right') style.push('margin-left: auto')
    if (frame.place === 'center') style.push('margin-right: auto')
    if (frame.css) style.push(frame.css)
    let html = `<table${classes ? ` class="${classes}"` : ''}${style.length ? ` style="${escapeHtml(style.join('; '))}"` : ''}>\n`
    if (!widths.isEqual && widths.fits.some((fit) => !fit)) {
      html += '<colgroup>' + widths.fractions.map((fraction, index) => (widths.fits[index] ? '<col>' : `<col style="width: ${((fraction / widths.width) * 100).toFixed(1)}%">`)).join('') + '</colgroup>\n'
    }
    const hasHeader = table.hasHeader !== false
    const cell = (tag: string, runs: Run[], row: number, column: number) => {
      const parts: string[] = []
      const align = table.align[column]
      if (align) parts.push(`text-align: ${align}`)
      if (cellCss) parts.push(cellCss())
      const look = table.looks?.[row]?.[column]
      if (look && ownCss) parts.push(ownCss(look, table))
      if (tag === 'th' && headerLook) parts.push(headerLook(table))
      const css = parts.filter(Boolean).join('; ')
      return `<${tag}${css ? ` style="${escapeHtml(css)}"` : ''}>${cellHtml(runs)}</${tag}>`
    }
    table.rows.forEach((row, index) => {
      const isHead = hasHeader && index === 0
      if (isHead) html += '<thead>\n'
      if (index === (hasHeader ? 1 : 0)) html += '<tbody>\n'
      html += '<tr>' + row.map((runs, column) => cell(isHead ? 'th' : 'td', runs, index, column)).join('') + '</tr>\n'
      if (isHead) html += '</thead>\n'
    })
    if (table.rows.length > (hasHeader ? 1 : 0)) html += '</tbody>\n'
    return html + '</table>'
  }

  const blockHtml = (block: Block): string => {
    switch (block.type) {
      case 'heading':
        return `<h${block.level}${styleOf(block)}>${runsHtml(block.runs)}</h${block.level}>`
      case 'paragraph':
        return `<p${styleOf(block)}>${runsHtml(block.runs)}</p>`
      case 'empty':
        return '<p><br></p>'
      case 'rule':
        return '<hr>'
      case 'code':
        return `<pre${styleOf(block)}><code>${escapeHtml(block.text)}</code></pre>`
      case 'quote':
        return `<blockquote${styleOf(block)}>\n${block.blocks.map(blockHtml).join('\n')}\n</blockquote>`
      case 'list': {
        const tag = block.isOrdered ? 'ol' : 'ul'
        const kind = block.kind ? ` class="${block.kind}"` : ''
        const start = block.isOrdered && block.start !== 1 ? ` start="${block.start}"` : ''
        const items = block.items.map((item) => {
          const box = item.task === null ? '' : `<input type="checkbox" disabled${item.task ? ' checked' : ''}> `
          const [first, ...rest] = item.blocks
          const head = first?.type === 'paragraph' ? runsHtml(first.runs) : first ? blockHtml(first) : ''
          const tail = rest.map((child) => '\n' + blockHtml(child)).join('')
          return `<li${item.task === null ? '' : ' class="task"'}>${box}${head}${tail}</li>`
        })
        return `<${tag}${kind}${start}${styleOf(block)}>\n${items.join('\n')}\n</${tag}>`
      }
      case 'image': {
        const picture = pictures?.get(block.path)
        if (!picture) return block.alt ? `<p>${escapeHtml(block.alt)}</p>` : '<p><br></p>'
        const side = wrapSideOf?.(block) ?? null
        const figureClass = side ? ` class="wrap wrap-${side}"` : ''
        const img = `<img${picture.shape ? ' class="shape"' : ''} src="${dataUrl(picture)}" alt="${escapeHtml(block.alt)}" width="${Math.round(picture.width)}">`
        const caption = block.title ? `<figcaption>${escapeHtml(block.title)}</figcaption>` : ''
        return `<figure${figureClass}${styleOf(block)}>${img}${caption}</figure>`
      }
      case 'table':
        return tableHtml(block)
    }
  }

  return model.blocks.map(blockHtml).join('\n')
}
