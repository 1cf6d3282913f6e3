// @vitest-environment jsdom
/**
 * The blocks model against the reference HTML of the CommonMark examples in the sections that
 * the own dialect extensions leave alone: per block its kind, and per run its text and marks.
 * Where the model differs on purpose, the example is listed below with the reason.
 */
import { createRequire } from 'node:module'
import { describe, expect, it } from 'vitest'
import { toBlocks, type Block, type Run } from './index'

const require = createRequire(import.meta.url)
const { tests } = require('commonmark-spec') as { tests: { markdown: string; html: string; section: string; number: number }[] }

const sections = new Set([
  'ATX headings',
  'Setext headings',
  'Thematic breaks',
  'Indented code blocks',
  'Fenced code blocks',
  'Block quotes',
  'List items',
  'Lists',
  'Paragraphs',
  'Emphasis and strong emphasis',
  'Code spans',
  'Links',
  'Images',
  'Autolinks',
  'Hard line breaks',
])

/** Examples whose model differs from the reference HTML on purpose, by number. */
const rawHtml = 'inline HTML tags give nothing in the model; the reference keeps them as raw HTML'
const emptyAddress = 'a link with an empty address links nowhere, so its text stays unlinked'
const unknownReferences =
  'the parser forms bracketed text into links before the definitions are known; an unresolved one keeps its brackets as text, but what it enclosed does not pair across them'
const extendedAutolinks = "the dialect links bare addresses and e-mail addresses (GitHub's extended autolinks)"
const differOnPurpose: Record<number, string> = {
  344: rawHtml,
  475: rawHtml,
  476: rawHtml,
  477: rawHtml,
  485: emptyAddress,
  486: emptyAddress,
  503: 'character references other than the six common ones stay as written, in addresses too',
  512: unknownReferences,
  523: unknownReferences,
  528: unknownReferences,
  567: emptyAddress,
  569: unknownReferences,
  571: unknownReferences,
  602: extendedAutolinks,
  608: extendedAutolinks,
  611: extendedAutolinks,
  612: extendedAutolinks,
  642: rawHtml,
  643: rawHtml,
}

type Outline = (string | Outline)[]

/** The examples write tabs as "→". */
function tabs(markdown: string): string {
  return markdown.replace(/→/g, '\t')
}

function segmentKey(marks: string[], text: string): string {
  return `${marks.join('+')}:${text}`
}

/** Runs of text with marks, neighbours of equal marks joined, white space collapsed. */
function joinSegments(segments: [string[], string][]): string[] {
  const joined: [string, string][] = []
  for (const [marks, text] of segments) {
    const key = marks.join('+')
    const last = joined[joined.length - 1]
    if (last && last[0] === key) last[1] += text
    else joined.push([key, text])
  }
  return joined
    .map(([key, text]) => [key, key.includes('code') ? text : text.replace(/\s+/g, ' ')] as [string, string])
    .filter(([key, text]) => key.includes('img') || text !== '')
    .map(([key, text]) => segmentKey(key ? key.split('+') : [], text))
}

function decodeAddress(address: string): string {
  try {
    return decodeURI(address)
  } catch {
    return address
  }
}

function htmlInline(node: Node, marks: string[], out: [string[], string][]): void {
  for (const child of Array.from(node.childNodes)) {
    if (child.nodeType === 3) {
      out.push([marks, (child.textContent ?? '').replace(/\n/g, ' ')])
      continue
    }
    if (child.nodeType !== 1) continue
    const element = child as Element
    const tag = element.tagName.toLowerCase()
    if (tag === 'br') out.push([marks, '\n'])
    else if (tag === 'img') out.push([[...marks, `img=${decodeAddress(element.getAttribute('src') ?? '')}`].sort(), ''])
    else {
      const mark = { em: 'i', strong: 'b', code: 'code', del: 's', a: `link=${decodeAddress(element.getAttribute('href') ?? '')}` }[tag]
      htmlInline(element, mark && !marks.includes(mark) ? [...marks, mark].sort() : marks, out)
    }
  }
}

const blockTags = new Set(['p', 'h1', 'h2', 'h3', 'h4', 'h5', 'h6', 'blockquote', 'ul', 'ol', 'pre', 'hr', 'li'])

function htmlBlocks(parent: Element): Outline {
  const outline: Outline = []
  let loose: [string[], string][] = []
  const flush = (): void => {
    const segments = joinSegments(loose).map((segment) => segment.trim())
    if (segments.some((segment) => segment !== ':')) outline.push(['p', ...trimmed(segments)])
    loose = []
  }
  for (const child of Array.from(parent.childNodes)) {
    const tag = child.nodeType === 1 ? (child as Element).tagName.toLowerCase() : ''
    if (!blockTags.has(tag)) {
      if (child.nodeType === 3) loose.push([[], child.textContent ?? ''])
      else if (child.nodeType === 1) htmlInline({ childNodes: [child] } as unknown as Node, [], loose)
      continue
    }
    flush()
    const element = child as Element
    if (tag === 'p' || /^h\d$/.test(tag)) {
      const segments: [string[], string][] = []
      htmlInline(element, [], segments)
      outline.push([tag, ...trimmed(joinSegments(segments))])
    } else if (tag === 'pre') outline.push(['code', (element.textContent ?? '').replace(/\n$/, '')])
    else if (tag === 'hr') outline.push(['rule'])
    else if (tag === 'blockquote') outline.push(['quote', htmlBlocks(element)])
    else if (tag === 'ul' || tag === 'ol') {
      outline.push([tag === 'ol' ? 'ordered' : 'bullets', Array.from(element.children).map((item) => htmlBlocks(item))])
    }
  }
  flush()
  return outline
}

/** Blank-only segments at the ends of a block carry nothing. */
function trimmed(segments: string[]): string[] {
  const list = segments.map((segment) => segment.replace(/^([^:]*:) /, '$1').replace(/ $/, ''))
  return list.filter((segment, index) => segment.includes('img') || !segment.endsWith(':') || (index > 0 && index < list.length - 1))
}

function runSegments(runs: Run[]): string[] {
  const marksOf = (run: Run): string[] => {
    if ('isBreak' in run) return []
    const marks = [run.isBold && 'b', run.isItalic && 'i', run.isCode && 'code', run.isStrike && 's', run.link !== null && `link=${decodeAddress(run.link)}`]
    return marks.filter((mark): mark is string => !!mark).sort()
  }
  // A break is a blank in the reference HTML, inside the marks that both its neighbours have;
  // never inside a link, since two links on neighbouring lines are more common than one link
  // across lines in these examples.
  const segments: [string[], string][] = runs.map((run, index) => {
    if ('isBreak' in run) {
      const before = index > 0 ? marksOf(runs[index - 1]) : []
      const after = index + 1 < runs.length ? marksOf(runs[index + 1]) : []
      return [before.filter((mark) => after.includes(mark) && mark !== 'code' && !mark.startsWith('link')), ' ']
    }
    if (run.image) return [[...marksOf(run).filter((mark) => mark.startsWith('link')), `img=${decodeAddress(run.image.path)}`].sort(), '']
    return [marksOf(run), run.text]
  })
  return trimmed(joinSegments(segments))
}

function modelBlocks(blocks: Block[]): Outline {
  const outline: Outline = []
  for (const block of blocks) {
    switch (block.type) {
      case 'heading':
        outline.push([`h${block.level}`, ...runSegments(block.runs)])
        break
      case 'paragraph':
        outline.push(['p', ...runSegments(block.runs)])
        break
      case 'code':
        outline.push(['code', block.text])
        break
      case 'rule':
        outline.push(['rule'])
        break
      case 'quote':
        outline.push(['quote', modelBlocks(block.blocks)])
        break
      case 'list': {
        // Lists split by kind are one list in HTML: join a split list back to compare it.
        const items = block.items.map((item) => modelBlocks(item.blocks))
        const last = outline[outline.length - 1]
        const kind = block.isOrdered ? 'ordered' : 'bullets'
        const previous = last as unknown as { split?: string | null }
        if (block.kind !== null && Array.isArray(last) && last[0] === kind && previous.split && previous.split !== block.kind) (last[1] as Outline).push(...items)
        else outline.push(Object.assign([kind, items], { split: block.kind }))
        break
      }
      default:
        break
    }
  }
  return outline
}

function plain(outline: Outline): unknown {
  return JSON.parse(JSON.stringify(outline))
}

describe('the blocks model against the CommonMark examples', () => {
  const examples = tests.filter((example) => sections.has(example.section))

  it('agrees in block kinds and run marks, but for the examples listed with their reasons', () => {
    expect(examples).not.toHaveLength(0)
    const differing: number[] = []
    for (const example of examples) {
      const container = document.createElement('div')
      container.innerHTML = example.html
      const expected = plain(htmlBlocks(container))
      const actual = plain(modelBlocks(toBlocks(tabs(example.markdown)).blocks))
      if (JSON.stringify(expected) !== JSON.stringify(actual)) differing.push(example.number)
    }
    expect(differing).toEqual(Object.keys(differOnPurpose).map(Number))
  })
})

/** For looking at one example while working on the model: `EXAMPLE=123 npx vitest run …`. */
if (process.env.EXAMPLE) {
  it(`example ${process.env.EXAMPLE}`, () => {
    for (const number of process.env.EXAMPLE!.split(',').map(Number)) {
      const example = tests.find((candidate) => candidate.number === number)!
      const container = document.createElement('div')
      container.innerHTML = example.html
      console.log(number, JSON.stringify(example.markdown), '\n', JSON.stringify(plain(htmlBlocks(container))), '\n', JSON.stringify(plain(modelBlocks(toBlocks(tabs(example.markdown)).blocks))))
    }
  })
}
