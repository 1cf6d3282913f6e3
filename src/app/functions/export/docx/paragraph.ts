/** Paragraph properties in the order WordprocessingML requires them. */
import { escapeXml } from './xml'

/** The pieces of a `w:pPr`; each absent piece is left out. */
export interface ParagraphProps {
  style?: string
  keepNext?: boolean
  /** true writes a page break before, false writes one switched off. */
  pageBreak?: boolean | null
  numbering?: { level: number; id: number }
  border?: string
  spacing?: { before?: number; after?: number; line?: number; rule?: 'auto' | 'exact' }
  indent?: { left?: number; right?: number; firstLine?: number; hanging?: number }
  /** true switches contextual spacing on, false off. */
  contextual?: boolean | null
  align?: string | null
  outline?: number
  runs?: string
}

const jcOf: Record<string, string> = { left: 'left', center: 'center', right: 'right', justify: 'both' }

/** The `w:jc` value of an alignment, or null. */
export function justification(align: unknown): string | null {
  return typeof align === 'string' && Object.hasOwn(jcOf, align) ? jcOf[align] : null
}

/** The `w:pPr` element, or the empty text when nothing is set. */
export function paragraphProps(props: ParagraphProps): string {
  const parts: string[] = []
  if (props.style) parts.push(`<w:pStyle w:val="${escapeXml(props.style)}"/>`)
  if (props.keepNext) parts.push('<w:keepNext/>')
  if (props.pageBreak === true) parts.push('<w:pageBreakBefore/>')
  if (props.pageBreak === false) parts.push('<w:pageBreakBefore w:val="0"/>')
  if (props.numbering) parts.push(`<w:numPr><w:ilvl w:val="${props.numbering.level}"/><w:numId w:val="${props.numbering.id}"/></w:numPr>`)
  if (props.border) parts.push(props.border)
  const spacing = props.spacing
  if (spacing) {
    const attributes = [
      spacing.before !== undefined ? `w:before="${spacing.before}"` : '',
      spacing.after !== undefined ? `w:after="${spacing.after}"` : '',
      spacing.line !== undefined ? `w:line="${spacing.line}" w:lineRule="${spacing.rule ?? 'auto'}"` : '',
    ].filter(Boolean)
    if (attributes.length) parts.push(`<w:spacing ${attributes.join(' ')}/>`)
  }
  const indent = props.indent
  if (indent) {
    const attributes = [
      indent.left !== undefined ? `w:left="${indent.left}"` : '',
      indent.right !== undefined ? `w:right="${indent.right}"` : '',
      indent.firstLine !== undefined ? `w:firstLine="${indent.firstLine}"` : '',
      indent.hanging !== undefined ? `w:hanging="${indent.hanging}"` : '',
    ].filter(Boolean)
    if (attributes.length) parts.push(`<w:ind ${attributes.join(' ')}/>`)
  }
  if (props.contextual === true) parts.push('<w:contextualSpacing/>')
  if (props.contextual === false) parts.push('<w:contextualSpacing w:val="0"/>')
  const jc = justification(props.align)
  if (jc) parts.push(`<w:jc w:val="${jc}"/>`)
  if (props.outline !== undefined) parts.push(`<w:outlineLvl w:val="${props.outline}"/>`)
  if (props.runs) parts.push(`<w:rPr>${props.runs}</w:rPr>`)
  return parts.length ? `<w:pPr>${parts.join('')}</w:pPr>` : ''
}

/** A whole paragraph. */
export function paragraphXml(props: ParagraphProps, content = ''): string {
  return `<w:p>${paragraphProps(props)}${content}</w:p>`
}
