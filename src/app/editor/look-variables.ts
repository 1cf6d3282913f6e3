/**
 * The document's look as CSS custom properties of the editor's root: every role's font, size,
 * spacing, colour and margins (`--heading-1--font-size`, `--list-bullet--marker-room`, …), the
 * Markdown view's look, the text width and the paper. The editor's CSS reads them with the
 * factory look as fallback. Sizes other than the text's are factors and letter spacings em.
 */
import { getPath } from '../../config/document/schema'
import {
  blockRoles,
  boldWeight,
  cssVar,
  headingBoldWeight,
  inlines,
  markerRoom,
  markerShape,
  resolve,
  withOwn,
  systemMonospaceFamily,
  type Look,
  type Looks,
} from '../../config/document/schema/looks'
import { editorFamilyStack, serifFamilyKey } from '../functions/fonts/stacks'
import { numberAt, textAt } from '@/config/document/schema/looks'

/** The family key of the system's serif face. */
export const systemSerifFamily = serifFamilyKey
export { editorFamilyStack }

const number = numberAt
const text = textAt

/** A colour word names the palette's ink; a hexadecimal colour stays as it is. */
function ink(color: string): string {
  return color.startsWith('#') ? color : `var(--ink--${color})`
}

const round = (value: number, decimals = 4): string => String(Math.round(value * 10 ** decimals) / 10 ** decimals)

/** The CSS text of a picture's shadow preset. */
export function pictureShadow(preset: unknown): string {
  if (preset === 'narrow') return '0 1px 4px rgb(0 0 0 / 22%)'
  if (preset === 'wide') return '0 6px 24px rgb(0 0 0 / 24%)'
  return 'none'
}

function svgUrl(svg: string): string {
  return `url("data:image/svg+xml,${encodeURIComponent(svg)}")`
}

/**
 * The CSS variables of one role's look, as [name, value] pairs: its font, its alignment and
 * margins, and what only some roles have (table header and padding, picture width and shadow,
 * bullet shapes). Also used for a block's own look.
 */
export function roleVariables(role: string, look: Look): [string, string][] {
  const out: [string, string][] = []
  const set = (key: string, value: string | number | null): void => {
    if (value !== null) out.push([cssVar(role, key), String(value)])
  }
  const font = role === 'image' ? ((getPath(look, 'caption') as Look | undefined) ?? {}) : look
  const family = text(font, 'font.family')
  if (family !== null) set('font-family', editorFamilyStack(family, role === 'code.block'))
  const size = number(font, 'font.size')
  if (size !== null) set('font-size', role === 'text' ? `${size}pt` : size)
  const weight = number(font, 'font.weight')
  if (weight !== null) set('font-weight', weight)
  set('line-height', number(font, 'line.height'))
  const spacing = number(font, 'letter.spacing')
  if (spacing !== null) set('letter-spacing', round(spacing / 100))
  const color = text(font, 'color')
  if (color) set('color', ink(color))
  if (weight !== null) set('bold', role.startsWith('heading.') ? headingBoldWeight(weight) : boldWeight(weight))

  if (role !== 'table') set('align', text(look, 'align'))
  set('margin-top', number(look, 'margin.top'))
  set('margin-bottom', number(look, 'margin.bottom'))
  for (const key of ['gap', 'margin.left', 'margin.right', 'indent.first', 'marker.size']) set(key.replace('.', '-'), number(look, key))

  if (role === 'table') {
    const header = (getPath(look, 'header') as Look | undefined) ?? {}
    const headerFamily = text(header, 'font.family')
    if (headerFamily !== null) out.push(['--table-header--font-family', editorFamilyStack(headerFamily)])
    const headerWeight = number(header, 'font.weight')
    if (headerWeight !== null) out.push(['--table-header--font-weight', String(headerWeight)])
    const headerSize = number(header, 'font.size')
    if (headerSize !== null) out.push(['--table-header--font-size', String(headerSize)])
    const headerSpacing = number(header, 'letter.spacing')
    if (headerSpacing !== null) out.push(['--table-header--letter-spacing', round(headerSpacing / 100)])
    const headerColor = text(header, 'color')
    if (headerColor) out.push(['--table-header--color', ink(headerColor)])
    out.push(['--table-header--bold', String(headerWeight !== null ? headingBoldWeight(headerWeight) : headingBoldWeight(boldWeight(weight ?? 400)))])
    set('padding-vertical', number(look, 'padding.vertical') === null ? null : `${number(look, 'padding.vertical')}pt`)
    set('padding-horizontal', number(look, 'padding.horizontal') === null ? null : `${number(look, 'padding.horizontal')}pt`)
  }
  if (role === 'image') {
    const width = number(look, 'width')
    if (width !== null) set('width', `${width}pt`)
    set('shadow', pictureShadow(getPath(look, 'shadow')))
  }
  if (role === 'list.bullet') {
    for (let level = 0; level < 3; level++) {
      const shape = markerShape(look, level)
      set(`marker-shape-${level + 1}`, svgUrl(shape.svg('black')))
      set(`marker-width-${level + 1}`, `${shape.width}em`)
      set(`marker-height-${level + 1}`, `${shape.height}em`)
      set(`marker-raise-${level + 1}`, `${shape.raise}em`)
      if (level === 0) set('marker-lead', `${shape.lead}em`)
    }
    set('marker-room', `${markerRoom(look)}em`)
    const markerColor = text(look, 'marker.color')
    if (markerColor) set('marker-color', ink(markerColor))
  }
  return out
}

/** What `lookVariables` reads of the settings store. */
export interface LookSource {
  looks: Looks
  markdownLook: Look
  editor: unknown
  paper: { width: number; height: number }
  page: unknown
}

/** Letter-spacing corrections (em) by font size in pixels, per family, for the page view. */
export type PageTracking = Record<string, unknown>

function trackingOf(tracking: PageTracking | null | undefined, family: string | null): ((px: number) => number) | null {
  const found = family === null ? undefined : tracking?.[family]
  return typeof found === 'function' ? (found as (px: number) => number) : null
}

/**
 * The CSS variables of the document's look for the editor's root element: the Markdown view's
 * look, the base size, the page view's system face aliases, the layout, the paper, the page
 * view's picture room, every inline role and every block role.
 */
export function lookVariables(source: LookSource, layout: string, isPage: boolean, tracking: PageTracking | null = null): Record<string, string> {
  const vars: Record<string, string> = {}
  const looks = source.looks ?? resolve({})
  const textLook = looks.text ?? {}
  const textPt = number(textLook, 'font.size') ?? 11

  const markdown = source.markdownLook ?? {}
  const markdownFamily = text(markdown, 'font.family') ?? systemMonospaceFamily
  const isProportional = markdownFamily === '' || markdownFamily === systemSerifFamily || markdownFamily === 'Inter'
  vars['--markdown--font-family'] = editorFamilyStack(markdownFamily, !isProportional)
  vars['--markdown--font-size'] = String(number(markdown, 'font.size') ?? 0.9)
  const markdownWeight = number(markdown, 'font.weight') ?? 400
  vars['--markdown--font-weight'] = String(markdownWeight)
  vars['--markdown--bold'] = String(boldWeight(markdownWeight))
  vars['--markdown--line-height'] = String(number(markdown, 'line.height') ?? 1.55)
  vars['--markdown--letter-spacing'] = round((number(markdown, 'letter.spacing') ?? 0) / 100)

  vars['--base-size'] = `${textPt}pt`

  if (isPage) {
    if (trackingOf(tracking, '')) vars['--page-system-face'] = '"Scrivelle System",'
    if (trackingOf(tracking, systemSerifFamily)) vars['--page-serif-face'] = '"Scrivelle System Serif",'
  }

  const editor = source.editor
  const px = (path: string, fallback: number): string => `${number(editor, path) ?? fallback}px`
  vars['--text-width'] = px('text.centered.width', 800)
  vars['--centered-margin-side'] = px('text.centered.margin.side', 40)
  vars['--text-margin-top'] = layout === 'flush' ? px('text.flush.margin.top', 15) : px('text.centered.margin.top', 40)
  vars['--flush-margin-side'] = px('text.flush.margin.side', 20)

  const paper = source.paper ?? { width: 595, height: 842 }
  const margin = (side: string, fallback: number): number => number(source.page, `margin.${side}`) ?? fallback
  vars['--paper-width'] = `${paper.width}pt`
  vars['--margin-left'] = `${margin('left', 64)}pt`
  vars['--margin-right'] = `${margin('right', 64)}pt`
  vars['--margin-top'] = `${margin('top', 48)}pt`
  if ((text(editor, 'page.separator') ?? 'full') === 'full') vars['--page-gap'] = `${round(((number(editor, 'page.gap') ?? 28) * 3) / 4)}pt`

  if (isPage) {
    const image = looks.image ?? {}
    const imageBase = number(image, 'basePt') ?? textPt
    const pictureMargins = ((number(image, 'margin.top') ?? 0) + (number(image, 'margin.bottom') ?? 0)) * imageBase
    vars['--image-room'] = `${round(paper.height - margin('top', 48) - margin('bottom', 48) - pictureMargins)}pt`
    const captionPt = number(image, 'caption.sizePt') ?? textPt * (number(image, 'caption.font.size') ?? 1)
    const captionLine = number(image, 'caption.line.height') ?? number(textLook, 'line.height') ?? 1.6
    vars['--image-caption-room'] = `${round(captionPt * (0.4 + 2 * captionLine))}pt`
  }

  for (const role of inlines) {
    const look = looks[role] ?? {}
    const set = (key: string, value: string | null): void => {
      if (value !== null) vars[cssVar(role, key)] = value
    }
    const family = text(look, 'font.family')
    if (family !== null) set('font-family', editorFamilyStack(family, role === 'code.inline'))
    const weight = number(look, 'font.weight')
    if (weight !== null) set('font-weight', String(weight))
    set('font-size', String(number(look, 'font.size') ?? 1))
    const spacing = number(look, 'letter.spacing')
    if (spacing !== null) set('letter-spacing', round(spacing / 100))
    const color = text(look, 'color')
    if (color) set('color', ink(color))
  }

  for (const role of blockRoles) {
    const look = looks[role]
    if (!look) continue
    for (const [name, value] of roleVariables(role, look)) vars[name] = value
    const font = role === 'image' ? ((getPath(look, 'caption') as Look | undefined) ?? {}) : look
    const track = isPage ? trackingOf(tracking, text(font, 'font.family')) : null
    if (track) {
      const sizePt = number(font, 'sizePt') ?? (role === 'text' ? textPt : textPt * (number(font, 'font.size') ?? 1))
      const spacing = (number(font, 'letter.spacing') ?? 0) / 100
      vars[cssVar(role, 'letter-spacing')] = round(spacing + track((sizePt * 4) / 3))
    }
  }
  const table = looks.table
  if (isPage && table) {
    // The header is drawn in its own family and size when it has them, else in the table's.
    const header = (getPath(table, 'header') as Look | undefined) ?? {}
    const track = trackingOf(tracking, text(header, 'font.family') ?? text(table, 'font.family'))
    if (track) {
      const headerSize = number(header, 'font.size')
      const sizePt = headerSize !== null ? textPt * headerSize : (number(table, 'sizePt') ?? textPt)
      const spacing = (number(header, 'letter.spacing') ?? number(table, 'letter.spacing') ?? 0) / 100
      vars['--table-header--letter-spacing'] = round(spacing + track((sizePt * 4) / 3))
    }
  }
  return vars
}

/** CSS for the own looks of table cells and headers, and the editor's font stack of a family. */
export interface LookCssHelpers {
  css(look: Look, withBold?: boolean): string
  family(name: string): string
}

/** The look helpers for a text size in points. */
export function lookCssHelpers(textPt = 11): LookCssHelpers {
  return {
    css(look, withBold = false) {
      const parts: string[] = []
      const weight = number(look, 'font.weight')
      if (withBold && weight !== null) parts.push(`--around-bold: ${headingBoldWeight(weight)}`)
      const family = text(look, 'font.family')
      if (family !== null) parts.push(`font-family: ${editorFamilyStack(family)}`)
      if (weight !== null) parts.push(`font-weight: ${weight}`)
      const size = number(look, 'font.size')
      if (size !== null) parts.push(`font-size: ${round(textPt * size)}pt`)
      const spacing = number(look, 'letter.spacing')
      if (spacing !== null) parts.push(`letter-spacing: ${round(spacing / 100)}em`)
      const color = text(look, 'color')
      if (color) parts.push(`color: ${ink(color)}`)
      return parts.join('; ')
    },
    family: (name) => editorFamilyStack(name),
  }
}


/**
 * The block look function for the document's applied style: for a block key and the block's
 * own settings, `cm-own-text` for a text block and the role's variables of the look with those
 * settings laid over the document's. Answers are cached by key and settings.
 */
export function blockLookOf(applied: unknown): (key: string, settings: Record<string, unknown>) => { class: string; style: string } | null {
  const cache = new Map<string, { class: string; style: string } | null>()
  return (key, settings) => {
    const cacheKey = `${key}\n${JSON.stringify(settings)}`
    if (cache.has(cacheKey)) return cache.get(cacheKey)!
    const look = resolve(withOwn(applied, key, settings))[key]
    const answer = look
      ? {
          class: key === 'text' ? 'cm-own-text' : '',
          style: roleVariables(key, look)
            .map(([name, value]) => `${name}: ${value}`)
            .join('; '),
        }
      : null
    cache.set(cacheKey, answer)
    return answer
  }
}
