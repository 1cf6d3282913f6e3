/** Runs of text: their properties from the marks and looks, tabs and breaks, links and inline pictures. */
import type { Run, TextRun } from '@/app/functions/blocks'
import { inlineSize } from '@/app/functions/pictures'
import { getPath } from '@/config/document/schema'
import { runLook, type Look, numberAt } from '@/config/document/schema/looks'
import { colorHex, highlightHex, roleFont, type OwnFormat } from '../paged'
import type { DocxContext, PartRelations } from './context'
import { inlineDrawing } from './drawing'
import { halfPoints, twips } from './units'
import { escapeXml } from './xml'

/** The block a run stands in: its look, size in pt and own formatting. */
export interface RunBlock {
  look: Look
  sizePt: number
  own: OwnFormat | null
}

/** `w:rFonts` naming one font for every script. */
export function fontsXml(name: string): string {
  const font = escapeXml(name)
  return `<w:rFonts w:ascii="${font}" w:hAnsi="${font}" w:eastAsia="${font}" w:cs="${font}"/>`
}

/** Text split at tabs into preserved `w:t` pieces joined by `w:tab`. */
export function textXml(text: string): string {
  return text
    .split('\t')
    .map((piece) => (piece === '' ? '' : `<w:t xml:space="preserve">${escapeXml(piece)}</w:t>`))
    .join('<w:tab/>')
}


function runProperties(cx: DocxContext, run: TextRun, block: RunBlock): string {
  const { looks } = cx.setup
  const own = block.own
  const parts: string[] = []
  let font: string | null
  let isBold: boolean
  let color: string | null
  let spacing: number | null
  let size: number | null
  if (run.isCode) {
    const code = looks['code.inline']
    if (run.link) parts.push('<w:rStyle w:val="Hyperlink"/>')
    else parts.push('<w:rStyle w:val="VerbatimChar"/>')
    font = run.link ? roleFont(cx.setup, 'code.inline') ?? 'Courier New' : null
    isBold = run.isBold || (numberAt(code, 'font.weight') ?? 400) >= 600
    color = colorHex(run.color)
    spacing = null
    size = block.sizePt * (numberAt(code, 'font.size') ?? 1)
  } else {
    const drawn = runLook(looks, block.look, run)
    if (run.link) parts.push('<w:rStyle w:val="Hyperlink"/>')
    font = (drawn.fontRole ? roleFont(cx.setup, drawn.fontRole) : null) ?? own?.font?.name ?? null
    isBold = drawn.isBold || own?.bold === true
    color = colorHex(drawn.color) ?? own?.color ?? null
    spacing = drawn.letterSpacing ?? own?.letterSpacing ?? null
    size = drawn.size ?? own?.size ?? null
  }
  if (font) parts.push(fontsXml(font))
  if (isBold) parts.push('<w:b/><w:bCs/>')
  else if (own?.bold === false) parts.push('<w:b w:val="0"/><w:bCs w:val="0"/>')
  if (run.isItalic) parts.push('<w:i/><w:iCs/>')
  if (run.isStrike) parts.push('<w:strike/>')
  if (color) parts.push(`<w:color w:val="${color}"/>`)
  if (spacing !== null) parts.push(`<w:spacing w:val="${twips(spacing)}"/>`)
  if (size !== null) parts.push(`<w:sz w:val="${halfPoints(size)}"/><w:szCs w:val="${halfPoints(size)}"/>`)
  if (run.isUnderline) parts.push('<w:u w:val="single"/>')
  const background = highlightHex(run.background)
  if (background) parts.push(`<w:shd w:val="clear" w:color="auto" w:fill="${background}"/>`)
  return parts.length ? `<w:rPr>${parts.join('')}</w:rPr>` : ''
}

function linked(cx: DocxContext, part: PartRelations, url: string | null, xml: string): string {
  if (!url) return xml
  return `<w:hyperlink r:id="${cx.linkId(part, url)}" w:history="1">${xml}</w:hyperlink>`
}

/** A picture run sized to the text: 1.25 × the font size high and lowered by 2/5 of it. */
function pictureRun(cx: DocxContext, part: PartRelations, run: TextRun, block: RunBlock): string | null {
  const image = run.image
  if (!image) return null
  const entry = cx.picture(image.path)
  if (!entry) return null
  cx.useImage(part, entry)
  const size = inlineSize(entry.picture, block.sizePt)
  const drawing = inlineDrawing(cx, { entry, path: image.path, alt: image.alt, title: image.title, width: size.width, height: size.height })
  return linked(cx, part, run.link, `<w:r><w:rPr><w:position w:val="${-Math.round((2 * size.height) / 5)}"/></w:rPr>${drawing}</w:r>`)
}

/** One run. */
export function runXml(cx: DocxContext, part: PartRelations, run: Run, block: RunBlock): string {
  if ('isBreak' in run) return '<w:r><w:br/></w:r>'
  const picture = pictureRun(cx, part, run, block)
  if (picture !== null) return picture
  if (run.text === '') return ''
  return linked(cx, part, run.link, `<w:r>${runProperties(cx, run, block)}${textXml(run.text)}</w:r>`)
}

/** The runs of a paragraph. */
export function runsXml(cx: DocxContext, part: PartRelations, runs: readonly Run[], block: RunBlock): string {
  return runs.map((run) => runXml(cx, part, run, block)).join('')
}
