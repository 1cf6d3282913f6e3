/**
 * The document definition of a PDF: the blocks model and its looks as the library's nodes,
 * with the running rows, the outline, the page-break rules and the attachments that let the
 * program open the file again.
 */
import { columnFractions, runsText, type Block, type DocumentModel, type HeadingBlock, type Run, type TableBlock, type TextRun } from '@/app/functions/blocks'
import { inlineSize, shadowPreset, type Picture, type ShadowPreset } from '@/app/functions/pictures'
import { pngOf } from '@/app/functions/pictures/png'
import { shadowPixels, shadowRoom } from '@/app/functions/pictures/shadows'
import { getPath } from '@/config/document/schema'
import { blockStyle, breaksBefore, cellLook, headerLook, imageSides, markerGlyph, markerRoom, markerShape, ownFontKey, resolve, type Look, type Looks } from '@/config/document/schema/looks'
import { flatBlocks, type FlatCode, type FlatImage, type FlatItem, type FlatParagraph } from '../flat'
import { cjkOrder, type CjkRegion } from './cjk'
import { fixedColours } from './colours'
import { pictureSource, fittedSize, isDrawable, dataUrl, type ImageTable } from './pictures'
import { lightColour, ownRoleLook, pdfRoles, roleLook, type PdfRoleLook, type PdfRoles, type RoleFonts, type TrackingOf } from './roles'
import { inlineScheme, type InlinePicture } from './library'
import { runningRows } from './running'
import { plainText, runPieces, type TextContext, type TextPiece } from './text'

/** A node of the library's definition. */
export type PdfNode = Record<string, unknown>

/** Page settings in pt. */
export interface PdfPage {
  margin?: { top?: number; bottom?: number; left?: number; right?: number }
  header?: { margin?: number }
  footer?: { margin?: number }
}

/** What the writer takes besides the document. */
export interface PdfOptions {
  /** Fonts by role or own-face key. */
  fonts?: RoleFonts
  /** The resolved looks; the default is the factory look. */
  styles?: Looks
  page?: PdfPage
  paper?: { width: number; height: number }
  pictures?: ReadonlyMap<string, Picture | null> | Record<string, Picture | null>
  file?: string
  date?: string
  checks?: { ring: string; fill: string }
  /** The interface language, for the order of the CJK regions. */
  language?: string
  /** Draws SVG pictures from their PNG drawings instead of as SVG. */
  withoutSvg?: boolean
}

/** The definition with what writing it needs besides: the families used and the running plan. */
export interface PdfDefinition extends PdfNode {
  info: { title: string; creator: string; producer: string }
  pageSize: { width: number; height: number }
  pageMargins: [number, number, number, number]
  textMargins: { top: number; bottom: number }
  defaultStyle: PdfNode
  content: PdfNode[]
  images: Record<string, string>
  inlinePictures: Record<string, { node: InlinePicture; height: number }>
  files: Record<string, { name: string; src: string; description: string; type: string }>
  pageBreakBefore: (node: PdfNode, nodes: PageNodes) => boolean
}

/** What the library tells the page-break rules about a node's neighbours. */
export interface PageNodes {
  getFollowingNodesOnPage(): PdfNode[]
  getNodesOnNextPage(): PdfNode[]
  getPreviousNodesOnPage(): PdfNode[]
}

/** What building the definition needs of the fonts: coverage of the loaded families and tracking. */
export interface FontFacts {
  covers: (family: string, codePoint: number) => boolean
  trackingOf: TrackingOf
}

const a4 = { width: 595.28, height: 841.89 }
const defaultMargins = { top: 48, bottom: 48, left: 64, right: 64 }
const noBreakSpace = '\u00a0'

interface Context extends TextContext {
  looks: Looks
  fonts: RoleFonts
  facts: FontFacts
  checks: { ring: string; fill: string }
  pt: (x: number) => number
  headings: number
  textWidth: number
  contentHeight: number
  pictures: (path: string) => Picture | null
  table: ImageTable
  outline: { level: number; id: string }[]
  headingNodes: { node: PdfNode; level: number; text: string }[]
  inlinePictures: PdfDefinition['inlinePictures']
}

/**
 * A picture inside a line: a word joiner as wide as the picture holds its place, and the
 * picture is drawn there after layout. SVG pictures are drawn from their PNG drawing.
 */
function inlinePicture(cx: Context, run: TextRun, size: number, family: string): TextPiece | null {
  const picture = run.image ? cx.pictures(run.image.path) : null
  if (!picture) return null
  if (picture.kind === 'stand-in') {
    // The page layout lays out stand-ins for the pictures: only the room counts.
    cx.used.add(family)
    return { text: '\u2060', font: family, fontSize: 0.01, characterSpacing: inlineSize(picture, size).width }
  }
  const drawn = picture.kind === 'svg' ? (picture.png ? { ...picture.png, type: 'image/png' } : null) : picture.kind === 'png' || picture.kind === 'jpeg' ? picture : null
  if (!drawn) return null
  const box = inlineSize(picture, size)
  const key = `picture-${Object.keys(cx.inlinePictures).length + 1}`
  cx.inlinePictures[key] = { node: { image: dataUrl(drawn.type, drawn.bytes), width: box.width, height: box.height, link: run.link }, height: box.height }
  cx.used.add(family)
  return { text: '\u2060', font: family, fontSize: 0.01, characterSpacing: box.width, link: `${inlineScheme}${key}`, _picture: key }
}

function pictureLookup(pictures: PdfOptions['pictures']): (path: string) => Picture | null {
  if (!pictures) return () => null
  if (pictures instanceof Map) return (path) => pictures.get(path) ?? null
  const record = pictures as Record<string, Picture | null>
  return (path) => (Object.hasOwn(record, path) ? record[path] ?? null : null)
}

/** Every text of the blocks, for the order of the CJK regions. */
function allText(blocks: readonly Block[], depth = 0): string {
  if (depth > 64) return ''
  const parts: string[] = []
  for (const block of blocks) {
    switch (block.type) {
      case 'heading':
      case 'paragraph':
        parts.push(plainText(block.runs))
        break
      case 'code':
        parts.push(block.text)
        break
      case 'image':
        parts.push(block.alt, block.title)
        break
      case 'table':
        for (const row of block.rows) for (const cell of row) parts.push(plainText(cell))
        break
      case 'quote':
        parts.push(allText(block.blocks, depth + 1))
        break
      case 'list':
        for (const item of block.items) parts.push(allText(item.blocks, depth + 1))
    }
  }
  return parts.join('\n')
}

/** The paragraph style of a role: size, spacing, alignment, margins, indent and colour. */
function paragraphStyle(role: PdfRoleLook, inList: boolean): PdfNode {
  const style: PdfNode = {
    fontSize: role.size,
    lineHeight: role.lineHeight,
    characterSpacing: role.letterSpacing,
    alignment: role.align,
    margin: inList ? [0, 0, 0, role.gap] : [0, role.marginTop, 0, role.marginBottom],
  }
  if (role.indent && !inList) style.leadingIndent = role.indent
  if (role.color) style.color = role.color
  return style
}

function textNode(runs: readonly Run[], role: PdfRoleLook, roleName: string, cx: Context, inList: boolean): PdfNode {
  const pieces = runPieces(runs, role, roleName, cx, { picture: (run, size) => inlinePicture(cx, run, size, role.family) })
  return { text: pieces.length > 0 ? pieces : noBreakSpace, font: role.family, ...paragraphStyle(role, inList) }
}

/** The role of a flattened paragraph: its list's or quote's, else the text. */
function roleOf(item: FlatParagraph | FlatImage, cx: Context): string {
  return cx.roles.blocks[item.role] ? item.role : 'text'
}

function lookFor(roleName: string, settings: unknown, cx: Context): PdfRoleLook {
  return settings ? ownRoleLook(cx.looks, cx.roles, cx.fonts, roleName, settings, cx.facts.trackingOf) : cx.roles.blocks[roleName]
}

function headingNode(block: HeadingBlock, cx: Context, isNested: boolean): PdfNode {
  const roleName = `heading.${Math.min(6, Math.max(1, block.level))}`
  const role = lookFor(roleName, block.settings, cx)
  const node = textNode(block.runs, role, roleName, cx, false)
  if (isNested) delete node.leadingIndent
  node.color = role.color ?? fixedColours.text
  if (role.font === cx.roles.blocks.text.font && role.weight >= 600) node.bold = true
  const id = `heading-${++cx.headings}`
  const text = runsText(block.runs).replace(/\n/g, ' ').trim() || ' '
  while (cx.outline.length > 0 && cx.outline[cx.outline.length - 1].level >= block.level) cx.outline.pop()
  const parent = cx.outline[cx.outline.length - 1]
  Object.assign(node, { id, headlineLevel: block.level, outline: true, outlineText: text })
  if (parent) node.outlineParentId = parent.id
  cx.outline.push({ level: block.level, id })
  cx.headingNodes.push({ node, level: block.level, text })
  return node
}

/**
 * Marks the words of a code block too long for its line to break at any character, leaving the
 * rest of each piece, with its blanks and line ends, as it is.
 */
function breakLongCodeWords(pieces: TextPiece[], perLine: number): TextPiece[] {
  if (!(perLine >= 1)) return pieces
  const long = new RegExp(`(\\S{${Math.floor(perLine) + 1},})`)
  return pieces.flatMap((piece) => {
    if (!long.test(piece.text)) return [piece]
    return piece.text.split(long).filter((part) => part !== '').map((part) => (long.test(part) ? { ...piece, text: part, wordBreak: 'break-all' } : { ...piece, text: part }))
  })
}

function codeNode(item: FlatCode, cx: Context): PdfNode {
  const role = lookFor('code.block', item.settings, cx)
  const runs = runPieces([{ text: item.text.replace(/\n$/, ''), isBold: false, isItalic: false, isStrike: false, isUnderline: false, isCode: false, link: null, color: null, background: null }], role, 'code.block', cx)
  const pieces = breakLongCodeWords(runs, (cx.textWidth - 2 * cx.pt(10)) / (role.size * 0.65))
  return {
    table: {
      widths: ['*'],
      body: [[{ text: pieces.length > 0 ? pieces : noBreakSpace, font: role.family, fontSize: role.size, lineHeight: role.lineHeight, preserveLeadingSpaces: true, color: role.color ?? undefined }]],
    },
    layout: {
      hLineWidth: () => 0,
      vLineWidth: () => 0,
      fillColor: () => fixedColours.codeBackground,
      paddingLeft: () => cx.pt(10),
      paddingRight: () => cx.pt(10),
      paddingTop: () => cx.pt(8),
      paddingBottom: () => cx.pt(8),
    },
    margin: [0, role.marginTop, 0, role.marginBottom],
  }
}

function ruleNode(role: PdfRoleLook): PdfNode {
  const padding = Math.max(0, (role.size * role.line - 0.75) / 2)
  return {
    table: { widths: ['*'], body: [[''], ['']] },
    layout: {
      hLineWidth: (i: number) => (i === 1 ? 0.75 : 0),
      vLineWidth: () => 0,
      hLineColor: () => fixedColours.rule,
      paddingLeft: () => 0,
      paddingRight: () => 0,
      paddingTop: () => 0,
      paddingBottom: () => padding,
    },
    margin: [0, role.marginTop, 0, role.marginBottom],
  }
}

/** Label width of an ordered list's number in em. */
export function labelEstimate(label: string): number {
  let width = 0
  for (const char of label) width += char === '1' ? 0.41 : char === '.' ? 0.29 : 0.62
  return width
}

interface ListGeometry {
  marker: number
  gap: number
}

function listGeometry(list: { isOrdered: boolean; last: number }, role: PdfRoleLook, look: Look, cx: Context): ListGeometry {
  const l = (x: number) => (cx.pt(x) * role.size) / cx.roles.blocks.text.size
  const f = labelEstimate(`${list.last}.`) * 11
  const p = markerRoom(look) * 11
  const markerValue = list.isOrdered ? Math.max(7, f + 0.5) : p
  return { marker: l(markerValue), gap: l((list.isOrdered ? Math.max(9.9, f) : p) + 3.08 - markerValue) }
}

function taskBox(isDone: boolean, role: PdfRoleLook, look: Look, cx: Context): PdfNode {
  const diameter = role.size * ((getPath(look, 'marker.size') as number | undefined) ?? 1.1)
  const ascent = role.font?.ascent ?? 0.969
  const r = diameter / 2
  const tick = isDone
    ? `<path d="M3.5 8.5l3 3 6-7" fill="none" stroke="#ffffff" stroke-width="2" stroke-linecap="round" stroke-linejoin="round" transform="translate(${0.15 * diameter} ${0.15 * diameter}) scale(${(0.7 * diameter) / 16})"/>`
    : ''
  const circle = isDone
    ? `<circle cx="${r}" cy="${r}" r="${r}" fill="${cx.checks.fill}"/>`
    : `<circle cx="${r}" cy="${r}" r="${r - 0.5625}" fill="none" stroke="${cx.checks.ring}" stroke-width="1.125"/>`
  const top = Math.max(0, role.size * (ascent - 0.35) - r)
  return {
    svg: `<svg xmlns="http://www.w3.org/2000/svg" width="${diameter}" height="${diameter}" viewBox="0 0 ${diameter} ${diameter}">${circle}${tick}</svg>`,
    width: diameter,
    height: diameter,
    margin: [0, top, (cx.pt(5.28) * role.size) / cx.roles.blocks.text.size, 0],
  }
}

/** A marker as text that is not seen, so that copied text keeps the bullet or the box. */
function hiddenMarker(symbol: string, size: number, font: string): PdfNode {
  return { text: `${symbol} `, font, fontSize: size, opacity: 0 }
}

function bulletMarker(depth: number, role: PdfRoleLook, look: Look, geometry: ListGeometry): PdfNode {
  const shape = markerShape(look, depth)
  const glyph = markerGlyph(look, depth)
  const color = lightColour(getPath(look, 'marker.color')) ?? role.color ?? fixedColours.text
  const ascent = role.font?.ascent ?? 0.969
  const width = role.size * shape.width
  const height = role.size * shape.height
  return {
    width: geometry.marker + geometry.gap,
    stack: [{ svg: shape.svg(color), width, height, margin: [role.size * shape.lead, Math.max(0, role.size * (ascent - shape.raise - shape.height)), 0, 0] }],
  }
}

interface Writing {
  nodes: PdfNode[]
  cx: Context
  /** The list last numbered at each depth, for the label width. */
  lastNumbers: Map<string, number>
  /** The first and last items of each top-level list, which carry the list's margins. */
  listEdges: { first: Set<FlatItem>; last: Set<FlatItem> }
  quoted: Map<number, number>
}

function listEdgesOf(items: readonly FlatItem[]): Writing['listEdges'] {
  const first = new Set<FlatItem>()
  const last = new Set<FlatItem>()
  let previous: FlatItem | null = null
  let previousTop: number | null = null
  for (const item of items) {
    const top = (item.type === 'paragraph' || item.type === 'image') && (item.list || item.indent > 0) ? item.top : null
    if (top !== previousTop) {
      if (previous && previousTop !== null) last.add(previous)
      if (top !== null) first.add(item)
    }
    previous = item
    previousTop = top
  }
  if (previous && previousTop !== null) last.add(previous)
  return { first, last }
}

function listNumbersOf(items: readonly FlatItem[]): Map<string, number> {
  const last = new Map<string, number>()
  for (const item of items) {
    if (item.type !== 'paragraph' && item.type !== 'image') continue
    const list = item.list
    if (!list || !list.isOrdered) continue
    const key = `${list.id}/${list.depth}`
    last.set(key, Math.max(last.get(key) ?? 0, list.number))
  }
  return last
}

function listStep(roleName: string, cx: Context): number {
  return cx.pt(24) * (cx.roles.blocks[roleName]?.size ?? cx.roles.blocks.text.size) / cx.roles.blocks.text.size
}

function listItemNode(item: FlatParagraph, w: Writing): PdfNode {
  const cx = w.cx
  const list = item.list!
  const roleName = roleOf(item, cx)
  // A list with a settings comment of its own is set in its own look, as its paragraphs are.
  const role = item.settings ? lookFor(roleName, item.settings, cx) : cx.roles.blocks[roleName]
  const look = cx.looks[roleName] ?? cx.looks.text
  const lastNumber = w.lastNumbers.get(`${list.id}/${list.depth}`) ?? list.number
  const geometry = listGeometry({ isOrdered: list.isOrdered, last: lastNumber }, role, look, cx)
  let runs = item.runs
  let box: PdfNode | null = null
  if (list.isBoxed && runs.length > 0 && 'text' in runs[0]) {
    const head = runs[0] as TextRun
    box = taskBox(head.text.startsWith('☑'), role, look, cx)
    runs = runs.slice(1)
  }
  const content = textNode(runs, role, roleName, cx, true)
  const hidden = box ? hiddenMarker((item.runs[0] as TextRun).text.trim(), role.size / 2, 'Mono') : null
  const columns: PdfNode[] = []
  if (list.isOrdered) {
    const label = `${list.number}.`
    const labelFont = [...label].every((char) => cx.covers(role.family, char.codePointAt(0)!)) ? role.family : 'Inter'
    cx.used.add(labelFont)
    // The label's column is an estimate made for the built-in face; a wider face must not break the label in two.
    columns.push({ width: geometry.marker, text: label, alignment: 'right', noWrap: true, font: labelFont, fontSize: role.size, lineHeight: role.lineHeight, color: role.color ?? undefined })
    columns.push({ width: geometry.gap, text: '' })
  } else if (!box) columns.push(bulletMarker(list.depth, role, look, geometry))
  if (box) columns.push({ width: (box.width as number) + (box.margin as number[])[2], stack: [box] })
  const marker = hidden ?? (!list.isOrdered && !box ? hiddenMarker(markerGlyph(look, list.depth).symbol, role.size / 2, 'Inter') : null)
  if (marker) {
    cx.used.add(marker.font as string)
    content.text = [marker, ...(Array.isArray(content.text) ? content.text : [{ text: content.text as string }])]
  }
  columns.push({ width: '*', stack: [content] })
  const left = list.depth * listStep(roleName, cx)
  return { columns, columnGap: 0, margin: [left, w.listEdges.first.has(item) ? role.marginTop : 0, 0, w.listEdges.last.has(item) ? role.marginBottom : 0] }
}

function paragraphNode(item: FlatParagraph, w: Writing): PdfNode {
  const cx = w.cx
  if (item.list) return listItemNode(item, w)
  const roleName = roleOf(item, cx)
  const role = item.settings ? lookFor(roleName, item.settings, cx) : cx.roles.blocks[roleName]
  const node = textNode(item.runs, role, roleName, cx, item.indent > 0)
  if (item.indent > 0) {
    node.margin = [item.indent * listStep(roleName, cx), 0, 0, w.listEdges.last.has(item) ? role.marginBottom : role.gap]
  }
  return node
}

function imageNode(item: FlatImage, w: Writing, from: number): PdfNode[] {
  const cx = w.cx
  const picture = cx.pictures(item.path)
  const inList = item.list !== null || item.indent > 0
  if (!isDrawable(picture)) {
    const role = cx.roles.blocks[roleOf(item, cx)]
    return [textNode(item.alt ? [{ text: item.alt, isBold: false, isItalic: false, isStrike: false, isUnderline: false, isCode: false, link: null, color: null, background: null }] : [], role, 'text', cx, inList)]
  }
  const image = lookFor('image', item.settings, cx)
  const captionHeight = item.title ? image.size * (0.4 + 2 * image.line) : 0
  const atTop = !inList
  const available = inList ? cx.textWidth - cx.pt(24) * ((item.list?.depth ?? item.indent) + 1) : cx.textWidth - 9 * item.quote
  const own = atTop ? (item.settings as { width?: unknown } | undefined) : undefined
  const imageLook = (item.settings ? blockStyle({ type: 'image', settings: item.settings }, cx.looks) : cx.looks.image) ?? cx.looks.image
  const wraps = atTop && item.quote === 0 && !!getPath(imageLook, 'wrap')
  const maxHeight = cx.contentHeight - (atTop ? image.marginTop + image.marginBottom : 0) - captionHeight
  const size = fittedSize(picture, own, wraps ? available / 2 : available, maxHeight)
  const align = inList ? 'left' : ((getPath(imageLook, 'align') as string | undefined) ?? 'center')
  const node: PdfNode = { ...pictureSource(picture, cx.table), width: size.width, height: size.height, alignment: align, id: `picture-${from}` }
  node.margin = atTop ? [0, image.marginTop, 0, item.title ? 0 : image.marginBottom] : [0, 0, 0, item.title ? 0 : image.gap]
  const preset = atTop || item.quote > 0 ? shadowPreset({ shadow: getPath(imageLook, 'shadow') }) : null
  const nodes = [preset ? withShadow(node, preset, size, align, cx) : node]
  const side = wraps && (align === 'left' || align === 'right') ? align : null
  if (side) {
    const sides = imageSides(imageLook, side)
    nodes[0]._float = {
      side,
      before: image.marginTop,
      top: cx.roles.blocks.text.size * 0.3,
      inset: side === 'left' ? sides.left : sides.right,
      gap: side === 'left' ? sides.right : sides.left,
      below: image.marginBottom,
      extra: captionHeight,
      width: size.width,
      height: size.height,
    }
  }
  if (item.title) {
    const caption = textNode([{ text: item.title, isBold: false, isItalic: false, isStrike: false, isUnderline: false, isCode: false, link: null, color: null, background: null }], image, 'image', cx, false)
    caption.alignment = atTop || item.quote > 0 ? image.align === 'left' && align !== 'left' ? align : align : 'left'
    caption.margin = [0, image.size * 0.4, 0, atTop ? image.marginBottom : image.gap]
    caption.id = `caption-${from}`
    if (nodes[0]._float) {
      caption._floatCaption = true
      caption.alignment = nodes[0]._float && (nodes[0]._float as { side: string }).side
    }
    nodes.push(caption)
  }
  return nodes
}

/**
 * A picture with its shadow drawn first, behind it: a soft box offset downwards, with the
 * picture's own rectangle (inset by 0.25 pt) left clear so that no shadow shows through it.
 */
function withShadow(node: PdfNode, preset: ShadowPreset, size: { width: number; height: number }, align: string, cx: Context): PdfNode {
  const room = shadowRoom(preset)
  const pixels = shadowPixels(preset, Math.round(size.width), Math.round(size.height))
  const across = pixels.width
  for (let y = 0; y < pixels.height; y++) {
    const top = y - (room - preset.y)
    if (top < 0.25 || top + 1 > size.height - 0.25) continue
    for (let x = Math.ceil(room + 0.25); x + 1 <= room + size.width - 0.25; x++) pixels.data[(y * across + x) * 4 + 3] = 0
  }
  const name = `image-${++cx.table.count}`
  cx.table.images[name] = dataUrl('image/png', pngOf({ ...pixels, channels: 4 }))
  const shift = align === 'left' ? -room : align === 'right' ? room : 0
  const { id, margin, ...picture } = node
  const top = (margin as number[])[1]
  const shadow: PdfNode = {
    image: name,
    width: pixels.width,
    height: pixels.height,
    alignment: align,
    relativePosition: { x: shift, y: top - room + preset.y },
  }
  return { stack: [shadow, { ...picture, margin: [0, top, 0, 0] }], margin: [0, 0, 0, (margin as number[])[3]], id, _shadow: true }
}

const blank = (text: string): TextRun => ({ text, isBold: false, isItalic: false, isStrike: false, isUnderline: false, isCode: false, link: null, color: null, background: null })

function cellHasOnlyPicture(cell: readonly Run[]): TextRun | null {
  const pictures = cell.filter((run): run is TextRun => 'text' in run && !!run.image)
  const others = cell.filter((run) => !('text' in run) || (!run.image && run.text.trim() !== ''))
  return pictures.length === 1 && others.length === 0 ? pictures[0] : null
}

/** Cuts words longer than a column holds, so that they can break anywhere. */
function breakLongWords(pieces: TextPiece[], perLine: number): TextPiece[] {
  if (!(perLine >= 1)) return pieces
  const out: TextPiece[] = []
  for (const piece of pieces) {
    const words = piece.text.split(/(\s+)/)
    if (!words.some((word) => [...word].length > perLine)) {
      out.push(piece)
      continue
    }
    for (const word of words) {
      if (word === '') continue
      out.push([...word].length > perLine ? { ...piece, text: word, wordBreak: 'break-all' } : { ...piece, text: word })
    }
  }
  return out
}

function tableNode(block: TableBlock, w: Writing, from: number): PdfNode {
  const cx = w.cx
  const role = lookFor('table', block.settings, cx)
  const hasHeader = block.hasHeader !== false
  const sizes = new Map<string, { width: number; height: number }>()
  for (const row of block.rows) for (const cell of row) for (const run of cell) if ('text' in run && run.image) {
    const picture = cx.pictures(run.image.path)
    if (picture) sizes.set(run.image.path, picture)
  }
  const tableWidth = cx.textWidth - role.marginLeft - role.marginRight
  const columns = columnFractions(block, { textWidth: tableWidth, size: role.size, pictures: sizes })
  const place = role.place === 'center' || role.place === 'right' ? role.place : null
  let offset = 0
  const widths = columns.fractions.map((fraction, index) => {
    if (columns.isEqual && !place) return '*'
    if (columns.fits[index]) return 'auto'
    if (place) return fraction * tableWidth
    return `${fraction * 100}%`
  })
  if (place) {
    const total = columns.fractions.reduce((sum, value) => sum + value, 0)
    offset = tableWidth * (1 - total) * (place === 'center' ? 0.5 : 1)
    columns.fractions.forEach((fraction, index) => {
      if (columns.isEqual || !columns.fits[index]) widths[index] = fraction * tableWidth
    })
  }
  const header = headerLook(cx.looks, block.settings)
  const headerWeight = (getPath(header, 'font.weight') as number | undefined) ?? 700
  const headerKey = ownFontKey('table', { family: (getPath(header, 'font.family') as string | null) ?? '', weight: headerWeight })
  const headerFont = cx.fonts[headerKey]
  const headerRole: PdfRoleLook = headerFont ? roleLook('table', { ...cx.looks.table, ...header }, `Font-${headerKey}`, headerFont, 'Inter', cx.facts.trackingOf) : role
  const count = columns.fractions.length
  const body = block.rows.map((row, rowIndex) => {
    const isHeader = hasHeader && rowIndex === 0
    return Array.from({ length: count }, (_value, column) => {
      const cell = row[column] ?? []
      const align = block.align[column] ?? (role.align || 'left')
      const lonePicture = cellHasOnlyPicture(cell)
      if (lonePicture) {
        const picture = cx.pictures(lonePicture.image!.path)
        if (isDrawable(picture)) {
          const columnWidth = typeof widths[column] === 'number' ? (widths[column] as number) : tableWidth * columns.fractions[column]
          const size = fittedSize(picture, null, Math.min(columnWidth, cx.textWidth) - 2 * role.paddingHorizontal, 0)
          const node: PdfNode = { ...pictureSource(picture, cx.table), width: size.width, height: size.height, alignment: align }
          if (lonePicture.link) node.link = lonePicture.link
          return node
        }
      }
      const own = block.settings ? cellLook(block.settings, rowIndex, column, isHeader) : null
      const cellRole = isHeader ? headerRole : own ? lookFor('table', { ...(block.settings ?? {}), ...own }, cx) : role
      const isHeavy = isHeader && !!headerFont && headerWeight >= 600
      let pieces = runPieces(cell, cellRole, 'table', cx, { isHeavy })
      if (!columns.fits[column]) {
        const columnWidth = typeof widths[column] === 'number' ? (widths[column] as number) : tableWidth * columns.fractions[column]
        pieces = breakLongWords(pieces, (columnWidth - 2 * role.paddingHorizontal) / (cellRole.size * 0.65))
      }
      const node: PdfNode = { text: pieces.length > 0 ? pieces : noBreakSpace, alignment: align, font: cellRole.family, fontSize: cellRole.size }
      if (cellRole.color) node.color = cellRole.color
      if (isHeader && !headerFont && headerWeight >= 600 && headerWeight > role.weight) node.bold = true
      return node
    })
  })
  const lines = role.borderStyle !== 'none'
  const dash = role.borderStyle === 'dashed' ? { length: 3, space: 2 } : role.borderStyle === 'dotted' ? { length: 0.75, space: 1.5 } : undefined
  const last = block.rows.length - 1
  return {
    table: { headerRows: hasHeader ? 1 : 0, keepWithHeaderRows: hasHeader ? 1 : 0, widths, body, dontBreakRows: false },
    layout: {
      hLineWidth: () => (lines ? 0.75 : 0),
      vLineWidth: () => (lines ? 0.75 : 0),
      hLineColor: () => fixedColours.rule,
      vLineColor: () => fixedColours.rule,
      hLineStyle: () => (dash ? { dash } : null),
      vLineStyle: () => (dash ? { dash } : null),
      paddingLeft: () => role.paddingHorizontal,
      paddingRight: () => role.paddingHorizontal,
      paddingTop: () => (lines ? role.paddingVertical : role.paddingVertical + 0.75),
      paddingBottom: (i: number) => (lines ? role.paddingVertical : role.paddingVertical + (i === last ? 0.75 : 0)),
    },
    font: role.family,
    fontSize: role.size,
    lineHeight: role.lineHeight,
    characterSpacing: role.letterSpacing,
    color: role.color ?? undefined,
    margin: [offset, role.marginTop, 0, role.marginBottom],
    id: `table-${from}`,
  }
}

function quoteNode(children: PdfNode[], cx: Context): PdfNode {
  const role = cx.roles.blocks.quote
  const first = children[0]
  const last = children[children.length - 1]
  const trim = (node: PdfNode | undefined, side: 1 | 3) => {
    if (!node || !Array.isArray(node.margin)) return
    const margin = [...(node.margin as number[])]
    margin[side] = 0
    node.margin = margin
  }
  trim(first, 1)
  trim(last, 3)
  return {
    table: { widths: ['*'], body: [[{ stack: children, color: role.color ?? fixedColours.secondary, font: role.family, fontSize: role.size }]] },
    layout: {
      hLineWidth: () => 0,
      vLineWidth: (i: number) => (i === 0 ? 2.25 : 0),
      vLineColor: () => fixedColours.rule,
      paddingLeft: () => 6.75,
      paddingRight: () => 0,
      paddingTop: () => 0,
      paddingBottom: () => 0,
    },
    margin: [0, role.marginTop, 0, role.marginBottom],
  }
}

/** How deep in quotes each heading and table stands, by its text offset: the flattened items of those blocks do not say. */
function quotedOffsets(blocks: readonly Block[], depth = 0, out = new Map<number, number>()): Map<number, number> {
  if (depth > 64) return out
  for (const block of blocks) {
    if (block.type === 'quote') quotedOffsets(block.blocks, depth + 1, out)
    else if (depth > 0 && block.type === 'heading') out.set(block.from, depth)
    else if (depth > 0 && block.type === 'table' && block.froms[0]?.[0] !== undefined) out.set(block.froms[0][0], depth)
  }
  return out
}

function quoteDepth(item: FlatItem, quoted: Map<number, number>): number {
  if ('quote' in item && typeof item.quote === 'number') return item.quote
  if (item.type === 'heading') return quoted.get(item.from) ?? 0
  if (item.type === 'table') return quoted.get(item.froms[0]?.[0] ?? -1) ?? 0
  return 0
}

/** The nodes of a run of flattened items, quotes drawn around the items they hold. */
function itemNodes(items: readonly FlatItem[], level: number, w: Writing, froms: Map<FlatItem, number>): PdfNode[] {
  const nodes: PdfNode[] = []
  let index = 0
  while (index < items.length) {
    const item = items[index]
    if (quoteDepth(item, w.quoted) > level) {
      let end = index
      while (end < items.length && quoteDepth(items[end], w.quoted) > level) end++
      const inner = itemNodes(items.slice(index, end), level + 1, w, froms)
      const quote = quoteNode(inner, w.cx)
      quote._clear = true
      nodes.push(quote)
      index = end
      continue
    }
    nodes.push(...nodesOfItem(item, w, level > 0, froms.get(item) ?? 0))
    index++
  }
  return nodes
}

function nodesOfItem(item: FlatItem, w: Writing, isNested: boolean, from: number): PdfNode[] {
  const cx = w.cx
  switch (item.type) {
    case 'heading':
      return [headingNode(item, cx, isNested)]
    case 'paragraph':
      return [paragraphNode(item, w)]
    case 'code': {
      const node = codeNode(item, cx)
      node._clear = true
      if (item.indent > 0) (node.margin as number[])[0] = item.indent * listStep('text', cx)
      return [node]
    }
    case 'rule': {
      const node = ruleNode(cx.roles.blocks.text)
      node._clear = true
      return [node]
    }
    case 'table': {
      const node = tableNode(item, w, from)
      node._clear = true
      return [node]
    }
    case 'image':
      return imageNode(item, w, from)
  }
}

function fromOf(block: Block): number {
  if ('from' in block && typeof block.from === 'number') return block.from
  if (block.type === 'table') return block.froms[0]?.[0] ?? 0
  return 0
}

interface FloatBox {
  side: 'left' | 'right'
  before: number
  top: number
  inset: number
  gap: number
  below: number
  extra: number
  width: number
  height: number
}

/** A rough height of a paragraph node set in a column of the given width. */
function estimatedHeight(node: PdfNode, width: number): number {
  const pieces = Array.isArray(node.text) ? (node.text as TextPiece[]) : [{ text: String(node.text ?? '') }]
  const size = typeof node.fontSize === 'number' ? node.fontSize : 11
  const characters = pieces.reduce((sum, piece) => sum + [...piece.text].length, 0)
  const lines = Math.max(1, Math.ceil((characters * size * 0.5) / Math.max(1, width)))
  const margin = Array.isArray(node.margin) ? (node.margin as number[])[1] + (node.margin as number[])[3] : 0
  return lines * size * 1.6 + margin
}

/**
 * Text beside a picture that floats to one side: the paragraphs that follow it, as far as they
 * fit beside its height, are set in a column next to it; the rest flows on below it.
 */
function flowBesideFloats(content: PdfNode[], cx: Context): void {
  for (let index = 0; index < content.length; index++) {
    const float = content[index]._float as FloatBox | undefined
    if (!float) continue
    const caption = content[index + 1]?._floatCaption ? content[index + 1] : null
    const start = index + (caption ? 2 : 1)
    const textWidth = cx.textWidth - float.inset - float.width - float.gap
    let room = float.top + float.height + float.extra
    let end = start
    while (end < content.length && room > 0) {
      const node = content[end]
      if (node._clear || node._float || node.pageBreak || node.headlineLevel !== undefined || node.text === undefined) break
      room -= estimatedHeight(node, textWidth)
      end++
    }
    const beside = content.slice(start, end)
    const picture = { ...content[index], margin: [0, 0, 0, 0] }
    const pictureColumn: PdfNode = { width: float.width + float.gap, stack: caption ? [picture, caption] : [picture], margin: float.side === 'left' ? [float.inset, float.top, float.gap, 0] : [float.gap, float.top, float.inset, 0] }
    pictureColumn.width = float.inset + float.width + float.gap
    const textColumn: PdfNode = { width: '*', stack: beside.length > 0 ? beside : [{ text: '' }] }
    const columns: PdfNode = {
      columns: float.side === 'left' ? [pictureColumn, textColumn] : [textColumn, pictureColumn],
      columnGap: 0,
      margin: [0, float.before, 0, float.below],
      _float: float,
      id: content[index].id,
    }
    content.splice(index, end - index, columns)
  }
}

/** The page-break rules: tables keep their header with a body row, pictures their caption, headings what follows. */
export function pageBreakRules(node: PdfNode, nodes: PageNodes): boolean {
  const id = typeof node.id === 'string' ? node.id : ''
  const page = (n: PdfNode) => ((n.startPosition as { pageNumber?: number } | undefined)?.pageNumber ?? 0)
  if (id.startsWith('picture-')) {
    const caption = nodes.getNodesOnNextPage().find((next) => next.id === `caption-${id.slice('picture-'.length)}`)
    return caption !== undefined && page(caption) > page(node)
  }
  if (node.headlineLevel !== undefined) {
    const next = nodes.getNodesOnNextPage()
    if (next.length === 0) return false
    const following = nodes.getFollowingNodesOnPage()
    return following.length === 0
  }
  return false
}

/** The loaded families' facts when none are given: every family covers everything, no tracking. */
const plainFacts: FontFacts = { covers: () => true, trackingOf: () => null }

/** The document definition of a document. */
export function definitionOf(doc: DocumentModel, title: string, markdown: string, options: PdfOptions = {}, facts: FontFacts = plainFacts): PdfDefinition {
  return buildDefinition(doc, title, markdown, options, facts).definition
}

/** The definition with the families it uses, for registering their fonts. */
export function buildDefinition(doc: DocumentModel, title: string, markdown: string, options: PdfOptions = {}, facts: FontFacts = plainFacts): { definition: PdfDefinition; used: Set<string>; hasSvg: boolean } {
  const looks = options.styles ?? resolve({})
  const fonts = options.fonts ?? {}
  const paper = options.paper ?? a4
  const margin = { ...defaultMargins, ...(options.page?.margin ?? {}) }
  const roles: PdfRoles = pdfRoles(looks, fonts, facts.trackingOf)
  const textSize = roles.blocks.text.size
  const used = new Set<string>([roles.blocks.text.family])
  const order: CjkRegion[] = cjkOrder(allText(doc.blocks), options.language)
  const cx: Context = {
    roles,
    order,
    covers: facts.covers,
    used,
    looks,
    fonts,
    facts,
    checks: options.checks ?? { ring: fixedColours.secondary, fill: fixedColours.secondary },
    pt: (x) => (x * textSize) / 11,
    headings: 0,
    textWidth: paper.width - margin.left - margin.right,
    contentHeight: paper.height - margin.top - margin.bottom,
    pictures: pictureLookup(options.pictures),
    table: { images: {}, count: 0, withoutSvg: options.withoutSvg ?? false },
    outline: [],
    headingNodes: [],
    inlinePictures: {},
  }
  const flat = flatBlocks(doc)
  const w: Writing = { nodes: [], cx, lastNumbers: listNumbersOf(flat.paragraphs), listEdges: listEdgesOf(flat.paragraphs), quoted: quotedOffsets(doc.blocks) }
  const breaking = breaksBefore(doc.blocks, looks)
  const froms = new Map<FlatItem, number>()
  const breaks = new Set<FlatItem>()
  for (const item of flat.paragraphs) {
    if (item.opens) {
      froms.set(item, fromOf(item.opens))
      if (breaking.has(item.opens)) breaks.add(item)
    } else if (item.type === 'image' || item.type === 'table') {
      froms.set(item, 'from' in item && typeof item.from === 'number' ? item.from : 0)
    }
  }
  // Items of one top-level block come out together; a page break goes before the first node of the block.
  const content: PdfNode[] = []
  let group: FlatItem[] = []
  const flush = () => {
    if (group.length === 0) return
    const nodes = itemNodes(group, 0, w, froms)
    if (nodes[0] && froms.has(group[0])) nodes[0]._source = froms.get(group[0])
    if (breaks.has(group[0]) && nodes[0]) nodes[0].pageBreak = 'before'
    content.push(...nodes)
    group = []
  }
  for (const item of flat.paragraphs) {
    if (item.opens) flush()
    group.push(item)
  }
  flush()
  flowBesideFloats(content, cx)
  if (content[0] && Array.isArray(content[0].margin)) {
    const first = [...(content[0].margin as number[])]
    first[1] = 0
    content[0].margin = first
  }
  noteNodeFamilies(content, used)
  const plan = runningRows(doc, cx, { paper, margin, page: options.page, file: options.file ?? '', date: options.date ?? '' })
  const pageMargins: [number, number, number, number] = [margin.left, plan.top, margin.right, plan.bottom]
  const files: PdfDefinition['files'] = {}
  const markdownName = `${title}.md`
  files[markdownName] = { name: markdownName, src: dataUrl('text/markdown', new TextEncoder().encode(markdown)), description: 'The document as Markdown', type: 'text/markdown' }
  const pictures: [string, Picture | null][] = options.pictures instanceof Map ? [...options.pictures] : Object.entries((options.pictures ?? {}) as Record<string, Picture | null>)
  for (const [path, picture] of pictures) {
    if (!picture || picture.kind === 'stand-in' || path.startsWith('data:') || picture.bytes.length === 0 || path === markdownName) continue
    const source = picture.original ?? { bytes: picture.bytes, type: picture.type }
    files[path] = { name: path, src: dataUrl(source.type, source.bytes), description: 'An image of the document', type: source.type }
  }
  const text = roles.blocks.text
  const definition: PdfDefinition = {
    info: { title, creator: 'Scrivelle', producer: 'Scrivelle' },
    pageSize: { width: paper.width, height: paper.height },
    pageMargins,
    textMargins: { top: plan.top, bottom: plan.bottom },
    defaultStyle: { font: text.family, fontSize: text.size, lineHeight: text.lineHeight, characterSpacing: text.letterSpacing, color: fixedColours.text },
    content,
    images: cx.table.images,
    inlinePictures: cx.inlinePictures,
    pageBreakBefore: pageBreakRules,
    files,
  }
  if (plan.header) definition.header = plan.header
  if (plan.footer) definition.footer = plan.footer
  return { definition, used, hasSvg: cx.table.hasSvg ?? false }
}

/**
 * Notes every family a node names, so that its fonts are registered: a node set in a role's
 * own face may hold no text piece of that face (an empty cell, an item with only a comment),
 * and the library still looks its family up. Walked with a stack, each node once.
 */
function noteNodeFamilies(content: readonly PdfNode[], used: Set<string>): void {
  const stack: unknown[] = [...content]
  const seen = new Set<object>()
  while (stack.length > 0) {
    const value = stack.pop()
    if (!value || typeof value !== 'object' || seen.has(value)) continue
    seen.add(value)
    if (Array.isArray(value)) for (const inner of value) stack.push(inner)
    else {
      for (const [key, inner] of Object.entries(value)) {
        if (key === 'font' && typeof inner === 'string') used.add(inner)
        else if (inner && typeof inner === 'object' && !(inner instanceof Uint8Array)) stack.push(inner)
      }
    }
  }
}

export type { Context as DefinitionContext }
