/**
 * The named style set of `word/styles.xml`: document defaults, Normal, headings, quote, lists,
 * pictures, tables, code, rules, running rows and the character styles, each carrying the look
 * of its role so that the file keeps the document's look and reads back with the same names.
 */
import { getPath } from '@/config/document/schema'
import { points, textOf, type Look, numberAt } from '@/config/document/schema/looks'
import { colorHex, roleFont, type WriterSetup } from '../paged'
import { paragraphProps, type ParagraphProps } from './paragraph'
import { fontsXml } from './runs'
import { halfPoints, levelTwips, lineAuto, twips } from './units'
import { escapeXml, xmlHead } from './xml'


/** Whether a look starts on a new page. */
export function lookBreaks(look: Look | undefined): boolean {
  return getPath(look, 'break.before') === 'page'
}

/** The run properties of a look: font, colour, letter spacing and size. */
function lookRuns(look: Look, font: string | null, bold?: boolean): string {
  const sizes = points(look)
  const parts: string[] = []
  if (font) parts.push(fontsXml(font))
  if (bold) parts.push('<w:b/><w:bCs/>')
  const color = colorHex(getPath(look, 'color'))
  if (color) parts.push(`<w:color w:val="${color}"/>`)
  if (sizes.letter.spacing) parts.push(`<w:spacing w:val="${twips(sizes.letter.spacing)}"/>`)
  if (sizes.font.size > 0) parts.push(`<w:sz w:val="${halfPoints(sizes.font.size)}"/><w:szCs w:val="${halfPoints(sizes.font.size)}"/>`)
  return parts.join('')
}

interface StyleSpec {
  id: string
  name: string
  type?: 'paragraph' | 'character' | 'table'
  basedOn?: string | null
  next?: string
  priority?: number
  isCustom?: boolean
  isDefault?: boolean
  unhideWhenUsed?: boolean
  paragraph?: string
  runs?: string
  table?: string
}

function styleXml(spec: StyleSpec): string {
  const type = spec.type ?? 'paragraph'
  const attributes = [`w:type="${type}"`, spec.isDefault ? 'w:default="1"' : '', spec.isCustom ? 'w:customStyle="1"' : '', `w:styleId="${spec.id}"`].filter(Boolean)
  let xml = `<w:style ${attributes.join(' ')}><w:name w:val="${escapeXml(spec.name)}"/>`
  if (spec.basedOn) xml += `<w:basedOn w:val="${spec.basedOn}"/>`
  if (spec.next) xml += `<w:next w:val="${spec.next}"/>`
  if (spec.priority !== undefined) xml += `<w:uiPriority w:val="${spec.priority}"/>`
  if (spec.unhideWhenUsed) xml += '<w:unhideWhenUsed/>'
  if (spec.isDefault || spec.priority !== undefined) xml += '<w:qFormat/>'
  if (spec.paragraph) xml += spec.paragraph
  if (spec.runs) xml += `<w:rPr>${spec.runs}</w:rPr>`
  if (spec.table) xml += spec.table
  return xml + '</w:style>'
}

/** The styles part of a document. */
export function stylesXml(setup: WriterSetup): string {
  const { looks } = setup
  const text = looks.text
  const normalBreaks = lookBreaks(text)
  const textFirst = points(text).indent.first
  const textSides = points(text).margin
  const breakOf = (look: Look): boolean | null => (lookBreaks(look) === normalBreaks ? null : lookBreaks(look))

  /** A style's paragraph look: spacing, indent, alignment and the page break relative to Normal. */
  const lookProps = (look: Look, extra: Partial<ParagraphProps> = {}): ParagraphProps => {
    const sizes = points(look)
    const line = numberAt(look, 'line.height')
    const indent: ParagraphProps['indent'] = {}
    if (sizes.margin.left || textSides.left) indent.left = twips(sizes.margin.left)
    if (sizes.margin.right || textSides.right) indent.right = twips(sizes.margin.right)
    if (sizes.indent.first || textFirst) indent.firstLine = twips(sizes.indent.first)
    return {
      pageBreak: breakOf(look),
      spacing: { before: twips(sizes.margin.top), after: twips(sizes.margin.bottom), ...(line !== null ? { line: lineAuto(line) } : {}) },
      indent,
      align: getPath(look, 'align') as string | null,
      ...extra,
    }
  }

  const styles: StyleSpec[] = []
  styles.push({
    id: 'Normal',
    name: 'Normal',
    isDefault: true,
    paragraph: paragraphProps({
      pageBreak: normalBreaks ? true : null,
      indent: {
        ...(textSides.left ? { left: twips(textSides.left) } : {}),
        ...(textSides.right ? { right: twips(textSides.right) } : {}),
        ...(textFirst ? { firstLine: twips(textFirst) } : {}),
      },
    }),
  })
  for (let level = 1; level <= 6; level++) {
    const look = looks[`heading.${level}`]
    const isBold = (numberAt(look, 'font.weight') ?? 400) >= 600
    styles.push({
      id: `Heading${level}`,
      name: `heading ${level}`,
      basedOn: 'Normal',
      next: 'Normal',
      priority: 9,
      paragraph: paragraphProps(lookProps(look, { keepNext: true, outline: level - 1 })),
      runs: lookRuns(look, roleFont(setup, `heading.${level}`), isBold),
    })
  }
  const quote = looks.quote
  const quoteProps = lookProps(quote)
  quoteProps.indent = { ...quoteProps.indent, left: levelTwips + twips(points(quote).margin.left) }
  const quoteColor = colorHex(getPath(quote, 'color')) ?? '595959'
  styles.push({
    id: 'Quote',
    name: 'Quote',
    basedOn: 'Normal',
    priority: 29,
    paragraph: paragraphProps(quoteProps),
    runs: lookRuns({ ...quote, color: null }, roleFont(setup, 'quote')) + `<w:color w:val="${quoteColor}"/>`,
  })
  styles.push({
    id: 'ListParagraph',
    name: 'List Paragraph',
    basedOn: 'Normal',
    priority: 34,
    paragraph: paragraphProps({ spacing: { after: 60 }, indent: { left: levelTwips }, contextual: true }),
  })
  for (const [id, name, role] of [
    ['ListNumber', 'List Number', 'list.number'],
    ['ListBullet', 'List Bullet', 'list.bullet'],
    ['TaskList', 'Task List', 'list.task'],
  ]) {
    const look = looks[role]
    const props = lookProps(look, { contextual: true })
    delete props.indent
    styles.push({ id, name, basedOn: 'ListParagraph', priority: 34, paragraph: paragraphProps(props), runs: lookRuns(look, roleFont(setup, role)) })
  }
  const image = looks.image
  const imageSizes = points(image)
  styles.push({
    id: 'Figure',
    name: 'Figure',
    basedOn: 'Normal',
    isCustom: true,
    paragraph: paragraphProps({
      keepNext: true,
      pageBreak: breakOf(image),
      spacing: { before: twips(imageSizes.margin.top), after: twips(imageSizes.margin.bottom), line: 240 },
      indent: { left: 0, right: 0, firstLine: 0 },
      align: getPath(image, 'align') as string | null,
    }),
  })
  const caption = textOf('image', image)
  const captionLine = numberAt(caption, 'line.height')
  styles.push({
    id: 'ImageCaption',
    name: 'Image Caption',
    basedOn: 'Normal',
    isCustom: true,
    paragraph: paragraphProps({ spacing: { before: 0, after: 0, ...(captionLine !== null ? { line: lineAuto(captionLine) } : {}) }, indent: { left: 0, right: 0, firstLine: 0 } }),
    runs: lookRuns(captionSized(caption), roleFont(setup, 'image')),
  })
  const table = looks.table
  const tableProps = lookProps(table, { align: 'left' })
  tableProps.spacing = { ...tableProps.spacing, before: 0, after: 0 }
  // A table's page break is the paragraph before it: a cell that broke would break again.
  tableProps.pageBreak = normalBreaks ? false : null
  styles.push({ id: 'TableText', name: 'Table Text', basedOn: 'Normal', isCustom: true, paragraph: paragraphProps(tableProps), runs: lookRuns(table, roleFont(setup, 'table')) })
  const code = looks['code.block']
  styles.push({
    id: 'SourceCode',
    name: 'Source Code',
    basedOn: 'Normal',
    isCustom: true,
    paragraph: paragraphProps(lookProps(code, { align: 'left' })),
    runs: lookRuns(code, roleFont(setup, 'code.block') ?? 'Courier New'),
  })
  styles.push({
    id: 'HorizontalRule',
    name: 'Horizontal Rule',
    basedOn: 'Normal',
    next: 'Normal',
    isCustom: true,
    paragraph: paragraphProps({ border: '<w:pBdr><w:bottom w:val="single" w:sz="6" w:space="1" w:color="auto"/></w:pBdr>' }),
    runs: '<w:sz w:val="8"/><w:szCs w:val="8"/>',
  })
  const running = looks.running
  const runningProps = lookProps(running, { align: 'left' })
  runningProps.indent = { left: 0, right: 0, firstLine: 0 }
  runningProps.pageBreak = normalBreaks ? false : null
  for (const [id, name] of [
    ['Header', 'header'],
    ['Footer', 'footer'],
  ]) {
    styles.push({ id, name, basedOn: 'Normal', priority: 99, unhideWhenUsed: true, paragraph: paragraphProps(runningProps), runs: lookRuns(running, roleFont(setup, 'running')) })
  }
  styles.push({ id: 'DefaultParagraphFont', name: 'Default Paragraph Font', type: 'character', isDefault: true, priority: 1 })
  const inline = looks['code.inline']
  const inlineSize = (numberAt(text, 'sizePt') ?? 11) * (numberAt(inline, 'font.size') ?? 1)
  const inlineSpacing = (inlineSize * (numberAt(inline, 'letter.spacing') ?? 0)) / 100
  const inlineColor = colorHex(getPath(inline, 'color'))
  styles.push({
    id: 'VerbatimChar',
    name: 'Verbatim Char',
    type: 'character',
    basedOn: 'DefaultParagraphFont',
    isCustom: true,
    runs:
      fontsXml(roleFont(setup, 'code.inline') ?? 'Courier New') +
      ((numberAt(inline, 'font.weight') ?? 400) >= 600 ? '<w:b/><w:bCs/>' : '') +
      (inlineColor ? `<w:color w:val="${inlineColor}"/>` : '') +
      (inlineSpacing ? `<w:spacing w:val="${twips(inlineSpacing)}"/>` : '') +
      `<w:sz w:val="${halfPoints(inlineSize)}"/><w:szCs w:val="${halfPoints(inlineSize)}"/>`,
  })
  styles.push({ id: 'Hyperlink', name: 'Hyperlink', type: 'character', basedOn: 'DefaultParagraphFont', unhideWhenUsed: true, runs: '<w:color w:val="0563C1"/><w:u w:val="single"/>' })
  const tableSizes = points(table)
  const vertical = twips(numberAt(table, 'padding.vertical') ?? 0)
  const horizontal = twips(numberAt(table, 'padding.horizontal') ?? 0)
  styles.push({
    id: 'TableNormal',
    name: 'Normal Table',
    type: 'table',
    isDefault: true,
    priority: 99,
    table:
      `<w:tblPr><w:tblInd w:w="${twips(tableSizes.margin.left)}" w:type="dxa"/><w:tblCellMar>` +
      `<w:top w:w="${vertical}" w:type="dxa"/><w:left w:w="${horizontal}" w:type="dxa"/><w:bottom w:w="${vertical}" w:type="dxa"/><w:right w:w="${horizontal}" w:type="dxa"/>` +
      `</w:tblCellMar></w:tblPr>`,
  })

  const textSizes = points(text)
  const textLine = numberAt(text, 'line.height')
  const textColor = colorHex(getPath(text, 'color'))
  const textFont = escapeXml(roleFont(setup, 'text') ?? 'Calibri')
  const defaults =
    `<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii="${textFont}" w:hAnsi="${textFont}" w:eastAsia="Calibri" w:cs="${textFont}"/>` +
    (textColor ? `<w:color w:val="${textColor}"/>` : '') +
    (textSizes.letter.spacing ? `<w:spacing w:val="${twips(textSizes.letter.spacing)}"/>` : '') +
    `<w:sz w:val="${halfPoints(textSizes.font.size)}"/><w:szCs w:val="${halfPoints(textSizes.font.size)}"/><w:lang w:val="en-US" w:eastAsia="en-US" w:bidi="ar-SA"/></w:rPr></w:rPrDefault>` +
    `<w:pPrDefault>${paragraphProps({
      spacing: { before: twips(textSizes.margin.top), after: twips(textSizes.margin.bottom), ...(textLine !== null ? { line: lineAuto(textLine) } : {}) },
      align: getPath(text, 'align') as string | null,
    }) || '<w:pPr/>'}</w:pPrDefault></w:docDefaults>`

  return (
    xmlHead +
    '<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">' +
    defaults +
    styles.map(styleXml).join('') +
    '</w:styles>'
  )
}

/** A caption look with its size in points as `sizePt`, for the run properties. */
function captionSized(caption: Look): Look {
  const base = numberAt(caption, 'basePt') ?? 11
  const factor = numberAt(caption, 'font.size') ?? 1
  return { ...caption, sizePt: numberAt(caption, 'sizePt') ?? base * factor }
}
