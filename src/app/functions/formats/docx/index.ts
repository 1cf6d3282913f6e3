/**
 * Reads a Word document into an HTML body. The package's XML is read first for what the body
 * conversion cannot see (lost features, run colours, picture titles, widths and wrapping, list
 * starts); the body itself is converted by mammoth with the program's style map and a pass over
 * mammoth's document tree that guesses headings, typed lists and code.
 */
import { zipSync, type Zippable } from 'fflate'
import mammoth from 'mammoth'
import { readImages } from '@/app/functions/pictures/collect'
import { pictureOf } from '@/app/functions/pictures/kinds'
import type { ReaderResult } from '../import'
import { unzipWithin } from '../zip'
import { fontBaseName, guessHeadingLevels, mostUsed, typedListMarker, type HeadingCandidate } from '../guessing'
import { isMonospacedName } from '../rtf/read'

const W = 'http://schemas.openxmlformats.org/wordprocessingml/2006/main'
const WP = 'http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing'
const A = 'http://schemas.openxmlformats.org/drawingml/2006/main'

const notWord = () => ({ kind: 'notDocument', message: 'It is not a Word document.' })

/** What a Word highlight becomes as a span background. */
export const highlightColours: Record<string, string> = {
  yellow: 'yellow', green: 'green', red: 'red', blue: 'blue', cyan: 'blue', magenta: 'pink', lightGray: 'grey',
  darkGray: 'grey', darkBlue: '#000080', darkCyan: '#008080', darkGreen: '#008000', darkMagenta: '#800080',
  darkRed: '#800000', darkYellow: '#808000', black: '#000000',
}

const styleMap = [
  "p[style-name='Title'] => h1:fresh",
  "p[style-name='Subtitle'] => h2:fresh",
  "p[style-name='Quote'] => blockquote > p:fresh",
  "p[style-name='Intense Quote'] => blockquote > p:fresh",
  "p[style-name='Block Text'] => blockquote > p:fresh",
  "p[style-name='Source Code'] => pre:separator('\\n')",
  "p[style-name='HTML Preformatted'] => pre:separator('\\n')",
  "p[style-name='Plain Text'] => pre:separator('\\n')",
  "p[style-name='Code'] => pre:separator('\\n')",
  "p[style-name='Horizontal Rule'] => hr:fresh",
  "p[style-name='Image Caption'] => p.caption:fresh",
  "p[style-name='Caption'] => p.caption:fresh",
  "r[style-name='Verbatim Char'] => code",
  "r[style-name='HTML Code'] => code",
  "r[style-name='Code Char'] => code",
  "r[style-name='Source Text'] => code",
  'u => u',
  ...[1, 2, 3, 4, 5, 6].map((level) => `p[style-name='Guessed Heading ${level}'] => h${level}:fresh`),
]

const spanStyles = (count: number) => Array.from({ length: count }, (_, n) => `r[style-name='Scrivelle Span ${n}'] => span.scrivelle-span-${n}`)

const codeStyles = new Set(['Verbatim Char', 'HTML Code', 'Code Char', 'Source Text'])
const headingStyle = /^(?:heading \d|title|subtitle)$/i

function parseXml(bytes: Uint8Array | undefined): Document | null {
  if (!bytes) return null
  const document = new DOMParser().parseFromString(new TextDecoder().decode(bytes), 'application/xml')
  return document.getElementsByTagName('parsererror').length ? null : document
}

function all(root: Document | Element, ns: string, name: string): Element[] {
  return [...root.getElementsByTagNameNS(ns, name)]
}

function attr(element: Element | null | undefined, name: string): string | null {
  return element?.getAttributeNS(W, name) ?? element?.getAttribute(`w:${name}`) ?? null
}

function child(element: Element | null | undefined, ns: string, name: string): Element | null {
  if (!element) return null
  for (const node of element.children) if (node.namespaceURI === ns && node.localName === name) return node
  return null
}

function hasVisibleText(document: Document | null): boolean {
  return !!document && all(document, W, 't').some((t) => (t.textContent ?? '').trim() !== '')
}

/** Lost features that the XML shows and the converted body does not. */
function lostOfXml(document: Document, parts: Record<string, Uint8Array>): Set<string> {
  const lost = new Set<string>()
  for (const jc of all(document, W, 'jc')) {
    if (jc.parentElement?.localName !== 'pPr' || jc.closest('tbl')) continue
    if (['center', 'right', 'end', 'both', 'distribute'].includes(attr(jc, 'val') ?? '')) lost.add('alignment')
  }
  if (all(document, W, 'pict').length || all(document, W, 'object').length
    || all(document, W, 'drawing').some((drawing) => all(drawing, A, 'blip').length === 0)) lost.add('images')
  for (const [name, bytes] of Object.entries(parts)) {
    if (/^word\/(?:header|footer)\d*\.xml$/.test(name) && hasVisibleText(parseXml(bytes))) lost.add('running')
  }
  if (all(document, W, 'commentReference').length) lost.add('comments')
  return lost
}

interface Pair {
  color: string | null
  background: string | null
}

/** Marks each coloured run with a highlight that names its colour pair; the pairs in order of first use. */
function markColours(document: Document): Pair[] {
  const pairs: Pair[] = []
  const keys = new Map<string, number>()
  for (const run of all(document, W, 'r')) {
    const properties = child(run, W, 'rPr')
    if (!properties) continue
    const style = attr(child(properties, W, 'rStyle'), 'val') ?? ''
    if (style === 'Hyperlink' || style === 'VerbatimChar') continue
    const colourValue = attr(child(properties, W, 'color'), 'val') ?? ''
    const color = /^[0-9a-f]{6}$/i.test(colourValue) ? `#${colourValue.toLowerCase()}` : null
    const highlight = child(properties, W, 'highlight')
    const fill = attr(child(properties, W, 'shd'), 'fill') ?? ''
    const background = highlightColours[attr(highlight, 'val') ?? ''] ?? (/^[0-9a-f]{6}$/i.test(fill) ? `#${fill.toLowerCase()}` : null)
    if (color === null && background === null) continue
    const key = `${color} ${background}`
    let index = keys.get(key)
    if (index === undefined) {
      index = pairs.length
      keys.set(key, index)
      pairs.push({ color, background })
    }
    highlight?.remove()
    const marker = document.createElementNS(W, 'w:highlight')
    marker.setAttributeNS(W, 'w:val', `scrivelle-span-${index}`)
    properties.appendChild(marker)
  }
  return pairs
}

/**
 * Takes out the runs set hidden, which Word does not show and mammoth would; answers how many.
 * A run that marks a field's parts stays, so that every field keeps its begin and end.
 */
function dropHiddenRuns(document: Document): number {
  const hidden = all(document, W, 'r').filter((run) => {
    if (child(run, W, 'fldChar')) return false
    const vanish = child(child(run, W, 'rPr'), W, 'vanish')
    return vanish !== null && !['false', '0', 'off'].includes(attr(vanish, 'val') ?? 'true')
  })
  for (const run of hidden) run.remove()
  return hidden.length
}

/** Puts the runs of each simple field in its place, since mammoth leaves out what such a field shows; answers how many. */
function unwrapSimpleFields(document: Document): number {
  const fields = all(document, W, 'fldSimple')
  for (const field of fields) field.replaceWith(...field.childNodes)
  return fields.length
}

/** Writes a carriage return as the line break and a positional tab as the tab that mammoth knows; answers how many. */
function plainBreaks(document: Document): number {
  const found = [...all(document, W, 'cr'), ...all(document, W, 'ptab')]
  for (const element of found) element.replaceWith(document.createElementNS(W, element.localName === 'cr' ? 'w:br' : 'w:tab'))
  return found.length
}

interface DrawingLook {
  title: string | null
  width: number | null
  wrap: 'left' | 'right' | null
}

function drawingLooks(document: Document): DrawingLook[] {
  return all(document, W, 'drawing').filter((drawing) => all(drawing, A, 'blip').length > 0).map((drawing) => {
    const title = all(drawing, WP, 'docPr')[0]?.getAttribute('title') ?? null
    const cx = Number(all(drawing, WP, 'extent')[0]?.getAttribute('cx'))
    const anchor = all(drawing, WP, 'anchor')[0]
    let wrap: DrawingLook['wrap'] = null
    if (anchor && ['wrapSquare', 'wrapTight', 'wrapThrough'].some((name) => all(anchor, WP, name).length)) {
      const position = all(anchor, WP, 'positionH')[0]
      const side = position && all(position, WP, 'align')[0]?.textContent?.trim()
      if (position && ['margin', 'column'].includes(position.getAttribute('relativeFrom') ?? '') && (side === 'left' || side === 'right')) wrap = side
    }
    return { title: title || null, width: Number.isFinite(cx) && cx > 0 ? cx / 12700 : null, wrap }
  })
}

/** Per numbering and level: whether it counts with numbers, and where it starts. */
function numberingLevels(numbering: Document | null): Map<string, Map<number, { isOrdered: boolean; start: number }>> {
  const result = new Map<string, Map<number, { isOrdered: boolean; start: number }>>()
  if (!numbering) return result
  const abstract = new Map<string, Map<number, { isOrdered: boolean; start: number }>>()
  for (const element of all(numbering, W, 'abstractNum')) {
    const levels = new Map<number, { isOrdered: boolean; start: number }>()
    for (const level of all(element, W, 'lvl')) {
      const format = attr(child(level, W, 'numFmt'), 'val') ?? 'decimal'
      const start = Number(attr(child(level, W, 'start'), 'val') ?? 1)
      levels.set(Number(attr(level, 'ilvl') ?? 0), { isOrdered: format !== 'bullet' && format !== 'none', start: Number.isFinite(start) ? start : 1 })
    }
    abstract.set(attr(element, 'abstractNumId') ?? '', levels)
  }
  for (const num of all(numbering, W, 'num')) {
    const levels = new Map(abstract.get(attr(child(num, W, 'abstractNumId'), 'val') ?? '') ?? [])
    for (const override of all(num, W, 'lvlOverride')) {
      const level = Number(attr(override, 'ilvl') ?? 0)
      const start = Number(attr(child(override, W, 'startOverride'), 'val'))
      const known = levels.get(level)
      if (known && Number.isFinite(start)) levels.set(level, { ...known, start })
    }
    result.set(attr(num, 'numId') ?? '', levels)
  }
  return result
}

/** The first count of each ordered list, walking the numbered paragraphs as Word counts them. */
/** The style ids of heading styles, by the names that mark a heading in mammoth's tree. */
function headingStyleIds(styles: Document | null): Set<string> {
  const ids = new Set<string>()
  for (const style of styles ? all(styles, W, 'style') : []) {
    const id = attr(style, 'styleId') ?? ''
    if (headingStyle.test(attr(child(style, W, 'name'), 'val') ?? '') || /^Heading\d$/.test(id)) ids.add(id)
  }
  return ids
}

function numberedStarts(document: Document, numbering: Document | null, headings: ReadonlySet<string>): number[] {
  const levels = numberingLevels(numbering)
  const counts = new Map<string, Map<number, number>>()
  const starts: number[] = []
  let open: { level: number; isOrdered: boolean }[] = []
  const walk = (element: Element) => {
    for (const node of element.children) {
      if (node.namespaceURI !== W) continue
      if (node.localName === 'tbl' || node.localName === 'tc' || node.localName === 'tr') {
        open = []
        walk(node)
        open = []
        continue
      }
      if (node.localName === 'sdt' || node.localName === 'sdtContent') {
        walk(node)
        continue
      }
      if (node.localName !== 'p') continue
      const numPr = child(child(node, W, 'pPr'), W, 'numPr')
      const numId = attr(child(numPr, W, 'numId'), 'val')
      const look = numId ? levels.get(numId) : undefined
      const styleId = attr(child(child(node, W, 'pPr'), W, 'pStyle'), 'val') ?? ''
      if (!numPr || !numId || numId === '0' || !look || headings.has(styleId) || /^Heading\d$/.test(styleId)) {
        open = []
        continue
      }
      const level = Number(attr(child(numPr, W, 'ilvl'), 'val') ?? 0)
      const levelLook = look.get(level) ?? { isOrdered: false, start: 1 }
      const numberCounts = counts.get(numId) ?? new Map<number, number>()
      counts.set(numId, numberCounts)
      const count = (numberCounts.get(level) ?? levelLook.start - 1) + 1
      numberCounts.set(level, count)
      for (const deeper of [...numberCounts.keys()]) if (deeper > level) numberCounts.delete(deeper)
      while (open.length && open[open.length - 1].level > level) open.pop()
      const top = open[open.length - 1]
      if (top && top.level === level && top.isOrdered !== levelLook.isOrdered) open.pop()
      const current = open[open.length - 1]
      if (!current || current.level < level) {
        open.push({ level, isOrdered: levelLook.isOrdered })
        if (levelLook.isOrdered) starts.push(count)
      }
    }
  }
  const body = all(document, W, 'body')[0]
  if (body) walk(body)
  return starts
}

// The parts of mammoth's document tree this reader reads and changes.
interface TreeNode {
  type: string
  children?: TreeNode[]
  value?: string
  styleName?: string | null
  styleId?: string | null
  numbering?: { level: string; isOrdered: boolean } | null
  indent?: { start: string | null }
  font?: string | null
  fontSize?: number | null
  highlight?: string | null
  href?: string
}

interface TreeRun {
  node: TreeNode
  text: string
  link: boolean
  hasBreak: boolean
}

function runsOf(paragraph: TreeNode): TreeRun[] {
  const runs: TreeRun[] = []
  const walk = (node: TreeNode, link: boolean) => {
    if (node.type === 'run') {
      let text = ''
      let hasBreak = false
      for (const piece of node.children ?? []) {
        if (piece.type === 'text') text += piece.value ?? ''
        else if (piece.type === 'tab') text += '\t'
        else if (piece.type === 'break') {
          text += '\n'
          hasBreak = true
        }
      }
      runs.push({ node, text, link, hasBreak })
      return
    }
    for (const inner of node.children ?? []) walk(inner, link || node.type === 'hyperlink')
  }
  walk(paragraph, false)
  return runs
}

interface TreeParagraph {
  node: TreeNode
  isInTable: boolean
}

function paragraphsOf(document: TreeNode): TreeParagraph[] {
  const found: TreeParagraph[] = []
  const walk = (node: TreeNode, isInTable: boolean) => {
    if (node.type === 'paragraph') {
      found.push({ node, isInTable })
      return
    }
    for (const inner of node.children ?? []) walk(inner, isInTable || node.type === 'table')
  }
  walk(document, false)
  return found
}

const isMonoRun = (run: TreeRun) => !!run.node.font && isMonospacedName(run.node.font)

function isHeading(paragraph: TreeNode): boolean {
  return headingStyle.test(paragraph.styleName ?? '') || /^Heading\d$/.test(paragraph.styleId ?? '')
}

/** Takes a list marker typed at a paragraph's start out of its first runs. */
function dropTypedMarker(runs: TreeRun[], length: number): void {
  let left = length
  for (const run of runs) {
    for (const piece of run.node.children ?? []) {
      if (left === 0) return
      if (piece.type === 'text') {
        const taken = Math.min(left, piece.value!.length)
        piece.value = piece.value!.slice(taken)
        left -= taken
      } else if (piece.type === 'tab') {
        piece.type = 'text'
        piece.value = ''
        left--
      }
    }
  }
}

interface TreeResult {
  lost: Set<string>
  typedStarts: (number | null)[]
}

/** The pass over mammoth's tree: code runs and paragraphs, coloured spans, typed lists, guessed headings, lost looks, list starts. */
function transformTree(document: TreeNode, result: TreeResult): TreeNode {
  const paragraphs = paragraphsOf(document)
  const visible = paragraphs.flatMap((p) => runsOf(p.node)).filter((run) => run.text.trim() && !isMonoRun(run))
  const bodySize = mostUsed(visible.filter((run) => run.node.fontSize), (run) => run.node.fontSize!, (run) => run.text.length)
  const bodyFont = mostUsed(visible.filter((run) => run.node.font), (run) => fontBaseName(run.node.font!), (run) => run.text.length)

  const typed = new Map<TreeNode, number | null>()
  for (const { node, isInTable } of paragraphs) {
    const runs = runsOf(node)
    for (const run of runs) {
      const marker = run.node.highlight?.startsWith('scrivelle-span-') ? run.node.highlight.slice('scrivelle-span-'.length) : null
      if (marker !== null) {
        run.node.highlight = null
        if (!codeStyles.has(run.node.styleName ?? '')) run.node.styleName = `Scrivelle Span ${marker}`
      } else if (isMonoRun(run) && !run.node.styleName) {
        run.node.styleName = 'Verbatim Char'
      }
    }
    const shown = runs.filter((run) => run.text.trim())
    if (!node.styleName && !node.numbering && shown.length && shown.every(isMonoRun)) node.styleName = 'Source Code'
    if (!node.numbering && !isInTable && !isHeading(node)) {
      const marker = typedListMarker(runs.map((run) => run.text).join(''))
      if (marker) {
        dropTypedMarker(runs, marker.length)
        const indent = Number(node.indent?.start ?? 0)
        node.numbering = { level: String(Math.max(0, Math.round((Number.isFinite(indent) ? indent : 0) / 720) - 1)), isOrdered: marker.isOrdered }
        typed.set(node, marker.number)
      }
    }
  }

  const guessed = new Set<TreeNode>()
  if (bodySize !== null && !paragraphs.some((p) => isHeading(p.node))) {
    const candidates: HeadingCandidate[] = paragraphs.map(({ node, isInTable }) => {
      const runs = runsOf(node)
      const shown = runs.filter((run) => run.text.trim())
      const sizes = new Set(shown.map((run) => run.node.fontSize ?? bodySize))
      return {
        text: runs.map((run) => run.text).join(''),
        size: sizes.size === 1 ? [...sizes][0] : null,
        isBold: shown.length > 0 && shown.every((run) => (run.node as { isBold?: boolean }).isBold),
        isCandidate: !isInTable && !node.numbering && !node.styleName && !runs.some((run) => run.hasBreak || run.link || isMonoRun(run)),
      }
    })
    guessHeadingLevels(candidates, bodySize).forEach((level, index) => {
      if (level === null) return
      paragraphs[index].node.styleName = `Guessed Heading ${level}`
      guessed.add(paragraphs[index].node)
    })
  }

  for (const { node } of paragraphs) {
    if (isHeading(node) || guessed.has(node) || node.styleName === 'Source Code') continue
    for (const run of runsOf(node)) {
      if (!run.text.trim() || isMonoRun(run)) continue
      if (bodySize !== null && run.node.fontSize && run.node.fontSize !== bodySize) result.lost.add('fontSizes')
      if (bodyFont !== null && run.node.font && fontBaseName(run.node.font) !== bodyFont) result.lost.add('fonts')
    }
  }

  let open: { level: number; isOrdered: boolean }[] = []
  const walk = (node: TreeNode) => {
    for (const inner of node.children ?? []) {
      if (inner.type === 'table') {
        open = []
        walk(inner)
        open = []
        continue
      }
      if (inner.type !== 'paragraph') {
        if (inner.type === 'tableRow' || inner.type === 'tableCell') walk(inner)
        continue
      }
      // A heading numbered through its style is no list, whatever mammoth says of its numbering.
      if (!inner.numbering || isHeading(inner)) {
        open = []
        continue
      }
      const level = Number(inner.numbering.level)
      const isOrdered = inner.numbering.isOrdered
      while (open.length && open[open.length - 1].level > level) open.pop()
      const top = open[open.length - 1]
      if (top && top.level === level && top.isOrdered !== isOrdered) open.pop()
      const current = open[open.length - 1]
      if (!current || current.level < level) {
        open.push({ level, isOrdered })
        if (isOrdered) result.typedStarts.push(typed.has(inner) ? typed.get(inner)! : null)
      }
    }
  }
  walk(document)
  return document
}

function base64Bytes(text: string): Uint8Array {
  const binary = atob(text)
  return Uint8Array.from(binary, (c) => c.charCodeAt(0))
}

function decodeEntities(text: string): string {
  return text.replace(/&(lt|gt|quot|apos|amp);/g, (_, name: string) => ({ lt: '<', gt: '>', quot: '"', apos: "'", amp: '&' })[name]!)
}

/** The body of a Word document with its pictures and what it could not keep. */
export async function readDocx(bytes: Uint8Array): Promise<ReaderResult> {
  let parts: Record<string, Uint8Array>
  try {
    parts = unzipWithin(bytes, () => true)
  } catch {
    throw notWord()
  }
  const document = parseXml(parts['word/document.xml'])
  if (!document) throw notWord()
  const lost = lostOfXml(document, parts)
  const changes = dropHiddenRuns(document) + unwrapSimpleFields(document) + plainBreaks(document)
  const pairs = markColours(document)
  const looks = drawingLooks(document)
  const counted = numberedStarts(document, parseXml(parts['word/numbering.xml']), headingStyleIds(parseXml(parts['word/styles.xml'])))
  let input = bytes
  if (pairs.length || changes) {
    const changed: Zippable = {}
    for (const [name, data] of Object.entries(parts)) changed[name] = [data, { level: 0 }]
    changed['word/document.xml'] = [new TextEncoder().encode(new XMLSerializer().serializeToString(document)), { level: 0 }]
    input = zipSync(changed)
  }

  const images = readImages()
  let pictureIndex = 0
  const tree: TreeResult = { lost, typedStarts: [] }
  const data = input.slice().buffer
  // The page's build of mammoth reads `arrayBuffer`, its Node build (the unit tests) `buffer`.
  const converted = await mammoth.convertToHtml({ arrayBuffer: data, buffer: data } as never, {
    styleMap: [...styleMap, ...spanStyles(pairs.length)],
    includeDefaultStyleMap: true,
    ignoreEmptyParagraphs: false,
    externalFileAccess: false,
    transformDocument: (root: TreeNode) => transformTree(root, tree),
    convertImage: mammoth.images.imgElement(async (image) => {
      const look = looks[pictureIndex++] ?? { title: null, width: null, wrap: null }
      const data = base64Bytes(await image.readAsBase64String())
      const found = pictureOf(data)
      if (!found) {
        lost.add('images')
        return { src: '' }
      }
      const attributes: Record<string, string> = { src: images.add(data, `image.${found.extension}`) }
      if (look.title) attributes.title = decodeEntities(look.title)
      if (look.width !== null && Math.abs(look.width - found.width * 0.75) > 1) attributes['data-width'] = String(Math.round(look.width))
      if (look.wrap) attributes['data-wrap'] = look.wrap
      return attributes as { src: string }
    }),
  } as never)

  const html = new DOMParser().parseFromString(`<!doctype html><body>${converted.value}</body>`, 'text/html')
  const body = html.body
  const starts = tree.typedStarts
  const openStarts = starts.filter((start) => start === null).length
  if (counted.length === openStarts) {
    let next = 0
    for (let i = 0; i < starts.length; i++) if (starts[i] === null) starts[i] = counted[next++]
  }
  // The notes that mammoth lists at the end are no list of the document's.
  const lists = [...body.querySelectorAll('ol')].filter((list) => !list.querySelector(':scope > li[id^="footnote-"], :scope > li[id^="endnote-"]'))
  if (lists.length === starts.length) {
    lists.forEach((list, index) => {
      const start = starts[index]
      if (start !== null && start !== 1) list.setAttribute('start', String(start))
    })
  }
  for (const table of [...body.children].filter((element) => element.tagName === 'TABLE')) {
    const next = table.nextElementSibling
    if (next?.tagName === 'P' && (next.textContent ?? '').trim() === '' && !next.querySelector('img')) next.remove()
  }
  for (const img of [...body.querySelectorAll('img')]) if (!img.getAttribute('src')) img.remove()
  for (const span of [...body.querySelectorAll('span[class^="scrivelle-span-"]')]) {
    const pair = pairs[Number(span.className.slice('scrivelle-span-'.length))]
    span.removeAttribute('class')
    if (pair?.color) span.setAttribute('data-color', pair.color)
    if (pair?.background) span.setAttribute('data-background', pair.background)
  }
  return { body, lost, images: images.entries() }
}
