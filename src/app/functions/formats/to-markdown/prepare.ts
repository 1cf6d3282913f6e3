/**
 * Readying an imported HTML body for the Markdown converter: lists split at empty paragraphs,
 * empty paragraphs marked, pictures turned into figures, tables squared and flattened, and
 * colours normalised into span settings.
 */
import { documentColors } from '@/config/document/colors'

/** Stands for an empty paragraph until the Markdown is finished. */
export const emptyMark = '\ue000'

/** Stands for a bar in a table cell, written escaped once the text is converted. */
export const cellBar = '\ue001'

/** The span settings an element carries once prepared, as JSON text. */
export const spanAttribute = 'data-span'

function isElement(node: Node | null | undefined): node is HTMLElement {
  return node?.nodeType === 1
}

function tagOf(node: Node | null | undefined): string {
  return isElement(node) ? node.tagName.toLowerCase() : ''
}

function isEmptyParagraph(node: Node): boolean {
  return tagOf(node) === 'p' && (node.textContent ?? '').trim() === '' && !(node as HTMLElement).querySelector('img')
}

/** Moves empty paragraphs at the end of a top-level list's items after the list, continuing it in a new list. */
function splitLists(body: HTMLElement): void {
  for (const list of [...body.children].filter((child) => tagOf(child) === 'ul' || tagOf(child) === 'ol')) {
    splitList(list as HTMLElement)
  }
}

function splitList(list: HTMLElement): void {
  const items = [...list.children].filter((child) => tagOf(child) === 'li')
  const index = items.findIndex((item) => item.lastChild !== null && isEmptyParagraph(item.lastChild))
  if (index < 0) return
  const item = items[index]
  const empties: Node[] = []
  while (item.lastChild && (isEmptyParagraph(item.lastChild) || (item.lastChild.nodeType === 3 && !item.lastChild.textContent!.trim()))) {
    const node = item.lastChild
    node.remove()
    if (isEmptyParagraph(node)) empties.unshift(node)
  }
  list.after(...empties)
  const rest = items.slice(index + 1)
  if (rest.length === 0) return
  const next = list.ownerDocument.createElement(tagOf(list))
  if (tagOf(list) === 'ol') next.setAttribute('start', String(Number(list.getAttribute('start') ?? 1) + index + 1))
  next.append(...rest)
  ;((empties[empties.length - 1] as ChildNode | undefined) ?? list).after(next)
  splitList(next)
}

function onlyPicture(element: Element): HTMLImageElement | null {
  if ((element.textContent ?? '').trim() !== '') return null
  const images = element.querySelectorAll('img')
  return images.length === 1 ? images[0] : null
}

function figures(body: HTMLElement): void {
  const document = body.ownerDocument
  for (const caption of [...body.querySelectorAll('p.caption')]) {
    caption.removeAttribute('class')
    const before = caption.previousElementSibling
    const img = before && tagOf(before) === 'p' ? onlyPicture(before) : null
    if (!img) continue
    const figure = document.createElement('figure')
    const figcaption = document.createElement('figcaption')
    figcaption.append(...caption.childNodes)
    figure.append(img, figcaption)
    before!.replaceWith(figure)
    caption.remove()
  }
  for (const p of [...body.querySelectorAll('p')]) {
    if (p.closest('table')) continue
    const img = onlyPicture(p)
    if (!img) continue
    const figure = document.createElement('figure')
    figure.append(img)
    p.replaceWith(figure)
  }
}

const flattenedInCells = 'p, ul, ol, li, h1, h2, h3, h4, h5, h6, pre, blockquote'

/** A table inside a table's cell as its cells' content between blanks, the deepest first: Markdown cells hold one line. */
function flattenNestedTables(body: HTMLElement): void {
  for (const inner of [...body.querySelectorAll('td table, th table')].reverse()) {
    const cells = [...inner.querySelectorAll('td, th')].filter((cell) => cell.closest('table') === inner)
    inner.replaceWith(' ', ...cells.flatMap((cell) => [...cell.childNodes, ' ']))
  }
}

function tables(body: HTMLElement): void {
  const document = body.ownerDocument
  flattenNestedTables(body)
  for (const table of [...body.querySelectorAll('table')]) {
    const rows = [...table.querySelectorAll('tr')].filter((row) => row.closest('table') === table)
    if (rows.length === 0) {
      table.remove()
      continue
    }
    for (const column of [...table.querySelectorAll('col, colgroup')]) column.remove()
    for (const row of rows) {
      for (const node of [...row.childNodes]) if (!isElement(node)) node.remove()
      for (const cell of [...row.children]) {
        for (const br of [...cell.querySelectorAll('br')]) br.replaceWith(' ')
        let block: Element | null
        while ((block = cell.querySelector(flattenedInCells))) block.replaceWith(' ', ...block.childNodes, ' ')
        for (const text of textNodes(cell)) text.textContent = text.textContent!.replace(/\|/g, cellBar)
      }
    }
    const width = Math.max(...rows.map((row) => row.children.length))
    for (const row of rows) {
      while (row.children.length < width) row.appendChild(document.createElement(row === rows[0] ? 'th' : 'td'))
    }
    for (const cell of [...rows[0].children]) {
      if (tagOf(cell) === 'th') continue
      const th = document.createElement('th')
      for (const attribute of [...cell.attributes]) th.setAttribute(attribute.name, attribute.value)
      th.append(...cell.childNodes)
      cell.replaceWith(th)
    }
    // The first row becomes the header row; table sections would hide it from the converter.
    const owner = rows[0].parentElement!
    if (tagOf(owner) !== 'table' && owner.firstElementChild !== rows[0]) owner.prepend(rows[0])
    for (const section of [...table.children].filter((child) => ['thead', 'tbody', 'tfoot'].includes(tagOf(child)))) {
      section.replaceWith(...section.childNodes)
    }
    for (const node of [...table.childNodes]) if (!isElement(node)) node.remove()
    if (table.firstElementChild !== rows[0]) table.prepend(rows[0])
  }
}

function textNodes(root: Node): Text[] {
  const found: Text[] = []
  const walker = root.ownerDocument!.createTreeWalker(root, 4 /* text */)
  for (let node = walker.nextNode(); node; node = walker.nextNode()) found.push(node as Text)
  return found
}

function codeAndHeadings(body: HTMLElement): void {
  const document = body.ownerDocument
  for (const pre of [...body.querySelectorAll('pre')]) {
    for (const br of [...pre.querySelectorAll('br')]) br.replaceWith('\n')
    const first = pre.firstElementChild
    const isCode = first !== null && tagOf(first) === 'code' && pre.childNodes.length === 1
    if (!isCode) {
      const code = document.createElement('code')
      code.textContent = pre.textContent
      pre.replaceChildren(code)
    }
  }
  for (const bold of [...body.querySelectorAll('h1 strong, h1 b, h2 strong, h2 b, h3 strong, h3 b, h4 strong, h4 b, h5 strong, h5 b, h6 strong, h6 b, th strong, th b')]) {
    bold.replaceWith(...bold.childNodes)
  }
  for (const br of [...body.querySelectorAll('h1 br, h2 br, h3 br, h4 br, h5 br, h6 br')]) br.replaceWith(' ')
  for (const code of [...body.querySelectorAll('code')]) {
    if (code.closest('pre')) continue
    for (const text of textNodes(code)) text.textContent = text.textContent!.replace(/\r?\n/g, ' ')
  }
}

type Rgb = [number, number, number]

const namedColours: Record<string, Rgb> = { black: [0, 0, 0], white: [255, 255, 255] }

function hexText([r, g, b]: Rgb): string {
  return `#${[r, g, b].map((n) => Math.round(n).toString(16).padStart(2, '0')).join('')}`
}

function rgbOf(hex: string): Rgb {
  return [1, 3, 5].map((at) => parseInt(hex.slice(at, at + 2), 16)) as Rgb
}

/** A written colour as a palette word or "#rrggbb"; null for none (transparent or unreadable). */
export function normalColour(value: string | null | undefined): string | null {
  const text = value?.trim().toLowerCase() ?? ''
  if (text === '') return null
  if (text in documentColors && text !== 'primary' && text !== 'secondary') return text
  if (text in namedColours) return hexText(namedColours[text])
  const short = /^#([0-9a-f])([0-9a-f])([0-9a-f])$/.exec(text)
  if (short) return `#${short[1]}${short[1]}${short[2]}${short[2]}${short[3]}${short[3]}`
  if (/^#[0-9a-f]{6}$/.test(text)) return text
  const rgb = /^rgba?\(\s*([\d.]+)[\s,]+([\d.]+)[\s,]+([\d.]+)(?:[\s,/]+([\d.]+%?))?\s*\)$/.exec(text)
  if (rgb) {
    if (rgb[4] !== undefined && parseFloat(rgb[4]) === 0) return null
    return hexText([rgb[1], rgb[2], rgb[3]].map((n) => Math.min(255, Number(n))) as Rgb)
  }
  return null
}

function blend(hex: string, share: number): string {
  return hexText(rgbOf(hex).map((channel) => channel * share + 255 * (1 - share)) as Rgb)
}

function paletteWord(hex: string, isBackground: boolean): string {
  for (const [name, colour] of Object.entries(documentColors)) {
    if (name === 'primary' || name === 'secondary') continue
    if (isBackground ? hex === colour.highlightLight || hex === blend(colour.highlightLight, 0.35) : hex === colour.light) return name
  }
  return hex
}

function textColour(value: string | null): string | null {
  const colour = normalColour(value)
  if (colour === null || !colour.startsWith('#')) return colour
  if (Math.max(...rgbOf(colour)) < 48) return null
  return paletteWord(colour, false)
}

function backgroundColour(value: string | null): string | null {
  const colour = normalColour(value)
  if (colour === null || !colour.startsWith('#')) return colour
  if (Math.min(...rgbOf(colour)) > 247) return null
  return paletteWord(colour, true)
}

function styleValue(element: HTMLElement, property: string): string | null {
  const value = element.style?.getPropertyValue(property)
  return value ? value : null
}

interface Colours {
  color: string | null
  background: string | null
}

function ownColours(element: HTMLElement): Colours {
  const tag = tagOf(element)
  const color = textColour(element.getAttribute('data-color') ?? styleValue(element, 'color') ?? element.getAttribute('color'))
  const background = backgroundColour(element.getAttribute('data-background') ?? styleValue(element, 'background-color')
    ?? (tag === 'mark' ? 'yellow' : null))
  return { color, background }
}

function colours(body: HTMLElement): void {
  const walk = (element: HTMLElement, outer: Colours) => {
    let inherited = outer
    if (['span', 'font', 'mark'].includes(tagOf(element)) && !element.closest('code, pre')) {
      const own = ownColours(element)
      let color = own.color
      const background = own.background ?? outer.background
      const highlight = background && documentColors[background]
      if (color && highlight && highlight.highlightText && color === paletteWord(highlight.highlightText.light, false)) color = null
      const settings: Record<string, unknown> = {}
      if (color && color !== outer.color) settings.color = color
      if (own.background && own.background !== outer.background) settings.background = { color: own.background }
      if (Object.keys(settings).length) element.setAttribute(spanAttribute, JSON.stringify(settings))
      inherited = { color: color ?? outer.color, background }
    }
    for (const child of [...element.children]) walk(child as HTMLElement, inherited)
  }
  walk(body, { color: null, background: null })
  for (const span of [...body.querySelectorAll(`[${spanAttribute}]`)]) {
    const parent = span.parentElement
    if (!parent || !['strong', 'b', 'em', 'i', 's', 'del', 'strike', 'a'].includes(tagOf(parent))) continue
    if (parent.childNodes.length !== 1) continue
    // The mark goes inside the span, so that the span's brackets hold the marked text.
    const marked = parent.cloneNode(false) as HTMLElement
    marked.append(...span.childNodes)
    span.append(marked)
    parent.replaceWith(span)
  }
  for (const span of [...body.querySelectorAll(`[${spanAttribute}]`)]) {
    while (span.isConnected) {
      let next = span.nextSibling
      const between: Node[] = []
      while (next && next.nodeType === 3 && !next.textContent!.trim()) {
        between.push(next)
        next = next.nextSibling
      }
      if (!isElement(next) || next.getAttribute(spanAttribute) !== span.getAttribute(spanAttribute)) break
      span.append(...between, ...next.childNodes)
      next.remove()
    }
  }
}

/** Prepares a body in place for `htmlToMarkdown`'s converter. */
export function prepareBody(body: HTMLElement): void {
  splitLists(body)
  for (const p of [...body.children]) if (isEmptyParagraph(p)) p.textContent = emptyMark
  figures(body)
  tables(body)
  codeAndHeadings(body)
  colours(body)
}
