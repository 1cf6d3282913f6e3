/**
 * The RTF reader's second stage: paragraphs and tables of runs become an HTML body, with headings
 * from style names, outline levels or text sizes, code, quotes, captions, lists and colours.
 */
import { fontBaseName, guessHeadingLevels, mostUsed, typedListMarker } from '../guessing'
import type { RtfColor, RtfDocument, RtfParagraph, RtfRun } from './read'
import { pictureElement, runElement } from '../html-runs'

type TextRun = Extract<RtfRun, { kind: 'text' }>

const headingName = /^(?:heading|überschrift|titre|kop|titolo|título|encabezado|rubrik|заголовок|nagłówek|otsikko|overskrift|nadpis)\s*(\d)$/i
const codeNames = new Set(['source code', 'preformatted text', 'html preformatted', 'plain text', 'code'])
const quoteName = /quot|zitat|citation|cita/i
const orderedText = /^\s*\(?(\d+)[.)]?\s*$/

type Role = 'heading' | 'code' | 'quote' | 'caption' | 'figure' | 'text'

interface Shape {
  paragraph: RtfParagraph
  role: Role
  level: number
}

function textRuns(paragraph: RtfParagraph): TextRun[] {
  return paragraph.runs.filter((run): run is TextRun => run.kind === 'text')
}

function visibleText(paragraph: RtfParagraph): string {
  return textRuns(paragraph).map((run) => run.text).join('')
}

/** A code paragraph's text, its line breaks kept as the lines they end. */
function codeText(paragraph: RtfParagraph): string {
  return paragraph.runs.map((run) => (run.kind === 'text' ? run.text : run.kind === 'break' ? '\n' : '')).join('')
}

function hasPicture(paragraph: RtfParagraph): boolean {
  return paragraph.runs.some((run) => run.kind === 'picture')
}

function styleLevel(name: string | undefined, outline: number | null): number | null {
  const match = name ? headingName.exec(name.trim()) : null
  if (match) {
    const level = Number(match[1])
    if (level >= 1 && level <= 6) return level
  }
  const lower = name?.trim().toLowerCase()
  if (lower === 'title') return 1
  if (lower === 'subtitle') return 2
  if (outline !== null && outline >= 0 && outline < 9) return Math.min(6, outline + 1)
  return null
}

function hexOf(color: RtfColor | undefined): string | null {
  if (!color) return null
  const hex = (n: number) => n.toString(16).padStart(2, '0')
  return `#${hex(color.red)}${hex(color.green)}${hex(color.blue)}`
}

function isListItem(paragraph: RtfParagraph): boolean {
  return paragraph.listText.trim() !== '' || paragraph.list > 0
}

/**
 * Takes a list marker typed at the start of a paragraph that has no list of its own (as some
 * writers do with "•" and a tab) as the paragraph's list text.
 */
function takeTypedMarker(paragraph: RtfParagraph): void {
  if (isListItem(paragraph)) return
  const marker = typedListMarker(visibleText(paragraph))
  if (!marker) return
  let left = marker.length
  for (const run of paragraph.runs) {
    if (left === 0) break
    if (run.kind !== 'text') return
    const taken = Math.min(left, run.text.length)
    run.text = run.text.slice(taken)
    left -= taken
  }
  paragraph.runs = paragraph.runs.filter((run) => run.kind !== 'text' || run.text !== '')
  paragraph.listText = marker.isOrdered ? `${marker.number}.` : '\u2022'
}

/** Turns what the first stage read into an HTML body element. */
export function rtfBody(read: RtfDocument, document: Document): HTMLElement {
  const { items, styles, colors, lost } = read
  const paragraphs = items.filter((item): item is RtfParagraph => item.kind === 'paragraph')
  paragraphs.forEach(takeTypedMarker)
  const allParagraphs = items.flatMap((item) => item.kind === 'paragraph' ? [item] : item.rows.flat(2))
  const visibleRuns = allParagraphs.flatMap(textRuns)
  const bodySize = mostUsed(visibleRuns.filter((run) => !run.isMono && run.text.trim()), (run) => run.size, (run) => run.text.length) ?? 24
  const bodyFont = mostUsed(visibleRuns.filter((run) => !run.isMono && run.text.trim()), (run) => fontBaseName(run.font), (run) => run.text.length) ?? ''

  const styleName = (paragraph: RtfParagraph) => styles.get(paragraph.style)?.trim().toLowerCase() ?? ''
  const levels = new Map<RtfParagraph, number>()
  for (const paragraph of paragraphs) {
    const level = styleLevel(styles.get(paragraph.style), paragraph.outline)
    if (level !== null) levels.set(paragraph, level)
  }
  if (levels.size === 0) {
    const candidates = paragraphs.map((paragraph) => {
      const runs = textRuns(paragraph).filter((run) => run.text.trim())
      const sizes = new Set(runs.map((run) => run.size))
      return {
        text: visibleText(paragraph),
        size: sizes.size === 1 ? [...sizes][0] : null,
        isBold: runs.length > 0 && runs.every((run) => run.isBold),
        isCandidate: !isListItem(paragraph) && !paragraph.runs.some((run) => run.kind === 'break'
          || (run.kind === 'text' && (run.isMono || run.link !== null))),
      }
    })
    guessHeadingLevels(candidates, bodySize).forEach((level, index) => {
      if (level !== null) levels.set(paragraphs[index], level)
    })
  }

  function roleOf(paragraph: RtfParagraph): Role {
    if (levels.has(paragraph)) return 'heading'
    const name = styleName(paragraph)
    const runs = textRuns(paragraph).filter((run) => run.text.trim())
    if (codeNames.has(name) || (runs.length > 0 && runs.every((run) => run.isMono))) return 'code'
    if (quoteName.test(name)) return 'quote'
    if (name === 'caption' || name === 'image caption') return 'caption'
    if (name === 'figure') return 'figure'
    return 'text'
  }

  function noteLost(shape: Shape, isInTable: boolean): void {
    const { paragraph, role } = shape
    if (!isInTable && paragraph.align && role !== 'figure' && role !== 'caption') lost.add('alignment')
    if (role === 'heading' || role === 'quote' || role === 'caption') return
    for (const run of textRuns(paragraph)) {
      if (run.link !== null || run.isMono || !run.text.trim()) continue
      if (role !== 'code' && run.size !== bodySize) lost.add('fontSizes')
      if (fontBaseName(run.font) !== bodyFont) lost.add('fonts')
    }
  }

  function inline(parent: Node, shape: Shape, isListStart: boolean): void {
    const { paragraph, role } = shape
    const isHeading = role === 'heading'
    const styleColor = isHeading || role === 'quote' || role === 'caption'
      ? mostUsed(textRuns(paragraph), (run) => run.color, (run) => run.text.length)
      : null
    let isFirst = isListStart
    for (const run of paragraph.runs) {
      if (run.kind === 'break') {
        parent.appendChild(document.createElement('br'))
        continue
      }
      if (run.kind === 'picture') {
        const attributes: Record<string, string> = { src: run.path, alt: run.alt }
        if (run.width !== null) attributes['data-width'] = String(run.width)
        parent.appendChild(pictureElement(document, attributes, run.link))
        isFirst = false
        continue
      }
      let text = run.text
      if (isFirst) {
        text = text.replace(/^\s+/, '')
        if (text === '') continue
        isFirst = false
      }
      const color = run.link !== null || run.color === styleColor ? null : hexOf(colors[run.color])
      const background = run.background > 0 ? hexOf(colors[run.background]) : null
      parent.appendChild(runElement(document, text, { ...run, color, background }, isHeading))
    }
  }

  const body = document.body
  let lists: { level: number; element: HTMLElement; isOrdered: boolean }[] = []
  let pre: HTMLElement | null = null
  let quote: HTMLElement | null = null

  const closeBlocks = (keep: 'pre' | 'quote' | 'list' | null) => {
    if (keep !== 'pre') pre = null
    if (keep !== 'quote') quote = null
    if (keep !== 'list') lists = []
  }

  function listItem(shape: Shape): void {
    const { paragraph } = shape
    const number = orderedText.exec(paragraph.listText)
    const isOrdered = number !== null
    const level = paragraph.level
    while (lists.length && lists[lists.length - 1].level > level) lists.pop()
    const top = lists[lists.length - 1]
    if (top && top.level === level && top.isOrdered !== isOrdered) lists.pop()
    let list = lists[lists.length - 1]
    if (!list || list.level < level) {
      const element = document.createElement(isOrdered ? 'ol' : 'ul')
      if (isOrdered && Number(number![1]) !== 1) element.setAttribute('start', String(Number(number![1])))
      const host = list ? (list.element.lastElementChild ?? list.element) : body
      host.appendChild(element)
      list = { level, element, isOrdered }
      lists.push(list)
    }
    const li = document.createElement('li')
    inline(li, shape, true)
    list.element.appendChild(li)
  }

  for (const item of items) {
    if (item.kind === 'table') {
      closeBlocks(null)
      const table = document.createElement('table')
      for (const row of item.rows) {
        const tr = document.createElement('tr')
        for (const cell of row) {
          const td = document.createElement('td')
          cell.forEach((paragraph, index) => {
            const shape: Shape = { paragraph, role: 'text', level: 0 }
            noteLost(shape, true)
            if (index > 0) td.appendChild(document.createElement('br'))
            inline(td, shape, false)
          })
          tr.appendChild(td)
        }
        table.appendChild(tr)
      }
      body.appendChild(table)
      continue
    }
    const paragraph = item
    const role = roleOf(paragraph)
    const shape: Shape = { paragraph, role, level: levels.get(paragraph) ?? 0 }
    noteLost(shape, false)
    const isEmpty = visibleText(paragraph).trim() === '' && paragraph.listText.trim() === '' && !hasPicture(paragraph)
    // Word processors number headings through an outline list whose number may be empty;
    // such a heading stays a heading.
    const isItem = isListItem(paragraph) && !(role === 'heading' && paragraph.listText.trim() === '')
    if (isEmpty && !isItem) {
      closeBlocks(null)
      body.appendChild(document.createElement(paragraph.hasBorder ? 'hr' : 'p'))
      continue
    }
    if (isItem) {
      closeBlocks('list')
      listItem(shape)
      continue
    }
    if (role === 'heading') {
      closeBlocks(null)
      const heading = document.createElement(`h${shape.level}`)
      inline(heading, shape, false)
      body.appendChild(heading)
      continue
    }
    if (role === 'code') {
      closeBlocks('pre')
      const line = codeText(paragraph)
      if (pre) {
        pre.firstChild!.appendChild(document.createTextNode(`\n${line}`))
      } else {
        pre = document.createElement('pre')
        const code = document.createElement('code')
        code.appendChild(document.createTextNode(line))
        pre.appendChild(code)
        body.appendChild(pre)
      }
      continue
    }
    const p = document.createElement('p')
    if (role === 'caption') p.className = 'caption'
    inline(p, shape, false)
    if (role === 'quote') {
      closeBlocks('quote')
      if (!quote) {
        quote = document.createElement('blockquote')
        body.appendChild(quote)
      }
      quote.appendChild(p)
      continue
    }
    closeBlocks(null)
    body.appendChild(p)
  }
  return body
}
