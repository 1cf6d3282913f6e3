/**
 * The looks of the writer's roles: each block role and inline role as the PDF sets it, with
 * the PDF family that carries its font.
 */
import { documentColors } from '@/config/document/colors'
import { getPath } from '@/config/document/schema'
import type { Look, Looks } from '@/config/document/schema/looks'
import { inlines, ownFontKey, ownStyle, points, textOf, numberAt, textAt } from '@/config/document/schema/looks'
import type { FontFiles } from '@/app/functions/fonts/document-fonts'

/** A built-in family of the writer. */
export type Fallback = 'Inter' | 'Mono'

/** How a block role is set. */
export interface PdfRoleLook {
  family: string
  face: string
  weight: number
  font: FontFiles | null
  fallback: Fallback
  size: number
  marginTop: number
  marginBottom: number
  marginLeft: number
  marginRight: number
  gap: number
  indent: number
  letterSpacing: number
  color: string | null
  line: number
  lineHeight: number
  align: string
  place: string | null
  borderStyle: string
  paddingVertical: number
  paddingHorizontal: number
  shadow: string
}

/** How an inline role changes the text it marks. */
export interface PdfInlineLook {
  family: string | null
  font: FontFiles | null
  fallback: Fallback
  isOwn: boolean
  scale: number
  letterSpacing: number | null
  color: string | null
}

/** The roles' looks and the fonts behind them. */
export interface PdfRoles {
  blocks: Record<string, PdfRoleLook>
  inlines: Record<string, PdfInlineLook>
}

/** Tracking read once per font file: the writer adds it to the letter spacing. */
export type TrackingOf = (bytes: Uint8Array) => ((size: number) => number) | null

const number = numberAt
const text = textAt

/** A colour setting as drawn on paper: a named colour's light tone, else the value as given. */
export function lightColour(value: unknown): string | null {
  if (typeof value !== 'string' || value === '') return null
  return Object.hasOwn(documentColors, value) ? documentColors[value].light : value
}

/** The block roles the writer sets. */
export const pdfBlockRoles = [
  'text', 'heading.1', 'heading.2', 'heading.3', 'heading.4', 'heading.5', 'heading.6',
  'list.number', 'list.bullet', 'list.task', 'quote', 'table', 'image', 'code.block', 'running',
] as const

const lineFactors: Record<Fallback, number> = { Inter: 1.21, Mono: 1.257 }

const trackingCache = new WeakMap<Uint8Array, ((size: number) => number) | null>()

function trackingAt(font: FontFiles | null, size: number, trackingOf: TrackingOf): number {
  if (!font) return 0
  const bytes = font.files.normal
  let tracking = trackingCache.get(bytes)
  if (tracking === undefined) {
    tracking = trackingOf(bytes)
    trackingCache.set(bytes, tracking)
  }
  return tracking ? tracking((size * 4) / 3) * size : 0
}

/** A role's look as the PDF sets it, in the given family and font. */
export function roleLook(role: string, look: Look, family: string, font: FontFiles | null, fallback: Fallback, trackingOf: TrackingOf): PdfRoleLook {
  const textLook = textOf(role, look)
  const measures = points(textLook)
  const size = number(textLook, 'sizePt') ?? number(look, 'basePt') ?? 11
  const line = number(textLook, 'line.height') ?? 1.6
  const fullPoints = points(look)
  return {
    family,
    face: text(textLook, 'font.family') ?? '',
    weight: number(textLook, 'font.weight') ?? 400,
    font,
    fallback,
    size,
    marginTop: fullPoints.margin.top,
    marginBottom: fullPoints.margin.bottom,
    marginLeft: fullPoints.margin.left,
    marginRight: fullPoints.margin.right,
    gap: fullPoints.gap,
    indent: measures.indent.first,
    letterSpacing: (size * (number(textLook, 'letter.spacing') ?? 0)) / 100 + trackingAt(font, size, trackingOf),
    color: lightColour(getPath(textLook, 'color')),
    line,
    lineHeight: line / (font?.lineFactor ?? lineFactors[family === 'Mono' ? 'Mono' : 'Inter']),
    align: role === 'table' ? 'left' : text(look, 'align') ?? 'left',
    place: role === 'table' ? text(look, 'align') : null,
    borderStyle: text(look, 'border.style') ?? 'solid',
    paddingVertical: number(look, 'padding.vertical') ?? 3,
    paddingHorizontal: number(look, 'padding.horizontal') ?? 6,
    shadow: text(look, 'shadow') ?? 'none',
  }
}

/** Fonts by role or own-face key. */
export type RoleFonts = Record<string, FontFiles | undefined>

/** The roles of a document: which family and files each block and inline role uses. */
export function pdfRoles(looks: Looks, fonts: RoleFonts, trackingOf: TrackingOf): PdfRoles {
  const blocks: Record<string, PdfRoleLook> = {}
  const textFont = fonts.text ?? null
  const textFamily = textFont ? 'Font-text' : 'Inter'
  blocks.text = roleLook('text', looks.text, textFamily, textFont, 'Inter', trackingOf)
  for (const role of pdfBlockRoles) {
    if (role === 'text' || !looks[role]) continue
    const own = fonts[role] ?? null
    if (role === 'code.block') blocks[role] = roleLook(role, looks[role], own ? 'Font-code.block' : 'Mono', own, 'Mono', trackingOf)
    else blocks[role] = roleLook(role, looks[role], own ? `Font-${role}` : textFamily, own ?? textFont, 'Inter', trackingOf)
  }
  const inlineLooks: Record<string, PdfInlineLook> = {}
  for (const role of inlines) {
    const look = looks[role]
    const own = fonts[role] ?? null
    const isCode = role === 'code.inline'
    const sameAsBlock = isCode && own !== null && own === (fonts['code.block'] ?? null)
    let family: string | null = null
    let font: FontFiles | null = null
    if (own && !sameAsBlock) {
      family = `Font-${role}`
      font = own
    } else if (isCode) {
      family = blocks['code.block'].family
      font = blocks['code.block'].font
    }
    inlineLooks[role] = {
      family,
      font,
      fallback: isCode ? 'Mono' : 'Inter',
      isOwn: isCode || text(look, 'font.family') !== null,
      scale: number(look, 'font.size') ?? 1,
      letterSpacing: number(look, 'letter.spacing'),
      color: lightColour(getPath(look, 'color')),
    }
  }
  return { blocks, inlines: inlineLooks }
}

/** The look of a block with its own settings comment, in its own face when the fonts have it. */
export function ownRoleLook(looks: Looks, roles: PdfRoles, fonts: RoleFonts, role: string, own: unknown, trackingOf: TrackingOf): PdfRoleLook {
  const base = roles.blocks[role]
  const look = ownStyle(looks, role, own)
  const textLook = textOf(role, look)
  const setsFace = getPath(own, 'font.family') !== undefined || getPath(own, 'font.weight') !== undefined
  const key = ownFontKey(role, { family: text(textLook, 'font.family') ?? '', weight: number(textLook, 'font.weight') ?? 400 })
  const ownFont = setsFace ? fonts[key] : undefined
  if (ownFont) return roleLook(role, look, `Font-${key}`, ownFont, base.fallback, trackingOf)
  return roleLook(role, look, base.family, base.font, base.fallback, trackingOf)
}
