/**
 * The look of an imported file's main styles as the document's own style settings. Each reader
 * describes a role of its source in one common form, in the source's own units, with
 * converters to and from points; the mapping sets only what differs from what the role would
 * have anyway, each value snapped to its parameter, so the settings comment holds no more than
 * the import changed.
 */
import {
  getPath,
  groupOf,
  pageParamSpec,
  pageOfPaper,
  paramDescriptor,
  roundToStep,
  setPath,
  type Paper,
  type SettingsRecord,
} from '@/config/document/schema'
import { points, resolve, type Look, numberAt } from '@/config/document/schema/looks'

/** One role of the source, every field optional and in the source's units. */
export interface StyleSource {
  font?: { family?: string | null; size?: number | null; weight?: number | null }
  isBold?: boolean | null
  letter?: { spacing?: number | null }
  line?: { height?: number | null }
  margin?: { top?: number | null; bottom?: number | null; left?: number | null; right?: number | null }
  align?: string | null
  gap?: number | null
  indent?: { first?: number | null }
  break?: { before?: string | null }
}

/** Points (or a line-height factor) to source units. */
export interface ToSource {
  size: (pt: number) => number
  letterSpacing: (pt: number) => number
  lineHeight: (factor: number) => number
  space: (pt: number) => number
}

/** Source units to points (or a line-height factor). */
export interface FromSource {
  size: (value: number) => number
  letterSpacing: (value: number) => number
  lineHeight: (value: number) => number
  space: (value: number) => number
}

export interface StyleMapping {
  to: ToSource
  from: FromSource
  /** The name of the source's system font, which means "no family". */
  systemFont: string
  /** Per role the parameter paths to leave alone. */
  skip?: (role: string) => readonly string[]
}

/** A role's style source record, or null when the source has no such style. */
export type StyleOf = (role: string) => StyleSource | null | undefined

/** The block roles mapped after the text, in order; inline code comes last. */
const roles = ['heading.1', 'heading.2', 'heading.3', 'heading.4', 'heading.5', 'heading.6', 'list.number', 'list.bullet', 'list.task', 'quote', 'table', 'image', 'code.block']
const alignWords = ['left', 'center', 'right', 'justify']
const factoryTextSize = 11

const isNumber = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value)

/**
 * A value snapped to a role's parameter: rounded to its typed step (else its step), held to its
 * range and given its decimals; null when it is no number or the role has no such parameter.
 */
function snap(role: string, path: string, value: number): number | null {
  if (!isNumber(value)) return null
  const group = groupOf(role)
  const [first, ...rest] = path.split('.')
  const part = group?.parts[first]
  const spec = part ? paramDescriptor(part, rest.join('.')) : paramDescriptor(group, path)
  return spec ? roundToStep(spec, String(value)) : null
}

function takes(role: string, path: string): boolean {
  const group = groupOf(role)
  if (!group) return false
  const [first, ...rest] = path.split('.')
  const part = group.parts[first]
  return part ? paramDescriptor(part, rest.join('.')) !== null : paramDescriptor(group, path) !== null
}

/** Source units compared as the source writes them: a hair's difference is none. */
const same = (a: number, b: number) => Math.abs(a - b) < 1e-6

/**
 * The style settings of a source: the text first, then each other role and inline code against
 * its look with what was mapped so far, family, size and the common parameters.
 */
export function mapStyleSettings(style: StyleOf, { to, from, systemFont, skip = () => [] }: StyleMapping): SettingsRecord {
  const settings: SettingsRecord = {}
  const safeStyle = (role: string): StyleSource | null => {
    try {
      return style(role) ?? null
    } catch {
      return null
    }
  }
  const text = safeStyle('text') ?? {}
  const sourceSize = text.font?.size
  const textPt = isNumber(sourceSize) ? from.size(sourceSize) : factoryTextSize
  // A value that the role has already (the factory's, or one it inherits) is not stored.
  const set = (role: string, path: string, value: unknown) => {
    const look = resolve(settings)[role]
    if (getPath(look, path) === value && !(role === 'text' && path === 'font.family')) return
    setPath(settings, `${role}.${path}`, value)
  }
  const family = (name: string | null | undefined) => (typeof name === 'string' && name.trim() ? name.trim() : null)

  const textFamily = family(text.font?.family)
  if (textFamily && textFamily !== systemFont && !skip('text').includes('font.family')) set('text', 'font.family', textFamily)
  if (isNumber(sourceSize) && !same(to.size(factoryTextSize), sourceSize) && !skip('text').includes('font.size')) {
    const size = snap('text', 'font.size', from.size(sourceSize))
    if (size !== null) set('text', 'font.size', size)
  }
  common('text', text, resolve(settings).text)

  const codeFamily = family(safeStyle('code.block')?.font?.family)
  for (const role of [...roles, 'code.inline']) {
    const source = safeStyle(role)
    if (!source) continue
    const omitted = skip(role)
    const prefix = role === 'image' ? 'caption.' : ''
    let look = lookOf(role)
    const given = family(source.font?.family)
    const inherited = role === 'code.block' ? String(getPath(look, 'font.family') ?? '') : role === 'code.inline' ? (codeFamily ?? String(getPath(look, 'font.family') ?? '')) : (textFamily ?? systemFont)
    const isSystem = role === 'code.block' && given === systemFont
    if (given && given !== inherited && !isSystem && !omitted.includes(`${prefix}font.family`) && takes(role, `${prefix}font.family`)) {
      set(role, `${prefix}font.family`, given === systemFont ? '' : given)
    }
    const size = source.font?.size
    const lookSize = numberAt(look, 'sizePt')
    if (isNumber(size) && lookSize !== null && takes(role, `${prefix}font.size`) && !omitted.includes(`${prefix}font.size`) && !same(to.size(lookSize), size)) {
      const factor = snap(role, `${prefix}font.size`, from.size(size) / textPt)
      if (factor !== null) {
        set(role, `${prefix}font.size`, factor)
        look = lookOf(role)
      }
    }
    common(role, source, look)
  }
  return settings

  /** A role's look with what was mapped so far; inline code at its size, a picture's type from its caption. */
  function lookOf(role: string): Look {
    const looks = resolve(settings)
    const look = looks[role]
    if (role === 'code.inline') return { ...look, sizePt: textPt * (numberAt(look, 'font.size') ?? 1), basePt: textPt, margin: {} }
    if (role === 'image') {
      const caption = (look.caption ?? {}) as Look
      return { ...look, font: caption.font, color: caption.color, sizePt: numberAt(caption, 'sizePt') ?? textPt, basePt: textPt }
    }
    return look
  }

  /** Weight, letter spacing, line height, margins, gap, indent, alignment and page break, each where it differs. */
  function common(role: string, source: StyleSource, look: Look): void {
    const omitted = skip(role)
    const prefix = role === 'image' ? 'caption.' : ''
    const may = (path: string) => takes(role, path) && !omitted.includes(path)
    const sizes = points(look)
    const lookWeight = numberAt(look, 'font.weight') ?? 400
    const weight = source.font?.weight
    if (isNumber(weight) && weight !== lookWeight && may(`${prefix}font.weight`)) {
      const snapped = snap(role, `${prefix}font.weight`, weight)
      if (snapped !== null) set(role, `${prefix}font.weight`, snapped)
    } else if (!isNumber(weight) && typeof source.isBold === 'boolean' && source.isBold !== lookWeight >= 600 && may(`${prefix}font.weight`)) {
      set(role, `${prefix}font.weight`, source.isBold ? 700 : 400)
    }
    const spacing = source.letter?.spacing
    const sizePt = numberAt(look, 'sizePt') ?? textPt
    if (isNumber(spacing) && may('letter.spacing') && !same(to.letterSpacing(sizes.letter.spacing), spacing) && sizePt > 0) {
      const snapped = snap(role, 'letter.spacing', (from.letterSpacing(spacing) / sizePt) * 100)
      if (snapped !== null) set(role, 'letter.spacing', snapped)
    }
    const line = source.line?.height
    const lookLine = numberAt(look, 'line.height')
    if (isNumber(line) && may('line.height') && (lookLine === null || !same(to.lineHeight(lookLine), line))) {
      const snapped = snap(role, 'line.height', from.lineHeight(line))
      if (snapped !== null) set(role, 'line.height', snapped)
    }
    const space = (path: string, given: number | null | undefined, lookPt: number) => {
      if (!isNumber(given) || !may(path) || same(to.space(lookPt), given) || textPt <= 0) return
      const snapped = snap(role, path, from.space(given) / textPt)
      if (snapped !== null) set(role, path, snapped)
    }
    space('margin.top', source.margin?.top, sizes.margin.top)
    space('margin.bottom', source.margin?.bottom, sizes.margin.bottom)
    space('gap', source.gap, sizes.gap)
    space('margin.left', source.margin?.left, sizes.margin.left)
    space('margin.right', source.margin?.right, sizes.margin.right)
    space('indent.first', source.indent?.first, sizes.indent.first)
    const align = source.align
    const lookAlign = getPath(look, 'align')
    if (typeof lookAlign === 'string' && typeof align === 'string' && alignWords.includes(align) && align !== lookAlign && may('align')) {
      const words = paramDescriptor(groupOf(role), 'align')?.words
      if (!words || words.includes(align)) set(role, 'align', align)
    }
    const breaks = source.break?.before
    const lookBreak = getPath(look, 'break.before') ?? 'auto'
    if ((breaks === 'page' || breaks === 'auto') && breaks !== lookBreak && may('break.before')) set(role, 'break.before', breaks)
  }
}

/** The image role of a source from its "image" and "figure" styles: the figure's spaces, alignment and break over the image's. */
export function imageLook(style: StyleOf): StyleSource | null {
  const image = style('image') ?? null
  const figure = style('figure') ?? null
  if (!image && !figure) return null
  const look: StyleSource = { ...(image ?? {}) }
  if (figure) {
    look.margin = { ...(image?.margin ?? {}), top: figure.margin?.top ?? image?.margin?.top, bottom: figure.margin?.bottom ?? image?.margin?.bottom }
    if (figure.align !== undefined) look.align = figure.align
    if (figure.break !== undefined) look.break = figure.break
  }
  return look
}

/** A page parameter's value snapped to its schema ("margin.top" or "page.margin.top"); null when it is none. */
export function snapPageParam(path: string, value: number): number | null {
  const spec = pageParamSpec(path.startsWith('page.') ? path : `page.${path}`)
  return spec && isNumber(value) ? roundToStep(spec, String(value)) : null
}

/** Page margins in pt, each optional. */
export interface PageMargins {
  top?: number | null
  bottom?: number | null
  left?: number | null
  right?: number | null
}

/** The page settings of a paper and margins: size, orientation and the margins given; null when there is neither. */
export function pageSettings(paper: Paper | null, margins: PageMargins = {}): SettingsRecord | null {
  const margin: SettingsRecord = {}
  for (const side of ['top', 'bottom', 'left', 'right'] as const) {
    const value = margins[side]
    const snapped = isNumber(value) ? snapPageParam(`margin.${side}`, value) : null
    if (snapped !== null) margin[side] = snapped
  }
  const hasMargin = Object.keys(margin).length > 0
  if (!paper && !hasMargin) return null
  const page: SettingsRecord = paper ? { ...pageOfPaper(paper) } : {}
  if (hasMargin) page.margin = margin
  return page
}
