/**
 * Reads an OpenDocument text into an HTML body by walking its XML: headings, paragraphs, lists
 * with their starts, quotes, code, tables, pictures with their captions and wrapping, links,
 * character looks, and footnotes gathered at the end.
 */
import { readImages, type ImageCollector } from '@/app/functions/pictures/collect'
import { pictureOf } from '@/app/functions/pictures/kinds'
import type { ReaderResult } from '../import'
import { unzipWithin } from '../zip'
import { fontBaseName, guessHeadingLevels, mostUsed } from '../guessing'
import { isMonospacedName } from '../rtf/read'
import { odfLength as lengthInPoints } from '../paper'
import { OdtStyles, ns } from './styles'
import { pictureElement, runElement } from '../html-runs'

const notOdt = () => ({ kind: 'notDocument', message: 'It is not an OpenDocument text.' })

interface Look {
  isBold?: boolean
  isItalic?: boolean
  isStrike?: boolean
  isUnderline?: boolean
  isMono?: boolean
  color?: string | null
  background?: string | null
  size?: number | null
  font?: string | null
}

type Run =
  | { kind: 'text'; text: string; look: Look; own: Look; link: string | null }
  | { kind: 'break' }
  | { kind: 'picture'; attributes: Record<string, string>; link: string | null }

interface Paragraph {
  kind: 'p' | 'h'
  style: string | null
  level: number
  runs: Run[]
  /** Captions of pictures in text boxes, shown after the paragraph. */
  captions: Paragraph[]
}

type Block =
  | Paragraph
  | { kind: 'list'; isOrdered: boolean; start: number; items: Block[][] }
  | { kind: 'table'; rows: Paragraph[][][] }

const codeStyles = ['preformatted text', 'source code', 'code']
const monoStyles = ['source text', 'teletype', 'verbatim char', 'code']
const quoteStyles = ['quotations', 'quote', 'intense quote', 'block text']
const captionStyles = ['caption', 'image caption']
const pictureStyles = ['image', 'graphics', 'figure', 'illustration', 'caption', 'image caption']
const tableStyles = ['table contents', 'table heading']
const ignoredInline = new Set(['bookmark', 'bookmark-start', 'bookmark-end', 'reference-mark', 'reference-mark-start',
  'reference-mark-end', 'soft-page-break', 'change', 'change-start', 'change-end', 'tracked-changes', 'sequence-decls',
  'alphabetical-index-mark', 'alphabetical-index-mark-start', 'alphabetical-index-mark-end', 'toc-mark', 'toc-mark-start',
  'toc-mark-end', 'user-index-mark', 'user-index-mark-start', 'user-index-mark-end', 'annotation-end'])
const indexes = new Set(['table-of-content', 'illustration-index', 'alphabetical-index', 'user-index', 'bibliography'])

function parseXml(bytes: Uint8Array | undefined): Document | null {
  if (!bytes) return null
  const document = new DOMParser().parseFromString(new TextDecoder().decode(bytes), 'application/xml')
  return document.getElementsByTagName('parsererror').length ? null : document
}

function is(element: Element, namespace: string, name: string): boolean {
  return element.namespaceURI === namespace && element.localName === name
}

function get(element: Element, namespace: string, name: string): string | null {
  return element.getAttributeNS(namespace, name)
}

function hexColour(value: string | null | undefined): string | null {
  return value && /^#[0-9a-f]{6}$/i.test(value) ? value.toLowerCase() : null
}

function isNearlyBlack(hex: string): boolean {
  return [1, 3, 5].every((at) => parseInt(hex.slice(at, at + 2), 16) < 0x30)
}

class OdtReader {
  readonly lost = new Set<string>()
  readonly notes: { citation: string; body: Element }[] = []

  constructor(readonly styles: OdtStyles, readonly files: Record<string, Uint8Array>, readonly images: ImageCollector) {}

  lookOf(family: 'paragraph' | 'text', name: string | null, withDefaults: boolean): Look {
    const property = (key: string) => this.styles.property(family, name, key, withDefaults)
    const look: Look = {}
    const weight = property('font-weight')
    if (weight !== null) look.isBold = weight === 'bold' || (Number(weight) >= 600 && Number(weight) <= 900)
    const style = property('font-style')
    if (style !== null) look.isItalic = style === 'italic' || style === 'oblique'
    const strike = property('text-line-through-style')
    if (strike !== null) look.isStrike = strike !== 'none'
    const underline = property('text-underline-style')
    if (underline !== null) look.isUnderline = underline !== 'none'
    const color = property('color')
    if (color !== null) look.color = hexColour(color)
    const background = property('background-color')
    if (background !== null) look.background = background === 'transparent' ? null : hexColour(background)
    const size = lengthInPoints(property('font-size'))
    if (size !== null) look.size = Math.round(size * 10) / 10
    const fontName = property('font-name')
    const face = fontName !== null ? this.styles.fonts.get(fontName) : undefined
    const fontFamily = face?.family ?? property('font-family')?.split(',')[0].trim().replace(/^['"]|['"]$/g, '') ?? null
    if (fontFamily !== null) look.font = fontFamily
    if ((face?.isFixed ?? false) || isMonospacedName(fontName ?? '') || isMonospacedName(fontFamily ?? '')
      || this.styles.is(family, name, monoStyles)) look.isMono = true
    return look
  }

  picture(frame: Element, wrap: string | null): Record<string, string> | null {
    for (const image of frame.children) {
      if (!is(image, ns.draw, 'image')) continue
      let bytes: Uint8Array | null = null
      const href = get(image, ns.xlink, 'href')
      if (href) bytes = this.files[href.replace(/^\.\//, '')] ?? null
      if (!bytes) {
        const binary = [...image.children].find((c) => is(c, ns.office, 'binary-data'))?.textContent
        if (binary) {
          try {
            bytes = Uint8Array.from(atob(binary.replace(/\s+/g, '')), (c) => c.charCodeAt(0))
          } catch {
            bytes = null
          }
        }
      }
      const found = bytes ? pictureOf(bytes) : null
      if (!found) continue
      const attributes: Record<string, string> = { src: this.images.add(bytes!, `image.${found.extension}`) }
      const text = (name: string) => [...frame.children].find((c) => is(c, ns.svg, name))?.textContent ?? null
      attributes.alt = text('desc') ?? ''
      const title = text('title')
      if (title) attributes.title = title
      const width = lengthInPoints(get(frame, ns.svg, 'width'))
      if (width !== null && Math.abs(width - found.width * 0.75) > 1) attributes['data-width'] = String(Math.round(width))
      if (wrap) attributes['data-wrap'] = wrap
      return attributes
    }
    return null
  }

  wrapSide(frame: Element): string | null {
    const anchor = get(frame, ns.text, 'anchor-type')
    if (anchor !== 'paragraph' && anchor !== 'char') return null
    const style = get(frame, ns.draw, 'style-name')
    const wrap = this.styles.property('graphic', style, 'wrap')
    const side = this.styles.property('graphic', style, 'horizontal-pos')
    if (!wrap || wrap === 'none' || wrap === 'run-through') return null
    return side === 'left' || side === 'right' ? side : null
  }

  /** A frame's picture, its captions, or the content of its text boxes read into the runs. */
  frame(frame: Element, runs: Run[], captions: Paragraph[], look: Look, own: Look, link: string | null): void {
    const wrap = this.wrapSide(frame)
    const boxes = [...frame.children].filter((c) => is(c, ns.draw, 'text-box'))
    if (wrap && boxes.length === 1) {
      const inner = [...boxes[0].children]
      const firstFrames = inner[0] ? [...inner[0].getElementsByTagNameNS(ns.draw, 'frame')] : []
      const onlyPicture = inner[0] && is(inner[0], ns.text, 'p') && firstFrames.length === 1 && (inner[0].textContent ?? '').trim() === ''
      const rest = inner.slice(1)
      if (onlyPicture && rest.every((c) => is(c, ns.text, 'p'))) {
        const attributes = this.picture(firstFrames[0], wrap)
        if (attributes) {
          runs.push({ kind: 'picture', attributes, link })
          for (const caption of rest) captions.push({ ...this.paragraph(caption, 'p'), style: 'Caption' })
          return
        }
      }
    }
    const attributes = this.picture(frame, wrap)
    if (attributes) {
      runs.push({ kind: 'picture', attributes, link })
      return
    }
    const onlyBoxes = boxes.length > 0 && [...frame.children].every((c) => is(c, ns.draw, 'text-box') || is(c, ns.svg, 'desc') || is(c, ns.svg, 'title'))
    if (!onlyBoxes) this.lost.add('images')
    for (const box of boxes) {
      for (const inner of box.children) this.inline(inner, runs, captions, look, own, link)
    }
  }

  inline(node: Node, runs: Run[], captions: Paragraph[], look: Look, own: Look, link: string | null): void {
    if (node.nodeType === 3) {
      // Only the blanks, tabs and line ends of the XML collapse; a no-break space is a character of the text.
      const text = (node.textContent ?? '').replace(/[ \t\r\n]+/g, ' ')
      if (text) runs.push({ kind: 'text', text, look, own, link })
      return
    }
    if (node.nodeType !== 1) return
    const element = node as Element
    if (element.namespaceURI === ns.text) {
      switch (element.localName) {
        case 's':
          runs.push({ kind: 'text', text: ' '.repeat(Math.min(1000, Math.max(1, Number(get(element, ns.text, 'c') ?? 1) || 1))), look, own, link })
          return
        case 'tab':
          runs.push({ kind: 'text', text: '\t', look, own, link })
          return
        case 'line-break':
          runs.push({ kind: 'break' })
          return
        case 'span': {
          const styleName = get(element, ns.text, 'style-name')
          // Text set not to display is not shown by the word processor either.
          if (this.styles.property('text', styleName, 'display', false) === 'none') return
          const span = this.lookOf('text', styleName, false)
          for (const child of element.childNodes) this.inline(child, runs, captions, { ...look, ...span }, { ...own, ...span }, link)
          return
        }
        case 'a': {
          const href = get(element, ns.xlink, 'href')
          const target = href && !href.startsWith('#') ? href : link
          for (const child of element.childNodes) this.inline(child, runs, captions, look, own, target)
          return
        }
        case 'note': {
          const citation = [...element.children].find((c) => is(c, ns.text, 'note-citation'))?.textContent?.trim()
          const number = citation || String(this.notes.length + 1)
          const body = [...element.children].find((c) => is(c, ns.text, 'note-body'))
          if (body) this.notes.push({ citation: number, body })
          runs.push({ kind: 'text', text: `[${number}]`, look, own, link })
          return
        }
      }
      if (ignoredInline.has(element.localName)) return
    }
    if (is(element, ns.office, 'annotation')) {
      this.lost.add('comments')
      return
    }
    if (is(element, ns.draw, 'frame')) {
      this.frame(element, runs, captions, look, own, link)
      return
    }
    if (is(element, ns.draw, 'a')) {
      const href = get(element, ns.xlink, 'href')
      for (const child of element.childNodes) this.inline(child, runs, captions, look, own, href && !href.startsWith('#') ? href : link)
      return
    }
    for (const child of element.childNodes) this.inline(child, runs, captions, look, own, link)
  }

  paragraph(element: Element, kind: 'p' | 'h'): Paragraph {
    const style = get(element, ns.text, 'style-name')
    const look = this.lookOf('paragraph', style, true)
    const runs: Run[] = []
    const captions: Paragraph[] = []
    for (const child of element.childNodes) this.inline(child, runs, captions, look, {}, null)
    const level = Math.min(6, Math.max(1, Number(get(element, ns.text, 'outline-level') ?? 1) || 1))
    return { kind, style, level, runs, captions }
  }

  list(element: Element, level: number, enclosing: string | null): Block {
    const firstParagraph = element.getElementsByTagNameNS(ns.text, 'p')[0]
    const styleName = get(element, ns.text, 'style-name') ?? enclosing
      ?? (firstParagraph ? this.styles.listStyleOf(get(firstParagraph, ns.text, 'style-name')) : null)
    const levelLook = styleName ? this.styles.lists.get(styleName)?.get(level) : undefined
    const items: Block[][] = []
    let start: number | null = null
    for (const item of element.children) {
      if (!is(item, ns.text, 'list-item') && !is(item, ns.text, 'list-header')) continue
      if (items.length === 0) {
        const value = Number(get(item, ns.text, 'start-value'))
        if (Number.isFinite(value) && get(item, ns.text, 'start-value') !== null) start = value
      }
      const blocks: Block[] = []
      for (const child of item.children) {
        if (is(child, ns.text, 'list')) blocks.push(this.list(child, level + 1, styleName))
        else blocks.push(...this.blocks(child))
      }
      items.push(blocks)
    }
    return { kind: 'list', isOrdered: levelLook?.isOrdered ?? false, start: start ?? levelLook?.start ?? 1, items }
  }

  table(element: Element): Block {
    const rows: Paragraph[][][] = []
    const walk = (container: Element) => {
      for (const child of container.children) {
        if (is(child, ns.table, 'table-row')) {
          const cells: Paragraph[][] = []
          for (const cell of child.children) {
            if (!is(cell, ns.table, 'table-cell')) continue
            const paragraphs: Paragraph[] = []
            for (const inner of cell.children) {
              for (const block of this.blocks(inner)) paragraphs.push(...flattenParagraphs(block))
            }
            cells.push(paragraphs)
          }
          rows.push(cells)
        } else if (['table-header-rows', 'table-row-group', 'table-rows'].includes(child.localName) && child.namespaceURI === ns.table) {
          walk(child)
        }
      }
    }
    walk(element)
    return { kind: 'table', rows }
  }

  blocks(element: Element): Block[] {
    if (is(element, ns.text, 'p')) return [this.paragraph(element, 'p')]
    if (is(element, ns.text, 'h')) return [this.paragraph(element, 'h')]
    if (is(element, ns.text, 'list')) return [this.list(element, 0, null)]
    if (is(element, ns.table, 'table')) return [this.table(element)]
    if (is(element, ns.text, 'section') || is(element, ns.text, 'index-body')) return [...element.children].flatMap((c) => this.blocks(c))
    if (element.namespaceURI === ns.text && indexes.has(element.localName)) {
      const body = [...element.children].find((c) => is(c, ns.text, 'index-body'))
      return body ? this.blocks(body) : []
    }
    return []
  }
}

function isParagraph(block: Block): block is Paragraph {
  return block.kind === 'p' || block.kind === 'h'
}

function flattenParagraphs(block: Block): Paragraph[] {
  if (isParagraph(block)) return [block]
  if (block.kind === 'list') return block.items.flat().flatMap(flattenParagraphs)
  return block.rows.flat(2)
}

function textOf(paragraph: Paragraph): string {
  return paragraph.runs.map((run) => (run.kind === 'text' ? run.text : '')).join('')
}

/** Builds the HTML body of what the reader read. */
function buildBody(reader: OdtReader, blocks: Block[], document: Document): HTMLElement {
  const { styles, lost } = reader
  const all = blocks.flatMap(flattenParagraphs)
  const visible = all.flatMap((p) => p.runs).filter((run): run is Extract<Run, { kind: 'text' }> => run.kind === 'text' && run.text.trim() !== '' && !run.look.isMono)
  const bodySize = mostUsed(visible.filter((run) => run.look.size != null), (run) => run.look.size!, (run) => run.text.length)
  const bodyFont = mostUsed(visible.filter((run) => run.look.font != null), (run) => fontBaseName(run.look.font!), (run) => run.text.length)

  const isTitle = (p: Paragraph) => styles.is('paragraph', p.style, ['title'])
  const isSubtitle = (p: Paragraph) => styles.is('paragraph', p.style, ['subtitle'])
  const guessed = new Map<Paragraph, number>()
  if (bodySize !== null && !all.some((p) => p.kind === 'h' || isTitle(p) || isSubtitle(p))) {
    const top = blocks.filter((b): b is Paragraph => b.kind === 'p')
    const candidates = top.map((p) => {
      const shown = p.runs.filter((run) => run.kind === 'text' && run.text.trim()) as Extract<Run, { kind: 'text' }>[]
      const sizes = new Set(shown.map((run) => run.look.size ?? bodySize))
      return {
        text: textOf(p),
        size: sizes.size === 1 ? [...sizes][0] : null,
        isBold: shown.length > 0 && shown.every((run) => run.look.isBold),
        isCandidate: !p.runs.some((run) => run.kind !== 'text' || run.link !== null || run.look.isMono),
      }
    })
    guessHeadingLevels(candidates, bodySize).forEach((level, index) => level !== null && guessed.set(top[index], level))
  }

  const isCode = (p: Paragraph) => styles.is('paragraph', p.style, codeStyles)
    || (p.runs.length > 0 && p.runs.every((run) => run.kind === 'break' || (run.kind === 'text' && (run.look.isMono || !run.text.trim()))) && p.runs.some((run) => run.kind === 'text' && run.look.isMono))

  function inline(parent: Element, paragraph: Paragraph, isHeading: boolean): void {
    for (const run of paragraph.runs) {
      if (run.kind === 'break') {
        parent.appendChild(document.createElement('br'))
        continue
      }
      if (run.kind === 'picture') {
        parent.appendChild(pictureElement(document, run.attributes, run.link))
        continue
      }
      const { look, own, link } = run
      if (own.size != null && bodySize !== null && own.size !== bodySize && !look.isMono) lost.add('fontSizes')
      if (own.font != null && bodyFont !== null && fontBaseName(own.font) !== bodyFont && !look.isMono) lost.add('fonts')
      const color = !link && !look.isMono ? own.color ?? null : null
      parent.appendChild(runElement(document, run.text, { ...look, isUnderline: look.isUnderline && !look.isMono, link, color, background: own.background ?? null }, isHeading))
    }
  }

  function noteParagraph(p: Paragraph): void {
    const align = styles.property('paragraph', p.style, 'text-align')
    const isExempt = styles.is('paragraph', p.style, [...tableStyles, ...pictureStyles])
    if (align === 'justify' || (align && !['start', 'left', 'justify'].includes(align) && !isExempt)) lost.add('alignment')
    const look = reader.lookOf('paragraph', p.style, true)
    if (look.background) lost.add('highlighting')
    const isPlain = !styles.is('paragraph', p.style, [...quoteStyles, 'table heading', ...captionStyles])
    if (!isPlain) return
    if (look.color && !isNearlyBlack(look.color)) lost.add('colours')
    if (!look.isMono && look.size != null && bodySize !== null && look.size !== bodySize) lost.add('fontSizes')
    if (!look.isMono && look.font != null && bodyFont !== null && fontBaseName(look.font) !== bodyFont) lost.add('fonts')
  }

  const body = document.body
  let pre: Element | null = null
  let quote: Element | null = null

  function addParagraph(parent: Element, p: Paragraph, isTop: boolean): void {
    if (p.kind === 'h') {
      pre = quote = null
      if (!textOf(p).trim() && !p.runs.some((run) => run.kind === 'picture')) return
      const heading = document.createElement(`h${p.level}`)
      inline(heading, p, true)
      parent.appendChild(heading)
      return
    }
    const level = guessed.get(p) ?? (isTitle(p) ? 1 : isSubtitle(p) ? 2 : null)
    if (level !== null) {
      pre = quote = null
      const heading = document.createElement(`h${level}`)
      inline(heading, p, true)
      parent.appendChild(heading)
      return
    }
    if (styles.is('paragraph', p.style, ['horizontal line']) && !textOf(p).trim()) {
      pre = quote = null
      parent.appendChild(document.createElement('hr'))
      return
    }
    if (isTop && isCode(p)) {
      quote = null
      const line = p.runs.map((run) => (run.kind === 'break' ? '\n' : run.kind === 'text' ? run.text : '')).join('')
      if (pre) {
        pre.firstChild!.appendChild(document.createTextNode(`\n${line}`))
      } else {
        pre = document.createElement('pre')
        const code = document.createElement('code')
        code.textContent = line
        pre.appendChild(code)
        parent.appendChild(pre)
      }
      return
    }
    pre = null
    noteParagraph(p)
    const element = document.createElement('p')
    if (styles.is('paragraph', p.style, captionStyles) || p.style === 'Caption') element.className = 'caption'
    inline(element, p, false)
    if (styles.is('paragraph', p.style, quoteStyles)) {
      if (!quote) {
        quote = document.createElement('blockquote')
        parent.appendChild(quote)
      }
      quote.appendChild(element)
    } else {
      quote = null
      parent.appendChild(element)
    }
    for (const caption of p.captions) {
      const c = document.createElement('p')
      c.className = 'caption'
      inline(c, caption, false)
      parent.appendChild(c)
    }
  }

  function joined(parent: Element, paragraphs: Paragraph[]): void {
    paragraphs.forEach((p, index) => {
      noteParagraph(p)
      if (index > 0) parent.appendChild(document.createElement('br'))
      inline(parent, p, false)
    })
  }

  function addBlock(parent: Element, block: Block): void {
    if (isParagraph(block)) {
      addParagraph(parent, block, true)
      return
    }
    pre = quote = null
    if (block.kind === 'table') {
      const table = document.createElement('table')
      for (const row of block.rows) {
        const tr = document.createElement('tr')
        for (const cell of row) {
          const td = document.createElement('td')
          joined(td, cell)
          tr.appendChild(td)
        }
        table.appendChild(tr)
      }
      parent.appendChild(table)
      return
    }
    const list = document.createElement(block.isOrdered ? 'ol' : 'ul')
    if (block.isOrdered && block.start !== 1) list.setAttribute('start', String(block.start))
    for (const item of block.items) {
      const li = document.createElement('li')
      const paragraphs: Paragraph[] = []
      for (const inner of item) {
        if (inner.kind === 'list') {
          joined(li, paragraphs.splice(0))
          addBlock(li, inner)
        } else {
          paragraphs.push(...flattenParagraphs(inner))
        }
      }
      joined(li, paragraphs)
      list.appendChild(li)
    }
    parent.appendChild(list)
  }

  for (const block of blocks) addBlock(body, block)
  for (let index = 0; index < reader.notes.length; index++) {
    const note = reader.notes[index]
    const noteBlocks = [...note.body.children].flatMap((c) => reader.blocks(c))
    const first = noteBlocks.find((b): b is Paragraph => b.kind === 'p')
    if (first) first.runs.unshift({ kind: 'text', text: `[${note.citation}] `, look: {}, own: {}, link: null })
    for (const block of noteBlocks) addBlock(body, block)
  }
  return body
}

/** The body of an OpenDocument text with its pictures and what it could not keep. */
export async function readOdt(bytes: Uint8Array): Promise<ReaderResult> {
  let files: Record<string, Uint8Array>
  try {
    files = unzipWithin(bytes, (name) => name === 'content.xml' || name === 'styles.xml'
      || (!name.endsWith('.xml') && !name.startsWith('META-INF/') && !name.startsWith('Thumbnails/')))
  } catch {
    throw notOdt()
  }
  const content = parseXml(files['content.xml'])
  const text = content?.getElementsByTagNameNS(ns.office, 'text')[0]
  if (!content || !text) throw notOdt()
  const stylesXml = parseXml(files['styles.xml'])
  const styles = new OdtStyles()
  styles.read(stylesXml)
  styles.read(content)
  const images = readImages()
  const reader = new OdtReader(styles, files, images)
  const blocks = [...text.children].flatMap((child) => reader.blocks(child))
  if (stylesXml) {
    for (const name of ['header', 'footer', 'header-left', 'footer-left', 'header-first', 'footer-first']) {
      if ([...stylesXml.getElementsByTagNameNS(ns.style, name)].some((e) => (e.textContent ?? '').trim())) reader.lost.add('running')
    }
  }
  const document = new DOMParser().parseFromString('<!doctype html><body></body>', 'text/html')
  const body = buildBody(reader, blocks, document)
  return { body, lost: reader.lost, images: images.entries() }
}
