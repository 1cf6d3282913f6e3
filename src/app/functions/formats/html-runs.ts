/** Runs of imported text as the HTML the Markdown converter reads: the marks nested in one order. */

/** What a run of text carries. */
export interface RunMarks {
  isMono?: boolean
  isStrike?: boolean
  isUnderline?: boolean
  isItalic?: boolean
  isBold?: boolean
  link?: string | null
  color?: string | null
  background?: string | null
}

/**
 * A run of text wrapped, from the inside out, in `code`, `s`, `u`, `em`, `strong`, `a` and a
 * `span` with its colours; blank text stays plain. Underline and bold are left out of headings,
 * underline also out of links.
 */
export function runElement(document: Document, text: string, marks: RunMarks, isHeading: boolean): Node {
  let node: Node = document.createTextNode(text)
  if (!text.trim()) return node
  const wrap = (tag: string) => {
    const element = document.createElement(tag)
    element.appendChild(node)
    node = element
    return element
  }
  if (marks.isMono) wrap('code')
  if (marks.isStrike) wrap('s')
  if (marks.isUnderline && !isHeading && !marks.link) wrap('u')
  if (marks.isItalic) wrap('em')
  if (marks.isBold && !isHeading) wrap('strong')
  if (marks.link) wrap('a').setAttribute('href', marks.link)
  if (marks.color || marks.background) {
    const span = wrap('span')
    if (marks.color) span.setAttribute('data-color', marks.color)
    if (marks.background) span.setAttribute('data-background', marks.background)
  }
  return node
}

/** A picture's `img` with its attributes, inside a link when it has one. */
export function pictureElement(document: Document, attributes: Record<string, string>, link: string | null): Node {
  const img = document.createElement('img')
  for (const [name, value] of Object.entries(attributes)) img.setAttribute(name, value)
  if (!link) return img
  const a = document.createElement('a')
  a.setAttribute('href', link)
  a.appendChild(img)
  return a
}
