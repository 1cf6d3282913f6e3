/**
 * Coloured spans: "[text]" immediately followed by a settings group in braces, such as
 * "[red]{color:red}". The parser takes every "]" before the link parser does and leaves it to
 * the link parser whenever the braces do not hold acceptable span settings.
 */
import { tags } from '@lezer/highlight'
import { InlineContext, type MarkdownConfig } from '@lezer/markdown'
import type { SettingsRecord, StyleGroup } from '../../../config/document/schema'
import { listBlockSettings, nestSettings, readSettings, readValueText, setBlockSettingValue } from './settings-text'

/** The settings part of spans: a colour and a background colour, inline, no parts or levels. */
export const spanPart: StyleGroup = {
  path: 'span',
  takes: ['color', 'background'],
  over: {},
  isInline: true,
  parts: {},
  levels: [],
}

/**
 * The settings record of the text between a span's braces, or null when it is not well
 * formed, holds no pair, or any pair is refused.
 */
export function parseSpanSettings(text: string): SettingsRecord | null {
  const pairs = readSettings(text)
  if (!pairs || pairs.length === 0) return null
  const settings: SettingsRecord = {}
  for (const [key, written] of pairs) {
    if (written === null) return null
    if (!setBlockSettingValue(settings, spanPart, key, readValueText(written), false)) return null
  }
  return settings
}

/** The braces text of a span, such as "{color:red background:{ color:yellow }}"; empty when nothing is set. */
export function writeSpanSettings(settings: SettingsRecord): string {
  const listed = listBlockSettings(settings, spanPart, false)
  return listed.length ? `{${nestSettings(listed).join(' ')}}` : ''
}

/**
 * How far a span's settings group may reach. The longest settings a span takes, a colour and a
 * background in quotes, fit many times over; without a bound, a line of many "]{" that never
 * close would be scanned to its end once for each of them.
 */
const settingsGroupReach = 1000

/**
 * The end of a settings group that opens at `open` (a "{"), or -1 when it does not close on
 * the same line within `settingsGroupReach` characters: braces are counted and double-quoted
 * strings skipped with their escapes.
 */
function settingsGroupEnd(cx: InlineContext, open: number): number {
  let depth = 0
  const end = Math.min(cx.end, open + settingsGroupReach)
  for (let at = open; at < end; at++) {
    const char = cx.char(at)
    if (char === 10 || char === 13) return -1
    if (char === 123 /* { */) depth++
    else if (char === 125 /* } */) {
      if (--depth === 0) return at + 1
    } else if (char === 34 /* " */) {
      for (at++; ; at++) {
        if (at >= end) return -1
        const inner = cx.char(at)
        if (inner === 10 || inner === 13) return -1
        if (inner === 92 /* \ */) at++
        else if (inner === 34) break
      }
    }
  }
  return -1
}

/**
 * The index of the nearest open bracket ("[" or "![") among the inline parts, with whether it
 * is an image opener. The library offers no public walk over its parts that includes openers
 * already disabled by an inner link (which a span around a link must still find), so the
 * parts list is read directly; without it, the nearest still-active openers are compared.
 * Remove when the library gives such a walk.
 */
export function nearestBracket(cx: InlineContext): { index: number; isImage: boolean } | null {
  const parts = (cx as unknown as { parts?: unknown[] }).parts
  if (Array.isArray(parts)) {
    for (let index = parts.length - 1; index >= 0; index--) {
      const delimiter = cx.getDelimiterAt(index)
      if (delimiter?.type === InlineContext.linkStart) return { index, isImage: false }
      if (delimiter?.type === InlineContext.imageStart) return { index, isImage: true }
    }
    return null
  }
  const link = cx.findOpeningDelimiter(InlineContext.linkStart)
  const image = cx.findOpeningDelimiter(InlineContext.imageStart)
  if (link === null && image === null) return null
  return (image ?? -1) > (link ?? -1) ? { index: image!, isImage: true } : { index: link!, isImage: false }
}

/** Whether span settings texts read as span settings, by text: a document repeats a few of them many times. */
const spanTexts = new Map<string, boolean>()

function isSpanSettings(text: string): boolean {
  let known = spanTexts.get(text)
  if (known === undefined) {
    if (spanTexts.size >= 2000) spanTexts.clear()
    known = parseSpanSettings(text) !== null
    spanTexts.set(text, known)
  }
  return known
}

/** The parser extension for `Span`, `SpanMark` and `SpanSettings`. */
export const Span: MarkdownConfig = {
  defineNodes: [
    'Span',
    { name: 'SpanMark', style: tags.processingInstruction },
    { name: 'SpanSettings', style: tags.meta },
  ],
  parseInline: [
    {
      name: 'Span',
      before: 'LinkEnd',
      parse(cx, next, pos) {
        if (next !== 93 /* ] */ || cx.char(pos + 1) !== 123 /* { */) return -1
        const opener = nearestBracket(cx)
        if (!opener || opener.isImage) return -1
        const end = settingsGroupEnd(cx, pos + 1)
        if (end < 0 || !isSpanSettings(cx.slice(pos + 2, end - 1))) return -1
        const from = cx.getDelimiterAt(opener.index)!.from
        const content = cx.takeContent(opener.index)
        return cx.addElement(
          cx.elt('Span', from, end, [
            cx.elt('SpanMark', from, from + 1),
            ...content,
            cx.elt('SpanMark', pos, pos + 1),
            cx.elt('SpanSettings', pos + 1, end),
          ]),
        )
      },
    },
  ],
}
