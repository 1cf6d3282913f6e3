/**
 * The body HTML of a blocks model: headings, paragraphs, lists, quotes, code, rules, pictures
 * and tables with their column widths, runs with their marks, colours and links.
 */
import { columnFractions, type Block, type DocumentModel, type ImageBlock, type Run, type Settings, type TableBlock, type TextRun } from '@/app/functions/blocks'
import { getPath } from '@/config/document/schema'
import { boldWeight, resolve, tableFrame, type Looks } from '@/config/document/schema/looks'
import { cellCss, colorCss, highlightCss, ownCss, styleSheet, wrapSideOf, type FontNames } from './html-style'

/** Escapes text for HTML content and attribute values. */
export function escapeHtml(text: string): string {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;')
}

/** The schemes a link may keep; any other (javascript:, data:, vbscript: …) loses its address. */
const linkSchemes = new Set(['http', 'https', 'mailto', 'tel', 'ftp', 'ftps', 'sftp', 'file', 'news', 'irc', 'ircs', 'xmpp', 'sms', 'geo', 'magnet'])

/**
 * A link address that cannot run script: a relative address, a fragment or one of the link
 * schemes; null for anything else. Browsers ignore blanks and control characters inside a
 * scheme, so they are ignored here too before the scheme is read.
 */
export function safeHref(link: string): string | null {
  // eslint-disable-next-line no-control-regex
  const squeezed = link.replace(/[\u0000-\u0020\u007f]/g, '').toLowerCase()
  const scheme = /^([a-z][a-z0-9+.-]*):/.exec(squeezed)
  if (!scheme) return link
  return linkSchemes.has(scheme[1]) ? link : null
}

/** A picture's bytes for a data URL, with its pixel size. */
export interface HtmlPicture {
  type: string
  bytes: Uint8Array
  width: number
  height: number
  shape?: unknown
}

/** How the table is framed: its placement, border style, side margins in pt and own CSS. */
export interface TableFrame {
  place?: string | null
  borderStyle?: string
  isBorderless?: boolean
  marginLeft?: number
  marginRight?: number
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

const mimePattern = /^[a-z]+\/[a-z0-9.+-]+$/i
const dataUrl = (picture: HtmlPicture) => `data:${mimePattern.test(picture.type) ? picture.type : 'application/octet-stream'};base64,${base64(picture.bytes)}`
const round2 = (value: number) => Math.round(value * 100) / 100

/** Blocks before which a wrapping division closes. */
const unwrapped = new Set(['table', 'code', 'quote', 'rule'])

/** The body HTML of the model's blocks; every argument after the model is optional. */
export function bodyHtml(
  model: DocumentModel,
  ownCss?: OwnCss,
  cellCss?: CellCss,
  frameOf?: FrameOf,
  pictures?: ReadonlyMap<string, HtmlPicture | null>,
  wrapSideOf?: WrapSideOf,
  headerLook?: HeaderLook,
): string {
  const styleOf = (block: Block & { settings?: Settings }) => {
    const css = block.settings && ownCss ? ownCss(block.settings, block) : ''
    return css ? ` style="${escapeHtml(css)}"` : ''
  }
  const pictureOf = (path: string) => pictures?.get(path) ?? null

  const runHtml = (run: Run): string => {
    if ('isBreak' in run) return '<br>\n'
    const text = run as TextRun
    if (text.image) {
      const picture = pictureOf(text.image.path)
      if (!picture) return escapeHtml(text.text)
      const title = text.image.title ? ` title="${escapeHtml(text.image.title)}"` : ''
      return `<img class="inline" src="${dataUrl(picture)}" alt="${escapeHtml(text.image.alt)}"${title}>`
    }
    let html = escapeHtml(text.text)
    const color = colorCss(text.color)
    const background = highlightCss(text.background)
    if (color || background) {
      const style = [color ? `color: ${color}` : '', background ? `background-color: ${background}` : ''].filter(Boolean).join('; ')
      html = `<span style="${escapeHtml(style)}">${html}</span>`
    }
    if (text.isCode) html = `<code>${html}</code>`
    if (text.isStrike) html = `<del>${html}</del>`
    if (text.isUnderline) html = `<u>${html}</u>`
    if (text.isItalic) html = `<em>${html}</em>`
    if (text.isBold) html = `<strong>${html}</strong>`
    const href = text.link === null ? null : safeHref(text.link)
    if (href !== null) html = `<a href="${escapeHtml(href)}">${html}</a>`
    return html
  }
  const runsHtml = (runs: Run[]) => runs.map(runHtml).join('')

  const cellHtml = (runs: Run[]): string => {
    const content = runs.filter((run) => !('text' in run) || run.text.trim() !== '' || run.image)
    const lone = content.length === 1 && 'image' in content[0] ? (content[0] as TextRun).image : undefined
    const picture = lone && pictureOf(lone.path)
    if (lone && picture) return `<img class="cell" src="${dataUrl(picture)}" alt="${escapeHtml(lone.alt)}" style="width: ${round2(picture.width * 0.75)}pt">`
    return runsHtml(runs)
  }

  const tableHtml = (table: TableBlock): string => {
    const frame = frameOf?.(table) ?? {}
    const widths = columnFractions(table, { textWidth: factoryTextWidth, size: factorySize })
    const borderStyle = frame.borderStyle && /^[a-z]+$/.test(frame.borderStyle) ? frame.borderStyle : 'solid'
    const classes = frame.isBorderless || borderStyle === 'none' ? 'borderless' : borderStyle !== 'solid' ? `border-${borderStyle}` : ''
    const style: string[] = []
    const isAllFit = widths.fits.length > 0 && widths.fits.every(Boolean)
    const hasWidth = !isAllFit && !widths.isEqual
    const left = frame.marginLeft ?? 0
    const right = frame.marginRight ?? 0
    if (left === 0 && right === 0) {
      if (hasWidth) style.push(`width: ${(widths.width * 100).toFixed(1)}%`)
      if (frame.place === 'center' || frame.place === 'right') style.push('margin-left: auto')
      if (frame.place === 'center') style.push('margin-right: auto')
    } else {
      const room = `(100% - ${round2(left + right)}pt)`
      const share = Math.round(widths.width * 1000) / 1000
      if (hasWidth) style.push(`width: calc(${room} * ${share})`)
      if (frame.place === 'center' && hasWidth) style.push(`margin-left: calc(${round2(left)}pt + ${room} * ${Math.round((1 - share) * 500) / 1000})`)
      else if (frame.place === 'center' || frame.place === 'right') style.push('margin-left: auto')
      else style.push(`margin-left: ${round2(left)}pt`)
      if (frame.place === 'center' && !hasWidth) style.push('margin-right: auto')
      else style.push(`margin-right: ${round2(right)}pt`)
    }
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
      if (tag === 'th') {
        if (headerLook) parts.push(headerLook(table))
        const weight = getPath(look, 'font.weight')
        if (typeof weight === 'number') parts.push(`--strong: ${boldWeight(weight)}`)
      }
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

  const imageHtml = (block: ImageBlock, side: 'left' | 'right' | null): string => {
    const picture = pictureOf(block.path)
    if (!picture) return block.alt ? `<p>${escapeHtml(block.alt)}</p>` : '<p><br></p>'
    const figureClass = side ? ` class="wrap wrap-${side}"` : ''
    const width = getPath(block.settings, 'width')
    const size = typeof width === 'number' && Number.isFinite(width) ? ` style="width: ${round2(width)}pt"` : ` width="${Math.round(picture.width)}"`
    let img = `<img${picture.shape ? ' class="shape"' : ''} src="${dataUrl(picture)}" alt="${escapeHtml(block.alt)}"${size}>`
    const dark = block.darkPath ? pictureOf(block.darkPath) : null
    if (dark) img = `<picture><source media="(prefers-color-scheme: dark)" srcset="${dataUrl(dark)}">${img}</picture>`
    const caption = block.title ? `<figcaption>${escapeHtml(block.title)}</figcaption>` : ''
    return `<figure${figureClass}${styleOf(block)}>${img}${caption}</figure>`
  }

  const blockHtml = (block: Block, side: 'left' | 'right' | null = null): string => {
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
        return `<blockquote${styleOf(block)}>\n${block.blocks.map((child) => blockHtml(child)).join('\n')}\n</blockquote>`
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
      case 'image':
        return imageHtml(block, side)
      case 'table':
        return tableHtml(block)
    }
  }

  const pieces: string[] = []
  let isWrapping = false
  for (const block of model.blocks) {
    const side = wrapSideOf?.(block) ?? null
    if (isWrapping && unwrapped.has(block.type)) {
      pieces.push('</div>')
      isWrapping = false
    }
    if (side && !isWrapping) {
      pieces.push('<div class="wrapping">')
      isWrapping = true
    }
    pieces.push(blockHtml(block, side))
  }
  if (isWrapping) pieces.push('</div>')
  return pieces.join('\n')
}

/** What the HTML writer reads of the export options. */
export interface HtmlOptions {
  fontNames?: FontNames
  styles?: Looks
  properties?: unknown
  pictures?: ReadonlyMap<string, HtmlPicture | null>
}

/** The product name in the generator meta, by which the HTML reader knows the program's own files. */
export const generatorName = 'Scrivelle'

const headLine = /^(?:<title>[^<]*<\/title>|<meta name="[^"<>]*" content="[^"<>]*">)$/

/**
 * The head lines of a properties record that are plain title and named meta elements; any
 * other line is left out, so a record can never bring a script or a refresh into the page.
 */
function headOf(properties: unknown): string | null {
  const head = (properties as { head?: unknown } | null)?.head
  if (typeof head !== 'string') return null
  const lines = head.split('\n').map((line) => line.trim()).filter((line) => headLine.test(line))
  return lines.length ? lines.join('\n') : null
}

/** A whole HTML document: head with its metas, title and style sheet, and the body. */
export function writeHtml(model: DocumentModel, title: string, _markdown: string, options: HtmlOptions = {}): string {
  const looks = options.styles ?? resolve({})
  const fontNames = options.fontNames ?? {}
  const pictures = options.pictures ?? new Map<string, HtmlPicture | null>()
  const wrapSide = wrapSideOf(looks, pictures)
  const hasWrapped = model.blocks.some((block) => wrapSide(block) !== null)
  const own = ownCss(looks, fontNames, hasWrapped)
  const frameOf = (table: TableBlock): TableFrame => ({ ...tableFrame(looks, table.settings), css: table.settings ? own(table.settings, table) : '' })
  const body = bodyHtml(model, own, cellCss(looks), frameOf, pictures, wrapSide)
  const head = headOf(options.properties)
  const titleLines = head && head.includes('<title>') ? head : [`<title>${escapeHtml(title)}</title>`, ...(head ? [head] : [])].join('\n')
  return [
    '<!doctype html>',
    '<html>',
    '<head>',
    '<meta charset="utf-8">',
    '<meta name="viewport" content="width=device-width, initial-scale=1">',
    `<meta name="generator" content="${generatorName}">`,
    titleLines,
    `<style>\n${styleSheet(looks, fontNames, hasWrapped)}\n</style>`,
    '</head>',
    '<body>',
    body,
    '</body>',
    '</html>',
    '',
  ].join('\n')
}

export {
  borderCss, cellCss, colorCss, extraCss, headerCss, inlineSelectors, lookCss, marginCss, ownCss, ownSpaces,
  shadowRules, shadowVars, styleSheet, wrapRules, wrapSideOf,
} from './html-style'
