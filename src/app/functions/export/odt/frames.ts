/** Picture frames: inline as a character, standing in a paragraph, or floating beside the text. */
import { escapeXml } from '../docx/xml'
import type { OdtPicture, OdtState } from './state'
import { pt } from './units'

/** How a frame is placed and sized, in pt. */
export interface FramePlace {
  style: string
  anchor: 'as-char' | 'paragraph'
  width: number
  height: number
  y?: number
  title?: string
  alt?: string
}

/** A `draw:frame` holding the picture. */
export function frameXml(state: OdtState, entry: OdtPicture, place: FramePlace): string {
  const number = state.nextFrame()
  const y = place.y !== undefined ? ` svg:y="${pt(place.y)}"` : ''
  const title = place.title ? `<svg:title>${escapeXml(place.title)}</svg:title>` : ''
  const desc = place.alt ? `<svg:desc>${escapeXml(place.alt)}</svg:desc>` : ''
  return (
    `<draw:frame draw:style-name="${place.style}" draw:name="Image${number}" text:anchor-type="${place.anchor}"${y} svg:width="${pt(place.width)}" svg:height="${pt(place.height)}" draw:z-index="${number - 1}">` +
    `<draw:image xlink:href="${escapeXml(entry.entry)}" xlink:type="simple" xlink:show="embed" xlink:actuate="onLoad" draw:mime-type="${escapeXml(entry.picture.type)}"/>` +
    `${title}${desc}</draw:frame>`
  )
}

/** A floating frame holding a text box of the picture and its caption. */
export function captionFrameXml(state: OdtState, style: string, width: number, minHeight: number, y: number, content: string): string {
  const number = state.nextFrame()
  return (
    `<draw:frame draw:style-name="${style}" draw:name="Frame${number}" text:anchor-type="paragraph" svg:y="${pt(y)}" svg:width="${pt(width)}" draw:z-index="${number - 1}">` +
    `<draw:text-box fo:min-height="${pt(minHeight)}">${content}</draw:text-box></draw:frame>`
  )
}
