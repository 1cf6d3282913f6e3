/**
 * The body of `word/document.xml` from the flattened document: headings, paragraphs with their
 * list numbering and nesting, code, rules, tables and pictures, and page breaks before the
 * top-level blocks that open a page.
 */
import type { Block, DocumentModel, HeadingBlock, RuleBlock, Settings } from '@/app/functions/blocks'
import { getPath } from '@/config/document/schema'
import { breaksBefore, points, type Look, numberAt } from '@/config/document/schema/looks'
import { flatBlocks, tabbedTaskMark, type FlatCode, type FlatItem, type FlatParagraph } from '../flat'
import { itemRole, listEdges, ownFormat, type OwnFormat } from '../paged'
import type { DocxContext, PartRelations } from './context'
import { paragraphXml, type ParagraphProps } from './paragraph'
import { pictureItem } from './picture'
import { fontsXml, runsXml, textXml, type RunBlock } from './runs'
import { lookBreaks } from './styles'
import { tableItem } from './table'
import { halfPoints, levelTwips, lineAuto, twips } from './units'

/** What writing one body needs besides the context. */
export interface BodyState {
  cx: DocxContext
  part: PartRelations
  breaking: Set<Block>
  normalBreaks: boolean
}

/** The page break a paragraph writes: on when it opens a breaking block its style does not break, off when its style breaks otherwise. */
export function pageBreakOf(state: BodyState, item: FlatItem, styleBreaks: boolean): boolean | null {
  const opens = !!item.opens && state.breaking.has(item.opens)
  if (opens) return styleBreaks ? null : true
  return styleBreaks ? false : null
}


/** The block's look and own formatting as its runs read them. */
export function runBlock(state: BodyState, role: string, settings: Settings | undefined): RunBlock {
  const own = ownFormat(state.cx.setup, role, settings)
  const look = own?.look ?? state.cx.setup.looks[role]
  return { look, sizePt: numberAt(look, 'sizePt') ?? numberAt(state.cx.setup.looks.text, 'sizePt') ?? 11, own }
}

/** Spacing from a block's own margins (and line height when its settings set one). */
export function ownSpacing(own: OwnFormat, settings: Settings | undefined): ParagraphProps['spacing'] {
  const line = getPath(settings, 'line.height') !== undefined && own.lineHeight !== null ? { line: lineAuto(own.lineHeight) } : {}
  return { before: twips(own.margin.top), after: twips(own.margin.bottom), ...line }
}

/** An own indent, when the settings set a side margin or a first-line indent. */
export function ownIndent(own: OwnFormat | null, withFirstLine = true): ParagraphProps['indent'] | undefined {
  if (!own?.setsIndent) return undefined
  return { left: twips(own.margin.left), right: twips(own.margin.right), ...(withFirstLine ? { firstLine: twips(own.firstLine) } : {}) }
}

const listStyles: Record<string, string> = { 'list.number': 'ListNumber', 'list.bullet': 'ListBullet', 'list.task': 'TaskList' }

function headingXml(state: BodyState, item: HeadingBlock & { opens?: Block }): string {
  const level = Math.min(6, Math.max(1, item.level))
  const role = `heading.${level}`
  const block = runBlock(state, role, item.settings)
  const own = block.own
  const props: ParagraphProps = {
    style: `Heading${level}`,
    pageBreak: pageBreakOf(state, item, lookBreaks(state.cx.setup.looks[role])),
  }
  if (own) {
    props.spacing = ownSpacing(own, item.settings)
    props.indent = ownIndent(own)
    props.align = own.align
  }
  return paragraphXml(props, runsXml(state.cx, state.part, item.runs, block))
}

function paragraphItem(state: BodyState, item: FlatParagraph, index: number, edges: { first: Set<number>; last: Set<number> }): string {
  const { looks } = state.cx.setup
  const role = itemRole(item)
  const block = runBlock(state, role, item.settings)
  const own = block.own
  const isListRole = item.role.startsWith('list.')
  const style = item.quote > 0 ? 'Quote' : listStyles[item.role] ?? (item.top !== null ? 'ListParagraph' : undefined)
  const styleLook: Look = item.quote > 0 ? looks.quote : isListRole ? looks[item.role] : looks.text
  const props: ParagraphProps = { style, pageBreak: pageBreakOf(state, item, style === 'ListParagraph' ? state.normalBreaks : lookBreaks(styleLook)) }
  if (item.list) props.numbering = { level: Math.min(8, item.list.depth), id: item.list.id + 1 }
  const sizes = points(block.look)
  if (isListRole) {
    props.spacing = {
      before: edges.first.has(index) ? twips(sizes.margin.top) : 0,
      after: edges.last.has(index) ? twips(sizes.margin.bottom) : twips(sizes.gap),
    }
    props.contextual = false
  } else if (own) props.spacing = ownSpacing(own, item.settings)
  const nesting = levelTwips * (item.indent + item.quote)
  if (item.list && (item.quote > 0 || sizes.margin.left || sizes.margin.right)) {
    props.indent = { left: nesting + twips(sizes.margin.left), right: twips(sizes.margin.right), hanging: 360 }
  } else if (!item.list && nesting > 0) {
    props.indent = { left: nesting + twips(sizes.margin.left), right: twips(sizes.margin.right) }
  } else props.indent = ownIndent(own)
  if (own?.align) props.align = own.align
  const runs = item.list?.isBoxed ? tabbedTaskMark(item.runs) : item.runs
  return paragraphXml(props, runsXml(state.cx, state.part, runs, block))
}

function codeXml(state: BodyState, item: FlatCode): string {
  const block = runBlock(state, 'code.block', item.settings)
  const own = block.own
  const props: ParagraphProps = { style: 'SourceCode', pageBreak: pageBreakOf(state, item, lookBreaks(state.cx.setup.looks['code.block'])) }
  if (own) props.spacing = ownSpacing(own, item.settings)
  const nesting = levelTwips * (item.indent + item.quote)
  props.indent = nesting > 0 ? { left: nesting } : ownIndent(own, false)
  const parts: string[] = []
  if (own?.font) parts.push(fontsXml(own.font.name))
  if (own?.bold === true) parts.push('<w:b/><w:bCs/>')
  if (own?.bold === false) parts.push('<w:b w:val="0"/><w:bCs w:val="0"/>')
  if (own?.color) parts.push(`<w:color w:val="${own.color}"/>`)
  if (own?.letterSpacing !== null && own?.letterSpacing !== undefined) parts.push(`<w:spacing w:val="${twips(own.letterSpacing)}"/>`)
  if (own?.size !== null && own?.size !== undefined) parts.push(`<w:sz w:val="${halfPoints(own.size)}"/><w:szCs w:val="${halfPoints(own.size)}"/>`)
  const text = item.text.split('\n').map(textXml).join('<w:br/>')
  return paragraphXml(props, `<w:r>${parts.length ? `<w:rPr>${parts.join('')}</w:rPr>` : ''}${text}</w:r>`)
}

function ruleXml(state: BodyState, item: RuleBlock & { opens?: Block }): string {
  return paragraphXml({ style: 'HorizontalRule', pageBreak: pageBreakOf(state, item, state.normalBreaks) })
}

/** The body paragraphs and tables of a model. */
export function bodyXml(cx: DocxContext, part: PartRelations, model: DocumentModel): { xml: string; lists: ReturnType<typeof flatBlocks>['lists'] } {
  const flat = flatBlocks(model)
  const state: BodyState = {
    cx,
    part,
    breaking: breaksBefore(model.blocks, cx.setup.looks) as Set<Block>,
    normalBreaks: lookBreaks(cx.setup.looks.text),
  }
  const edges = listEdges(flat.paragraphs)
  const xml = flat.paragraphs
    .map((item, index) => {
      switch (item.type) {
        case 'heading':
          return headingXml(state, item)
        case 'paragraph':
          return paragraphItem(state, item, index, edges)
        case 'code':
          return codeXml(state, item)
        case 'rule':
          return ruleXml(state, item)
        case 'table':
          return tableItem(state, item)
        case 'image':
          return pictureItem(state, item)
      }
    })
    .join('')
  return { xml, lists: flat.lists }
}
