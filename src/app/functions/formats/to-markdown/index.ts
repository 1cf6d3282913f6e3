/**
 * Turns an imported HTML body into the editor's Markdown: the body is prepared, converted with
 * the dialect's own rules for strikethrough, underline, lists, tasks, pictures, figures and
 * coloured spans, and finished into blocks the editor reads back as they were.
 */
import TurndownService from 'turndown'
import { tables } from 'turndown-plugin-gfm'
import { writeSpanSettings } from '@/app/functions/markdown/dialect-span'
import { writeBlockSettingsComment } from '@/app/functions/markdown/settings'
import type { SettingsRecord } from '@/config/document/schema'
import { cellBar, emptyMark, prepareBody, spanAttribute } from './prepare'

function tagOf(node: Node | null): string {
  return node?.nodeType === 1 ? (node as Element).tagName.toLowerCase() : ''
}

function isInside(node: Node, selector: string): boolean {
  return node.parentElement?.closest(selector) != null
}

/** Escapes text so that no Markdown or dialect mark comes out of it. */
export function escapeMarkdown(text: string): string {
  return text
    .replace(/\\(?=[!-/:-@[-`{-~])/g, '\\\\')
    .replace(/[*`]/g, '\\$&')
    .replace(/~~/g, '\\~\\~')
    .replace(/(?<![\p{L}\p{N}])_|_(?![\p{L}\p{N}])/gu, '\\_')
    .replace(/\[([^\]\n]*)\](?=[([:{])/g, '\\[$1\\]')
    .replace(/<(?=[A-Za-z/!?])/g, '\\<')
    .replace(/^([ \t]*)([-+])(?= )/gm, '$1\\$2')
    .replace(/^([ \t]*)(#{1,6})(?=[ \t]|$)/gm, '$1\\$2')
    .replace(/^([ \t]*)>/gm, '$1\\>')
    .replace(/^([ \t]*\d+)([.)])(?= )/gm, '$1\\$2')
    .replace(/^([ \t]*)([=-])(?=\2*[ \t]*$)/gm, '$1\\$2')
}

function collapse(text: string): string {
  return text.replace(/\s+/g, ' ').trim()
}

/** A Markdown picture of an `img`, with its title when given. */
function pictureMarkdown(img: HTMLElement, title: string | null): string {
  const alt = collapse(img.getAttribute('alt') ?? '').replace(/[\\[\]]/g, '\\$&')
  let src = img.getAttribute('src') ?? ''
  if (/[\s()<>]/.test(src)) src = `<${src.replace(/</g, '%3C').replace(/>/g, '%3E')}>`
  const titled = title ? ` "${collapse(title).replace(/["\\]/g, '\\$&')}"` : ''
  return `![${alt}](${src}${titled})`
}

function figureComment(img: HTMLElement): string {
  const settings: Record<string, unknown> = {}
  const wrap = img.getAttribute('data-wrap')
  if (wrap === 'left' || wrap === 'right') {
    settings.align = wrap
    settings.wrap = 'text'
  }
  const width = img.getAttribute('data-width')
  if (width !== null && /^\d+$/.test(width)) settings.width = Number(width)
  const line = writeBlockSettingsComment(settings as SettingsRecord, 'image')
  return line ? `${line}\n` : ''
}

let service: TurndownService | null = null

function converter(): TurndownService {
  if (service) return service
  const turndown = new TurndownService({
    headingStyle: 'atx',
    hr: '---',
    bulletListMarker: '-',
    codeBlockStyle: 'fenced',
    fence: '```',
    emDelimiter: '*',
    strongDelimiter: '**',
    linkStyle: 'inlined',
    br: '',
  })
  turndown.use(tables)
  turndown.escape = escapeMarkdown
  turndown.addRule('strikethrough', {
    filter: (node) => ['del', 's', 'strike'].includes(tagOf(node)),
    replacement: (content) => (content.trim() ? `~~${content}~~` : content),
  })
  turndown.addRule('underline', {
    filter: (node) => tagOf(node) === 'u' && !isInside(node, 'a, h1, h2, h3, h4, h5, h6') && !node.querySelector('a'),
    replacement: (content) => (content.trim() ? `<u>${content}</u>` : content),
  })
  turndown.addRule('listItem', {
    filter: 'li',
    replacement: (content, node) => {
      const parent = node.parentElement
      let marker = '- '
      if (tagOf(parent) === 'ol') {
        const start = Number(parent!.getAttribute('start') ?? 1)
        const index = [...parent!.children].indexOf(node as Element)
        marker = `${(Number.isFinite(start) ? start : 1) + index}. `
      }
      const body = content.replace(/^\n+/, '').replace(/\s+$/, '\n').replace(/\n(?!$)/g, `\n${' '.repeat(marker.length)}`)
      return marker + body + (node.nextSibling && !body.endsWith('\n') ? '\n' : '')
    },
  })
  turndown.addRule('checkbox', {
    filter: (node) => tagOf(node) === 'input' && (node as HTMLInputElement).type === 'checkbox',
    replacement: (_, node) => ((node as HTMLInputElement).checked || (node as Element).hasAttribute('checked') ? '[x] ' : '[ ] '),
  })
  turndown.addRule('figure', {
    filter: (node) => tagOf(node) === 'figure' && node.querySelector('img') !== null,
    replacement: (_, node) => {
      const img = (node as Element).querySelector('img')!
      const caption = (node as Element).querySelector('figcaption')?.textContent ?? img.getAttribute('title')
      const comment = tagOf(node.parentNode) === 'body' ? figureComment(img) : ''
      return `\n\n${comment}${pictureMarkdown(img, caption)}\n\n`
    },
  })
  turndown.addRule('picture', {
    filter: 'img',
    replacement: (_, node) => pictureMarkdown(node as HTMLElement, (node as Element).getAttribute('title')),
  })
  turndown.addRule('span', {
    filter: (node) => (node as Element).hasAttribute?.(spanAttribute) ?? false,
    replacement: (content, node) => {
      if (!content.trim()) return content
      const settings = JSON.parse((node as Element).getAttribute(spanAttribute)!) as SettingsRecord
      const written = writeSpanSettings(settings)
      return written ? `[${content}]${written}` : content
    },
  })
  turndown.addRule('linkWithoutAddress', {
    filter: (node) => tagOf(node) === 'a' && !(node as Element).getAttribute('href'),
    replacement: (content) => content,
  })
  service = turndown
  return turndown
}

const boxes = /^([ \t]*)((?:[-*+]|\d+[.)])[ \t]+)?([☐☑☒✓✔])[ \t]*/gm

/** Finishes converted Markdown: control characters, typed task boxes, blank lines and the empty paragraphs of the source. */
export function finishMarkdown(text: string): string {
  let result = text
    // A source may carry control characters (an RTF byte, a PDF glyph without a character); a Markdown file holds none.
    .replace(/[\u0000-\u0008\u000b\u000c\u000e-\u001f\u007f]/g, '')
    .replace(new RegExp(cellBar, 'g'), '\\|')
    .replace(boxes, (_, indent: string, marker: string | undefined, box: string) => `${indent}${marker ?? '- '}${box === '☐' ? '[ ]' : '[x]'} `)
    .replace(/^[ \t]+$/gm, '')
    .replace(/\n{3,}/g, '\n\n')
    .trim()
  result = result.replace(new RegExp(`(?:\\s*${emptyMark})+$`), '').trim()
  let start = ''
  while (result.startsWith(emptyMark)) {
    start += '\n\n'
    result = result.slice(1).replace(/^[ \t]*/, '')
  }
  result = start + result.replace(new RegExp(`${emptyMark}\\n\\n`, 'g'), '\n\n').replace(new RegExp(emptyMark, 'g'), '')
  return result.trim() === '' ? '' : `${result.replace(/\s+$/, '')}\n`
}

/** The Markdown of an imported body, ending with one new line, or the empty text. */
export function htmlToMarkdown(body: HTMLElement): string {
  prepareBody(body)
  return finishMarkdown(converter().turndown(body))
}
