/** Paragraph and text properties of a look, as ODF style properties. */
import { getPath } from '@/config/document/schema'
import { points, type Look, numberAt } from '@/config/document/schema/looks'
import { colorHex } from '../paged'
import { linePercent, pt, textAlign } from './units'
import { escapeXml } from '../docx/xml'

export interface LookSides {
  /** Write the side margins even when they are zero. */
  forced?: boolean
  /** Points added to the left margin (quote levels). */
  extraLeft?: number
  /** Leave the side margins out. */
  noSides?: boolean
  noVertical?: boolean
  align?: string | null
  lineHeight?: number | null
  top?: number
  breakBefore?: 'page' | 'auto' | null
  keepNext?: boolean
}


/** The attributes of `style:paragraph-properties` for a look. */
export function paragraphAttributes(look: Look, sides: LookSides = {}): string {
  const sizes = points(look)
  const parts: string[] = []
  if (!sides.noVertical) {
    parts.push(`fo:margin-top="${pt(sides.top ?? sizes.margin.top)}"`, `fo:margin-bottom="${pt(sizes.margin.bottom)}"`)
  }
  if (!sides.noSides) {
    const setLeft = getPath(look, 'margin.left') !== null && getPath(look, 'margin.left') !== undefined
    const setRight = getPath(look, 'margin.right') !== null && getPath(look, 'margin.right') !== undefined
    if (sides.extraLeft) parts.push(`fo:margin-left="${pt(sides.extraLeft + sizes.margin.left)}"`)
    else if ((sides.forced && setLeft) || sizes.margin.left) parts.push(`fo:margin-left="${pt(sizes.margin.left)}"`)
    if ((sides.forced && setRight) || sizes.margin.right) parts.push(`fo:margin-right="${pt(sizes.margin.right)}"`)
  }
  const line = sides.lineHeight !== undefined ? sides.lineHeight : numberAt(look, 'line.height')
  if (line !== null) parts.push(`fo:line-height="${linePercent(line)}"`)
  const align = textAlign(sides.align !== undefined ? sides.align : getPath(look, 'align'))
  if (align) parts.push(`fo:text-align="${align}"`)
  if (sizes.indent.first) parts.push(`fo:text-indent="${pt(sizes.indent.first)}"`)
  if (sides.breakBefore) parts.push(`fo:break-before="${sides.breakBefore}"`)
  if (sides.keepNext) parts.push('fo:keep-with-next="always"')
  return parts.join(' ')
}

/** The attributes of `style:text-properties` for a look: size, letter spacing, colour. */
export function textAttributes(look: Look, face?: string | null): string {
  const sizes = points(look)
  const parts: string[] = []
  if (face) parts.push(`style:font-name="${escapeXml(face)}"`)
  if (sizes.font.size > 0) parts.push(`fo:font-size="${pt(sizes.font.size)}"`)
  if (sizes.letter.spacing) parts.push(`fo:letter-spacing="${pt(sizes.letter.spacing)}"`)
  const color = colorHex(getPath(look, 'color'))
  if (color) parts.push(`fo:color="#${color.toLowerCase()}"`)
  return parts.join(' ')
}

/** Paragraph and text properties as elements. */
export function propertiesXml(paragraph: string, text: string): string {
  return (paragraph ? `<style:paragraph-properties ${paragraph}/>` : '') + (text ? `<style:text-properties ${text}/>` : '')
}
