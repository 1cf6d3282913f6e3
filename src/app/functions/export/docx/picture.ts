/** Pictures that stand as blocks: in their own Figure paragraph, beside the text, or inside quotes and lists. */
import type { Block } from '@/app/functions/blocks'
import { blockSize, shadowPreset } from '@/app/functions/pictures'
import { getPath } from '@/config/document/schema'
import { imageSides, points, textOf, numberAt } from '@/config/document/schema/looks'
import type { FlatImage } from '../flat'
import { captionFormat, wrapSide } from '../paged'
import { pageBreakOf, runBlock, type BodyState } from './body'
import { anchoredDrawing, captionBox, inlineDrawing } from './drawing'
import { paragraphXml, type ParagraphProps } from './paragraph'
import { runsXml, textXml } from './runs'
import { lookBreaks } from './styles'
import { levelTwips, twips } from './units'


function plainRun(text: string): string {
  return text ? `<w:r>${textXml(text)}</w:r>` : ''
}

/** A picture block's paragraphs. */
export function pictureItem(state: BodyState, item: FlatImage & { opens?: Block }): string {
  const { cx } = state
  const { looks, page } = cx.setup
  const entry = cx.picture(item.path)
  const block = runBlock(state, 'image', item.settings)
  const look = block.look
  const align = (getPath(item.settings, 'align') ?? getPath(looks.image, 'align')) as string | null
  const nested = item.quote > 0 || !!item.list || item.indent > 0 || item.top !== null
  const pageBreak = pageBreakOf(state, item, nested ? (item.quote > 0 ? lookBreaks(looks.quote) : state.normalBreaks) : lookBreaks(looks.image))
  if (!entry) {
    return paragraphXml({ pageBreak, ...(item.list ? { numbering: { level: Math.min(8, item.list.depth), id: item.list.id + 1 } } : {}) }, plainRun(item.alt))
  }
  cx.useImage(state.part, entry)
  const available = Math.max(1, page.textWidth - (levelTwips * (item.indent + item.quote)) / 20)
  // Lists draw their pictures without a shadow.
  const shadow = item.list || item.top !== null ? null : shadowPreset({ shadow: getPath(look, 'shadow') })
  const spec = (width: number) => {
    const size = blockSize(entry.picture, item.settings, width)
    return { entry, path: item.path, alt: item.alt, title: item.title, width: size.width, height: size.height, shadow }
  }
  const sizes = points(look)
  const caption = textOf('image', look)
  const captionSize = numberAt(caption, 'sizePt') ?? (numberAt(caption, 'basePt') ?? 11) * (numberAt(caption, 'font.size') ?? 1)
  // A caption with its own look is one run set in it; else the caption style carries the look.
  const own = captionFormat(cx.setup, item.settings)
  const captionRun = () => {
    if (!own || !item.title) return plainRun(item.title)
    const run = { text: item.title, isBold: false, isItalic: false, isStrike: false, isUnderline: false, isCode: false, link: null, color: null, background: null }
    return runsXml(cx, state.part, [run], { look: own.look, sizePt: numberAt(own.look, 'sizePt') ?? captionSize, own })
  }
  const captionXml = (props: ParagraphProps) => paragraphXml({ style: 'ImageCaption', ...props }, captionRun())

  if (nested) {
    const props: ParagraphProps = { style: item.quote > 0 ? 'Quote' : undefined, pageBreak, align }
    if (item.list) props.numbering = { level: Math.min(8, item.list.depth), id: item.list.id + 1 }
    const picture = paragraphXml(props, `<w:r>${inlineDrawing(cx, spec(available))}</w:r>`)
    return picture + (item.title ? paragraphXml({ style: item.quote > 0 ? 'Quote' : undefined, align }, captionRun()) : '')
  }

  const side = wrapSide(item, looks)
  if (side) {
    const drawing = spec(available / 2)
    const gaps = imageSides(look, side)
    const outerSet = numberAt(look, `margin.${side}`) !== null
    const textSize = numberAt(looks.text, 'sizePt') ?? 11
    const place = {
      side,
      inset: outerSet ? gaps[side] : null,
      top: 0.3 * textSize,
      gap: side === 'left' ? gaps.right : gaps.left,
      below: item.title ? 0 : sizes.margin.bottom,
      textWidth: page.textWidth,
    }
    let anchors = `<w:r>${anchoredDrawing(cx, drawing, place)}</w:r>`
    if (item.title) {
      const lineHeight = numberAt(caption, 'line.height') ?? 1.2
      const lines = Math.max(1, Math.ceil((item.title.length * captionSize * 0.5) / drawing.width))
      const box = { width: drawing.width, height: lines * captionSize * lineHeight }
      const inner = captionXml({ spacing: { before: 0, after: 0 }, align: getPath(item.settings, 'align') as string | null })
      // The box stands at an offset, not aligned: LibreOffice places an aligned text box beside the picture.
      const boxPlace = { ...place, inset: place.inset ?? 0, top: 0.3 * textSize + drawing.height + 0.4 * captionSize, below: sizes.margin.bottom }
      anchors += `<w:r>${captionBox(cx, box, boxPlace, inner)}</w:r>`
    }
    return paragraphXml({ style: 'Figure', pageBreak, spacing: { before: twips(sizes.margin.top), after: 0, line: 20, rule: 'exact' } }, anchors)
  }

  const gaps = imageSides(look)
  const props: ParagraphProps = { style: 'Figure', pageBreak }
  if (block.own || item.title) props.spacing = { before: twips(sizes.margin.top), after: item.title ? 0 : twips(sizes.margin.bottom) }
  if (gaps.left || gaps.right) props.indent = { left: twips(gaps.left), right: twips(gaps.right) }
  if (block.own?.align) props.align = block.own.align
  const picture = paragraphXml(props, `<w:r>${inlineDrawing(cx, spec(Math.max(1, available - gaps.left - gaps.right)))}</w:r>`)
  if (!item.title) return picture
  return picture + captionXml({ spacing: { before: twips(0.4 * captionSize), after: twips(sizes.margin.bottom) }, align })
}

