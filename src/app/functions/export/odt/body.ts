/**
 * The body of `content.xml`: the model's blocks in order, with automatic paragraph styles for
 * own settings and page breaks, quotes by depth, ten-level lists with their edge styles,
 * tables with relative column widths and pictures in frames.
 */
import { columnFractions, type Block, type DocumentModel, type ImageBlock, type ListBlock, type Run, type Settings, type TableBlock } from '@/app/functions/blocks'
import { blockSize } from '@/app/functions/pictures'
import { getPath } from '@/config/document/schema'
import { breaksBefore, cellLook, imageSides, markerGlyph, over, points, tableFrame, textOf, type Look, numberAt } from '@/config/document/schema/looks'
import { captionFormat, colorHex, headerSettings, lonePicture, ownFormat, type OwnFormat, withoutParts } from '../paged'
import { escapeXml } from '../docx/xml'
import { captionFrameXml, frameXml } from './frames'
import { paragraphAttributes, propertiesXml, textAttributes } from './props'
import { runsXml, type OdtBlock } from './runs'
import type { OdtState } from './state'
import { breaks, captionSized } from './styles'
import { odfText, paragraphStart } from './text'
import { pt, quoteStep, textAlign } from './units'


/** Where a block stands: its quote depth and, directly in a list, that list's paragraph style. */
interface Place {
  quote: number
  list: ListPlace | null
  /** Nested inside a list item (directly or deeper). */
  inList: boolean
  /** The own settings of the quote or list around, which its paragraphs without their own take. */
  settings?: Settings
}

/** A top-level list being written: its style, its direct paragraphs counted for the edge styles. */
interface ListPlace {
  style: string
  paragraph: string
  role: string
  count: number
  at: number
  breaksPage: boolean
}

const listParagraphStyles: Record<string, string> = { number: 'Numbered_20_List', bullet: 'Bulleted_20_List', task: 'Task_20_List' }

export class OdtBody {
  private readonly breaking: Set<Block>
  private readonly depths = new Set<number>()
  private readonly edges = new Map<string, string>()
  private tableLook: string | null = null

  constructor(
    private readonly state: OdtState,
    model: DocumentModel,
  ) {
    this.breaking = breaksBefore(model.blocks, state.setup.looks) as Set<Block>
  }

  private get looks() {
    return this.state.setup.looks
  }

  /** The own face of a look, declared as an own font. */
  private ownFace(own: OwnFormat, role: string): string | null {
    return own.font ? this.state.ownFace(own.font.key, own.font.name, role === 'code.block') : null
  }

  /**
   * The style of a paragraph: its named style, or an automatic child of it holding the page
   * break and the own look.
   */
  private paragraphStyle(named: string, namedBreaks: boolean, opens: boolean, own: OwnFormat | null, role: string, options: { quote?: number; isList?: boolean; inCell?: boolean; isHeading?: boolean } = {}): string {
    if (!own && opens === namedBreaks) return named
    const breakBefore = opens === namedBreaks ? null : opens ? 'page' : 'auto'
    let paragraph = breakBefore ? `fo:break-before="${breakBefore}"` : ''
    let text = ''
    if (own) {
      paragraph = paragraphAttributes(own.look, {
        forced: true,
        extraLeft: options.quote ? quoteStep * options.quote : 0,
        noSides: options.isList || options.inCell,
        noVertical: options.inCell || options.isList,
        breakBefore,
        align: own.align ?? (getPath(own.look, 'align') as string | null),
      })
      const face = this.ownFace(own, role)
      const weight = own.bold === true ? ' fo:font-weight="bold"' : own.bold === false && (options.isHeading || options.inCell) ? ' fo:font-weight="normal"' : ''
      text = textAttributes(own.look, face) + weight
    }
    return this.state.paragraphs.name(named, propertiesXml(paragraph, text.trim()))
  }

  private quoteStyle(depth: number): string {
    if (depth <= 1) return 'Quotations'
    if (!this.depths.has(depth)) {
      this.depths.add(depth)
      const left = quoteStep * depth + points(this.looks.quote).margin.left
      this.state.others.push(`<style:style style:name="Q${depth}" style:family="paragraph" style:parent-style-name="Quotations"><style:paragraph-properties fo:margin-left="${pt(left)}"/></style:style>`)
    }
    return `Q${depth}`
  }

  private blockLook(role: string, settings: Settings | undefined): OdtBlock {
    const own = ownFormat(this.state.setup, role, settings)
    const look = own?.look ?? this.looks[role]
    return { look, sizePt: numberAt(look, 'sizePt') ?? numberAt(this.looks.text, 'sizePt') ?? 11, own }
  }

  /** The edge style of a list's direct paragraph: first, last, both or none. */
  private listParagraphStyle(list: ListPlace, withBreak = true): string {
    const isFirst = list.at === 0
    const isLast = list.at === list.count - 1
    list.at++
    const edge = isFirst && isLast ? 'FirstLast' : isFirst ? 'First' : isLast ? 'Last' : ''
    let name = list.paragraph
    if (edge) {
      name = `${list.paragraph}_${edge}`
      if (!this.edges.has(name)) {
        const sizes = points(this.looks[list.role] ?? this.looks['list.bullet'])
        const margins = [edge !== 'Last' ? `fo:margin-top="${pt(sizes.margin.top)}"` : '', edge !== 'First' ? `fo:margin-bottom="${pt(sizes.margin.bottom)}"` : ''].filter(Boolean).join(' ')
        this.edges.set(name, name)
        this.state.others.push(`<style:style style:name="${name}" style:family="paragraph" style:parent-style-name="${list.paragraph}"><style:paragraph-properties ${margins}/></style:style>`)
      }
    }
    if (withBreak && isFirst && list.breaksPage) name = this.state.paragraphs.name(name, '<style:paragraph-properties fo:break-before="page"/>')
    return name
  }

  private paragraphXml(runs: readonly Run[], settings: Settings | undefined, place: Place, opens: boolean, prefix = ''): string {
    const cursor = paragraphStart()
    settings ??= place.settings
    if (place.list) {
      const block = this.blockLook(place.list.role, settings)
      const opensPage = place.list.at === 0 && place.list.breaksPage
      const edge = this.listParagraphStyle(place.list, !block.own)
      const style = block.own ? this.paragraphStyle(edge, false, opensPage, block.own, place.list.role, { isList: true }) : edge
      return `<text:p text:style-name="${style}">${prefix}${runsXml(this.state, runs, block, cursor)}</text:p>`
    }
    const role = place.quote > 0 ? 'quote' : 'text'
    const named = place.quote > 0 ? this.quoteStyle(place.quote) : 'Text_20_body'
    const block = this.blockLook(role, settings)
    // Of these named styles only the text body's carries its role's page break.
    const style = this.paragraphStyle(named, role === 'text' && breaks(this.looks.text), opens, block.own, role, { quote: place.quote > 1 ? place.quote : 0 })
    return `<text:p text:style-name="${style}">${prefix}${runsXml(this.state, runs, block, cursor)}</text:p>`
  }

  /** A block's XML; `opens` tells whether it starts a new page (the first block of a quote that does). */
  private blockXml(block: Block, place: Place, isTop: boolean, opens = isTop && this.breaking.has(block)): string {
    switch (block.type) {
      case 'heading': {
        const level = Math.min(6, Math.max(1, block.level))
        const role = `heading.${level}`
        const look = this.blockLook(role, block.settings)
        const style = this.paragraphStyle(`Heading_20_${level}`, breaks(this.looks[role]), opens, look.own, role, { isHeading: true })
        return `<text:h text:style-name="${style}" text:outline-level="${level}">${runsXml(this.state, block.runs, look, paragraphStart())}</text:h>`
      }
      case 'paragraph':
        return this.paragraphXml(block.runs, block.settings, place, opens)
      case 'empty':
        return this.paragraphXml([], undefined, place, opens)
      case 'quote':
        return block.blocks.map((child, index) => this.blockXml(child, { quote: place.quote + 1, list: null, inList: place.inList, settings: block.settings ?? place.settings }, false, index === 0 && opens)).join('')
      case 'code':
        return this.codeXml(block.text, block.settings, place, opens)
      case 'rule':
        return `<text:p text:style-name="${this.paragraphStyle('Horizontal_20_Line', breaks(this.looks.text), opens, null, 'text')}"/>`
      case 'table':
        return place.inList ? this.tableAsLines(block) : this.tableXml(block, opens)
      case 'image':
        return this.imageXml(block, place, opens)
      case 'list':
        return this.listXml(block, place, opens)
    }
  }

  private codeXml(text: string, settings: Settings | undefined, place: Place, opens: boolean): string {
    const lines = (line: string) => odfText(line, paragraphStart())
    const content = text.split('\n').map(lines).join('<text:line-break/>')
    if (place.quote > 0) {
      const style = this.paragraphStyle(this.quoteStyle(place.quote), false, opens, null, 'quote')
      return `<text:p text:style-name="${style}"><text:span text:style-name="Source_20_Text">${content}</text:span></text:p>`
    }
    const look = this.blockLook('code.block', settings)
    const style = this.paragraphStyle('Preformatted_20_Text', false, opens, look.own, 'code.block')
    return `<text:p text:style-name="${style}">${content}</text:p>`
  }

  // Lists

  private listLevels(list: ListBlock): { ordered: boolean[]; tasks: boolean[] } {
    const ordered: boolean[] = []
    const tasks: boolean[] = []
    const walk = (node: ListBlock, depth: number, guard: number) => {
      if (guard > 64) return
      if (ordered[depth] === undefined) {
        ordered[depth] = node.isOrdered
        tasks[depth] = !node.isOrdered && node.items[0]?.task !== null && node.items[0]?.task !== undefined
      }
      for (const item of node.items) for (const child of item.blocks) if (child.type === 'list') walk(child, depth + 1, guard + 1)
    }
    walk(list, 0, 0)
    return { ordered, tasks }
  }

  private directParagraphs(list: ListBlock, guard = 0): number {
    if (guard > 64) return 0
    let count = 0
    for (const item of list.items) {
      if (item.blocks.length === 0) count++
      else if (item.task !== null && item.blocks[0].type !== 'paragraph') count++
      for (const child of item.blocks) {
        if (child.type === 'paragraph' || child.type === 'empty') count++
        else if (child.type === 'list') count += this.directParagraphs(child, guard + 1)
      }
    }
    return count
  }

  private listStyle(list: ListBlock, quote: number): string {
    const name = `L${++this.state.lists}`
    const { ordered, tasks } = this.listLevels(list)
    const role = `list.${list.kind ?? (list.isOrdered ? 'number' : 'bullet')}`
    const look = this.looks[role] ?? this.looks['list.bullet']
    const base = quote > 0 ? 0 : points(look).margin.left
    const levels: string[] = []
    for (let k = 1; k <= 10; k++) {
      const depth = k - 1
      const position = pt(18 * (k + 1) + base)
      const isOrdered = ordered[depth] ?? ordered[ordered.length - 1] ?? false
      const isTask = !isOrdered && (tasks[depth] ?? false)
      const follower = isTask ? 'nothing' : 'listtab'
      const properties = `<style:list-level-properties text:list-level-position-and-space-mode="label-alignment"><style:list-level-label-alignment text:label-followed-by="${follower}" text:list-tab-stop-position="${position}" fo:text-indent="-0.25in" fo:margin-left="${position}"/></style:list-level-properties>`
      if (isOrdered) levels.push(`<text:list-level-style-number text:level="${k}" style:num-suffix="." style:num-format="1">${properties}</text:list-level-style-number>`)
      else if (isTask) levels.push(`<text:list-level-style-number text:level="${k}" style:num-format="">${properties}</text:list-level-style-number>`)
      else {
        const glyph = markerGlyph(look, depth)
        const color = colorHex(getPath(look, 'marker.color'))
        const position100 = glyph.size ? Math.round((glyph.raise / glyph.size) * 100) : 0
        const text = `<style:text-properties fo:font-size="${Math.round(glyph.size * 100)}%" style:text-position="${position100}% 100%"${color ? ` fo:color="#${color.toLowerCase()}"` : ''}/>`
        levels.push(`<text:list-level-style-bullet text:level="${k}" text:bullet-char="${escapeXml(glyph.symbol)}">${properties}${text}</text:list-level-style-bullet>`)
      }
    }
    this.state.others.push(`<text:list-style style:name="${name}">${levels.join('')}</text:list-style>`)
    return name
  }

  private listXml(list: ListBlock, place: Place, opens: boolean, top?: ListPlace, depth = 0): string {
    let current = top
    if (!current) {
      const kind = list.kind
      current = {
        style: this.listStyle(list, place.quote),
        paragraph: kind ? listParagraphStyles[kind] : 'Bulleted_20_List',
        role: kind ? `list.${kind}` : 'list.bullet',
        count: this.directParagraphs(list),
        at: 0,
        breaksPage: opens,
      }
    }
    const levels = this.listLevels(list)
    const isTaskLevel = levels.tasks[0] ?? false
    const items = list.items.map((item, index) => {
      const start = index === 0 && list.isOrdered && list.start !== 1 ? ` text:start-value="${list.start}"` : ''
      const mark = item.task === null ? '' : `${item.task ? '☑' : '☐'}${isTaskLevel ? '<text:tab/>' : ' '}`
      const settings = list.settings ?? place.settings
      const inItem: Place = { quote: place.quote, list: current, inList: true, settings }
      const blocks = item.blocks
      let content = ''
      if (blocks.length === 0 || (mark && blocks[0].type !== 'paragraph')) content += this.paragraphXml([], undefined, inItem, false, mark)
      blocks.forEach((child, childIndex) => {
        if (child.type === 'list') content += this.listXml(child, { ...place, settings }, false, current, depth + 1)
        else if (child.type === 'paragraph' || child.type === 'empty') {
          content += this.paragraphXml(child.type === 'paragraph' ? child.runs : [], undefined, inItem, false, childIndex === 0 ? mark : '')
        } else content += this.blockXml(child, { quote: place.quote, list: null, inList: true, settings }, false)
      })
      return `<text:list-item${start}>${content}</text:list-item>`
    })
    return `<text:list text:style-name="${current.style}">${items.join('')}</text:list>`
  }

  // Tables

  private tableAsLines(table: TableBlock): string {
    return table.rows
      .map((row) => {
        const cursor = paragraphStart()
        const cells = row.map((runs) => runsXml(this.state, runs, this.blockLook('table', table.settings), cursor)).join('<text:tab/>')
        return `<text:p text:style-name="Table_20_Contents">${cells}</text:p>`
      })
      .join('')
  }

  private tableXml(table: TableBlock, opens: boolean): string {
    const { page } = this.state.setup
    const number = ++this.state.tables
    const frame = tableFrame(this.looks, table.settings)
    const look = this.blockLook('table', table.settings)
    const available = Math.max(1, page.textWidth - frame.marginLeft - frame.marginRight)
    const sizes = new Map<string, { width: number; height: number }>()
    for (const [path, picture] of this.state.setup.pictures) if (picture) sizes.set(path, picture)
    const widths = columnFractions(table, { textWidth: available, size: look.sizePt, pictures: sizes })
    const total = widths.fractions.reduce((sum, value) => sum + value, 0) || 1
    const count = widths.fractions.length
    const lookSizes = points(look.look)
    const tableBreaks = breaks(this.looks.table)
    const hasOwn = !!table.settings && Object.keys(table.settings).length > 0
    let tableStyle: string
    const margins = `fo:margin-top="${pt(lookSizes.margin.top)}" fo:margin-bottom="${pt(lookSizes.margin.bottom)}"`
    const sides = `${frame.marginLeft ? ` fo:margin-left="${pt(frame.marginLeft)}"` : ''}${frame.marginRight ? ` fo:margin-right="${pt(frame.marginRight)}"` : ''}`
    const isNarrow = widths.width < 0.999
    if (isNarrow || hasOwn || opens !== tableBreaks) {
      tableStyle = `Table${number}`
      const align = frame.place ? (frame.place === 'right' ? 'right' : 'center') : isNarrow ? 'left' : 'margins'
      const breakBefore = opens !== tableBreaks ? ` fo:break-before="${opens ? 'page' : 'auto'}"` : ''
      this.state.others.push(
        `<style:style style:name="${tableStyle}" style:family="table"><style:table-properties style:width="${pt(available * (isNarrow ? widths.width : 1))}" table:align="${align}" ${margins}${sides}${breakBefore}/></style:style>`,
      )
    } else {
      tableStyle = 'Table_20_Look'
      if (!this.tableLook) {
        this.tableLook = tableStyle
        const breakBefore = tableBreaks ? ' fo:break-before="page"' : ''
        this.state.others.push(`<style:style style:name="Table_20_Look" style:family="table"><style:table-properties style:width="${pt(available)}" table:align="margins" ${margins}${sides}${breakBefore}/></style:style>`)
      }
    }
    let columns: string
    if (widths.isEqual) columns = `<table:table-column table:number-columns-repeated="${count}"/>`
    else {
      columns = widths.fractions
        .map((fraction, index) => {
          const name = `Table${number}_${index + 1}`
          this.state.others.push(`<style:style style:name="${name}" style:family="table-column"><style:table-column-properties style:rel-column-width="${Math.max(1, Math.round((fraction / total) * 65535))}*"/></style:style>`)
          return `<table:table-column table:style-name="${name}"/>`
        })
        .join('')
    }
    const vertical = numberAt(look.look, 'padding.vertical') ?? 0
    const horizontal = numberAt(look.look, 'padding.horizontal') ?? 0
    const width = frame.borderStyle === 'double' ? '1.5pt' : '0.5pt'
    const word = frame.isBorderless ? 'solid' : frame.borderStyle
    const suffix = hasOwn ? String(number) : ''
    const cellName = frame.isBorderless ? `Cell_20_Bare${suffix}` : `Cell${suffix}`
    const padding = `fo:padding-top="${pt(vertical)}" fo:padding-bottom="${pt(vertical)}" fo:padding-left="${pt(horizontal)}" fo:padding-right="${pt(horizontal)}"`
    const border = frame.isBorderless ? 'fo:border="none"' : `fo:border="${width} ${word} #000000"`
    this.state.others.push(`<style:style style:name="${cellName}" style:family="table-cell"><style:table-cell-properties ${padding} ${border}/></style:style>`)
    const hasHeader = table.hasHeader !== false
    const header = headerSettings(this.looks, table.settings)
    const rows = table.rows.map((row, rowIndex) => {
      const isHeader = hasHeader && rowIndex === 0
      const cells = widths.fractions.map((fraction, column) => {
        const runs = row[column] ?? []
        const align = table.align[column]
        const named = `${isHeader ? 'Table_20_Heading' : 'Table_20_Contents'}${align === 'center' ? '_Center' : align === 'right' ? '_Right' : ''}`
        if (align === 'center' || align === 'right') this.alignedCellStyle(named, isHeader ? 'Table_20_Heading' : 'Table_20_Contents', align)
        const cell = cellLook(table.settings ?? {}, rowIndex, column, isHeader)
        let style = named
        let block = look
        if (cell || hasOwn || (isHeader && header.setsMore)) {
          const layer = over(isHeader ? header.layer : {}, cell ?? {})
          const own = ownFormat(this.state.setup, 'table', over(withoutParts(table.settings), layer))
          if (own) {
            block = { look: own.look, sizePt: numberAt(own.look, 'sizePt') ?? look.sizePt, own }
            style = this.paragraphStyle(named, false, false, { ...own, align: align ?? 'left' }, 'table', { inCell: true })
          }
        }
        const lone = lonePicture(runs)
        const entry = lone?.image ? this.state.picture(lone.image.path) : null
        let content: string
        if (lone?.image && entry) {
          const size = blockSize(entry.picture, null, Math.max(1, available * fraction - 2 * horizontal))
          content = frameXml(this.state, entry, { style: 'Image_Block', anchor: 'as-char', width: size.width, height: size.height, title: lone.image.title, alt: lone.image.alt })
        } else content = runsXml(this.state, runs, block, paragraphStart())
        return `<table:table-cell table:style-name="${cellName}" office:value-type="string"><text:p text:style-name="${style}">${content}</text:p></table:table-cell>`
      })
      return `<table:table-row>${cells.join('')}</table:table-row>`
    })
    const head = hasHeader && rows.length ? `<table:table-header-rows>${rows[0]}</table:table-header-rows>` : ''
    const bodyRows = (hasHeader ? rows.slice(1) : rows).join('')
    return `<table:table table:name="Table${number}" table:style-name="${tableStyle}">${columns}${head}${bodyRows}</table:table>`
  }

  private readonly alignedCells = new Set<string>()

  private alignedCellStyle(name: string, parent: string, align: string): void {
    if (this.alignedCells.has(name)) return
    this.alignedCells.add(name)
    this.state.others.push(`<style:style style:name="${name}" style:family="paragraph" style:parent-style-name="${parent}"><style:paragraph-properties fo:text-align="${textAlign(align)}"/></style:style>`)
  }

  // Pictures

  private imageXml(image: ImageBlock, place: Place, opens: boolean): string {
    const { looks, page } = this.state.setup
    const entry = this.state.picture(image.path)
    if (!entry) return this.paragraphXml(image.alt ? [{ text: image.alt, isBold: false, isItalic: false, isStrike: false, isUnderline: false, isCode: false, link: null, color: null, background: null }] : [], undefined, place, opens)
    const block = this.blockLook('image', image.settings)
    const look = block.look
    const align = (getPath(image.settings, 'align') ?? getPath(looks.image, 'align')) as string | null
    const sizes = points(look)
    const caption = captionSized(textOf('image', look))
    const captionSize = numberAt(caption, 'sizePt') ?? 11
    const textSize = numberAt(looks.text, 'sizePt') ?? 11
    const picture = (width: number) => blockSize(entry.picture, image.settings, Math.max(1, width))
    const titled = (style: string) => (image.title ? `<text:p text:style-name="${style}">${odfText(image.title, paragraphStart())}</text:p>` : '')

    if (place.quote > 0 || place.inList) {
      const available = page.textWidth - quoteStep * place.quote - (place.inList ? 36 : 0)
      const size = picture(available)
      const named = place.list ? this.listParagraphStyle(place.list) : place.quote > 0 ? this.quoteStyle(place.quote) : 'Text_20_body'
      const style = this.state.paragraphs.name(named, `<style:paragraph-properties fo:text-align="${textAlign(align) ?? 'center'}"/>`)
      const frame = frameXml(this.state, entry, { style: 'Image_Block', anchor: 'as-char', width: size.width, height: size.height, title: image.title, alt: image.alt })
      return `<text:p text:style-name="${style}">${frame}</text:p>${titled(style)}`
    }

    const side = getPath(image.settings, 'wrap') === 'text' && (align === 'left' || align === 'right') ? align : null
    const available = page.textWidth
    const imageBreaks = breaks(looks.image)
    const breakBefore = opens === imageBreaks ? '' : ` fo:break-before="${opens ? 'page' : 'auto'}"`
    const captionStyle = () => {
      if (!block.own) return 'Figure'
      const own = captionFormat(this.state.setup, image.settings)
      const face = own?.font ? this.state.ownFace(own.font.key, own.font.name, false) : null
      const weight = own?.bold === true ? ' fo:font-weight="bold"' : own?.bold === false ? ' fo:font-weight="normal"' : ''
      return this.state.paragraphs.name('Figure', propertiesXml(`fo:margin-top="${pt(0.4 * textSize)}" fo:text-align="${textAlign(align) ?? 'center'}"`, textAttributes(caption, face) + weight))
    }
    if (side) {
      const size = picture(available / 2)
      const gaps = imageSides(look, side)
      // Without a parent style LibreOffice takes a text-box frame for a drawing shape and drops the picture in it.
      const graphic = this.state.graphics.name(
        'Image_Block',
        `<style:graphic-properties style:wrap="parallel" style:number-wrapped-paragraphs="no-limit" style:wrap-contour="false" style:run-through="foreground" ` +
          `style:vertical-pos="from-top" style:vertical-rel="paragraph" style:horizontal-pos="${side}" style:horizontal-rel="paragraph" ` +
          `fo:margin-left="${pt(gaps.left)}" fo:margin-right="${pt(gaps.right)}" fo:margin-top="0pt" fo:margin-bottom="${pt(sizes.margin.bottom)}" fo:border="none" fo:padding="0pt" draw:fill="none"/>`,
      )
      const holder = this.state.paragraphs.name('Image', `<style:paragraph-properties fo:margin-top="${pt(sizes.margin.top)}" fo:margin-bottom="0pt" fo:line-height="1pt"${breakBefore}/>`)
      let floating: string
      if (image.title) {
        const lineHeight = numberAt(caption, 'line.height') ?? 1.2
        const lines = Math.max(1, Math.ceil((image.title.length * captionSize * 0.5) / size.width))
        const inner = frameXml(this.state, entry, { style: 'Image_Block', anchor: 'as-char', width: size.width, height: size.height, alt: image.alt, title: image.title })
        const content = `<text:p text:style-name="Image">${inner}</text:p>${titled(captionStyle())}`
        floating = captionFrameXml(this.state, graphic, size.width, size.height + 0.4 * captionSize + lines * captionSize * lineHeight, 0.3 * textSize, content)
      } else {
        floating = frameXml(this.state, entry, { style: graphic, anchor: 'paragraph', width: size.width, height: size.height, y: 0.3 * textSize, title: image.title, alt: image.alt })
      }
      return `<text:p text:style-name="${holder}">${floating}</text:p>`
    }
    const gaps = imageSides(look)
    const ownParts: string[] = []
    if (block.own) ownParts.push(`fo:margin-top="${pt(sizes.margin.top)}"`)
    if (block.own || image.title) ownParts.push(`fo:margin-bottom="${pt(image.title ? 0 : sizes.margin.bottom)}"`)
    if (gaps.left) ownParts.push(`fo:margin-left="${pt(gaps.left)}"`)
    if (gaps.right) ownParts.push(`fo:margin-right="${pt(gaps.right)}"`)
    if (block.own?.align) ownParts.push(`fo:text-align="${textAlign(block.own.align)}"`)
    if (breakBefore) ownParts.push(breakBefore.trim())
    const style = ownParts.length ? this.state.paragraphs.name('Image', `<style:paragraph-properties ${ownParts.join(' ')}/>`) : 'Image'
    const size = picture(available - gaps.left - gaps.right)
    const frame = frameXml(this.state, entry, { style: 'Image_Block', anchor: 'as-char', width: size.width, height: size.height, title: image.title, alt: image.alt })
    return `<text:p text:style-name="${style}">${frame}</text:p>${titled(captionStyle())}`
  }

  /** The body of the model. */
  write(model: DocumentModel): string {
    return model.blocks.map((block) => this.blockXml(block, { quote: 0, list: null, inList: false }, true)).join('')
  }
}


