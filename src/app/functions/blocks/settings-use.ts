/**
 * The settings texts the blocks model reads: span settings, block settings comments and the
 * page settings of the document settings comment, all through the settings-comment module so
 * that the model reads them exactly as the editor does.
 */
import type { SyntaxNode } from '@lezer/common'
import { parseSpanSettings } from '../markdown/dialect'
import { parseBlockSettingsComment, readDocumentSettings } from '../markdown/settings'
import type { Settings } from './types'

type SpanColours = { color?: string; background?: { color?: string } }

const spanCache = new Map<string, SpanColours | null>()

/**
 * The colours of a span's settings text (between its braces), or null when it is no span. A
 * document repeats a few span settings many times, so each text is parsed once; the records
 * are shared and never changed.
 */
export function spanSettingsOf(text: string): SpanColours | null {
  let settings = spanCache.get(text)
  if (settings === undefined) {
    if (spanCache.size >= 2000) spanCache.clear()
    settings = parseSpanSettings(text) as SpanColours | null
    spanCache.set(text, settings)
  }
  return settings
}

/** The settings of a block settings comment line for a block of `key`, or null. */
export function blockSettingsOf(line: string, key: string): Settings | null {
  return parseBlockSettingsComment(line, key) as Settings | null
}

/**
 * The block key of a node as the model reads block settings comments, or null for blocks
 * without one. Unlike in the editor, a heading of bare "#" marks is a heading here: the model
 * makes it a heading block, so it takes a heading's settings.
 */
export function blockKeyOf(node: SyntaxNode, text: string): string | null {
  const name = node.name
  if (name === 'Paragraph') {
    const only = node.firstChild
    const isPicture =
      only !== null && only.name === 'Image' && only.nextSibling === null && text.slice(node.from, only.from).trim() === '' && text.slice(only.to, node.to).trim() === ''
    return isPicture ? 'image' : 'text'
  }
  const heading = /^(?:ATX|Setext)Heading([1-6])$/.exec(name)
  if (heading) return `heading.${heading[1]}`
  if (name === 'FencedCode' || name === 'CodeBlock') return 'code.block'
  if (name === 'Blockquote') return 'quote'
  if (name === 'Table') return 'table'
  if (name === 'OrderedList') return 'list.number'
  if (name === 'BulletList') return node.firstChild?.getChild('Task') ? 'list.task' : 'list.bullet'
  return null
}

/** The page settings of the document settings comment within the first 64,000 characters and 302 lines. */
export function pageSettingsOf(text: string): Settings {
  const page = readDocumentSettings(text, { maxChars: 64000, maxLines: 302 })?.settings.page
  return page && typeof page === 'object' ? (page as Settings) : {}
}
