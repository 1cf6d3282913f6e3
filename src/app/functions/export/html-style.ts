/**
 * The CSS of the HTML writer, in pieces that printing and the rich copy take by name: a role's
 * look, a block's own settings, table cells and headers, bullets, picture shadows and the rules
 * of pictures that text flows around. Every text that comes from a document (a family name, a
 * colour) goes through a checked form here, so no value can end a declaration, a rule or the
 * style element it stands in.
 */
import type { Block, Settings } from '@/app/functions/blocks'
import { exportFamilyName } from '@/app/functions/fonts/stacks'
import { dropShadowCss, shadowCss, shadowPreset } from '@/app/functions/pictures/shadows'
import { documentColors } from '@/config/document/colors'
import { getPath, leafPaths } from '@/config/document/schema'
import {
  blockRole,
  boldWeight,
  headerLook as tableHeaderLook,
  headingBoldWeight,
  imageSides,
  itemGap,
  markerRoom,
  markerShape,
  ownStyle,
  points,
  textOf,
  type Look,
  type Looks,
  numberAt,
  textAt,
} from '@/config/document/schema/looks'

/** The fallback list of every family but code. */
export const textFallback = '-apple-system, BlinkMacSystemFont, "Segoe UI", Helvetica, Arial, sans-serif'
/** The fallback list of code families. */
export const codeFallback = 'ui-monospace, Menlo, Consolas, monospace'

/** The selectors of the inline roles, each written under ":root body". */
export const inlineSelectors: Readonly<Record<string, string>> = {
  bold: ':is(strong, b)',
  italic: ':is(em, i)',
  strikethrough: 'del',
  'code.inline': ':not(pre) > code',
  link: 'a',
}

const round = (value: number, decimals = 2) => {
  const rounded = Number(value.toFixed(decimals))
  return Object.is(rounded, -0) ? 0 : rounded
}
const pt = (value: number) => `${round(value)}pt`
const em = (value: number) => `${round(value, 3)}em`

/**
 * A family name as a CSS string: double quotes and backslashes removed as the format asks, line
 * breaks and other control characters dropped (they end a CSS string), and "<", ">" and "&"
 * written as CSS escapes, so the name can neither close the style element nor be read as HTML.
 */
export function cssFamilyName(name: string): string {
  // eslint-disable-next-line no-control-regex
  const plain = name.replace(/["\\\u0000-\u001f\u007f]/g, '')
  return `"${plain.replace(/</g, '\\3c ').replace(/>/g, '\\3e ').replace(/&/g, '\\26 ')}"`
}

/** The font-family value of a name with its fallback list; the fallback alone without a name. */
export function familyCss(name: string | null | undefined, isCode = false): string {
  const fallback = isCode ? codeFallback : textFallback
  return name ? `${cssFamilyName(name)}, ${fallback}` : fallback
}

const alignWords = new Set(['left', 'center', 'right', 'justify'])
/** An alignment word of the schema, or null. */
const alignOf = (value: unknown): string | null => (typeof value === 'string' && alignWords.has(value) ? value : null)

const hexColor = /^#(?:[0-9a-f]{3}|[0-9a-f]{6})$/i

/** A colour for CSS: a palette colour's light value, a hex colour as it is; null for anything else. */
export function colorCss(color: unknown): string | null {
  if (typeof color !== 'string') return null
  if (Object.hasOwn(documentColors, color)) return documentColors[color].light
  return hexColor.test(color) ? color.toLowerCase() : null
}

/** A highlight for CSS: a palette colour's light highlight value, a hex colour as it is. */
export function highlightCss(color: unknown): string | null {
  if (typeof color !== 'string') return null
  if (Object.hasOwn(documentColors, color)) return documentColors[color].highlightLight
  return hexColor.test(color) ? color.toLowerCase() : null
}

/** "--shadow" (a box shadow) and "--drop" (a drop-shadow filter) of a look's shadow preset; none without one. */
export function shadowVars(look: Look): string[] {
  const preset = shadowPreset({ shadow: textAt(look, 'shadow') })
  if (!preset) return []
  return [`--shadow: ${shadowCss(preset)}`, `--drop: ${dropShadowCss(preset)}`]
}

/** The margin shorthand of a look: top, right, bottom, and left only when it differs from right. */
export function marginCss(look: Look): string {
  const { margin } = points(look)
  const side = (value: number) => (value === 0 ? '0' : pt(value))
  const sides = [pt(margin.top), side(margin.right), pt(margin.bottom)]
  if (round(margin.left) !== round(margin.right)) sides.push(side(margin.left))
  return `margin: ${sides.join(' ')}`
}

/** First-line indent, the gap between list items and a page break before, where the look sets them. */
export function extraCss(look: Look): string[] {
  const css: string[] = []
  const sizes = points(look)
  if ((numberAt(look, 'indent.first') ?? 0) > 0) css.push(`text-indent: ${pt(sizes.indent.first)}`)
  if (numberAt(look, 'gap') !== null) css.push(`--between: ${pt(sizes.gap)}`)
  if (textAt(look, 'break.before') === 'page') css.push('break-before: page')
  return css
}

/** The declarations of a role's look. */
export function lookCss(role: string, look: Look): string {
  const face = textOf(role, look)
  const css: string[] = []
  const size = numberAt(role === 'image' ? getPath(look, 'caption') : look, 'sizePt')
  if (size !== null) css.push(`font-size: ${pt(size)}`)
  const weight = numberAt(face, 'font.weight')
  if (weight !== null) css.push(`font-weight: ${weight}`)
  const line = numberAt(face, 'line.height')
  if (line !== null) css.push(`line-height: ${line}`)
  const spacing = numberAt(face, 'letter.spacing')
  if (spacing !== null) css.push(`letter-spacing: ${em(spacing / 100)}`)
  const color = colorCss(getPath(face, 'color'))
  if (color) css.push(`color: ${color}`)
  const align = role === 'table' ? 'left' : alignOf(getPath(look, 'align'))
  if (align) css.push(`text-align: ${align}`)
  css.push(marginCss(look))
  if (role === 'image') css.push(...shadowVars(look))
  css.push(...extraCss(look))
  return css.join('; ')
}

/** The family names to write per role, as the export options give them. */
export type FontNames = Readonly<Record<string, string | null | undefined>>

const isCodeRole = (role: string) => role === 'code.block' || role === 'code.inline'

/**
 * The CSS of a block's own settings: only what they set, with sizes worked out against the
 * role's look. Tables leave alignment and side margins to their frame.
 */
export function ownCss(looks: Looks, fontNames: FontNames = {}, withSpaces = false) {
  return (settings: Settings, block: Block): string => {
    const role = blockRole(block)
    if (!role || !looks[role]) return ''
    const look = ownStyle(looks, role, settings)
    const face = textOf(role, look)
    const prefix = role === 'image' ? 'caption.' : ''
    const sets = new Set(leafPaths(settings))
    const has = (path: string) => sets.has(path)
    const sizes = points(look)
    const css: string[] = []
    if (has(`${prefix}font.family`)) {
      const family = textAt(face, 'font.family')
      const key = Object.keys(fontNames).find((name) => name.startsWith(`own ${role} `) && name.endsWith(` ${family}`))
      css.push(`font-family: ${familyCss(key ? fontNames[key] : exportFamilyName(family ?? ''), isCodeRole(role))}`)
    }
    if (has(`${prefix}font.weight`)) css.push(`font-weight: ${numberAt(face, 'font.weight')}`)
    if (has(`${prefix}font.size`)) {
      const size = numberAt(role === 'image' ? getPath(look, 'caption') : look, 'sizePt')
      if (size !== null) css.push(`font-size: ${pt(size)}`)
    }
    if (has('line.height') && numberAt(look, 'line.height') !== null) css.push(`line-height: ${numberAt(look, 'line.height')}`)
    if (has('letter.spacing') && numberAt(look, 'letter.spacing') !== null) css.push(`letter-spacing: ${em((numberAt(look, 'letter.spacing') ?? 0) / 100)}`)
    const color = has(`${prefix}color`) ? colorCss(getPath(face, 'color')) : null
    if (color) css.push(`color: ${color}`)
    if (has('align') && role !== 'table' && alignOf(getPath(look, 'align'))) css.push(`text-align: ${alignOf(getPath(look, 'align'))}`)
    if (has('shadow')) css.push(...shadowVars(look))
    for (const side of ['top', 'bottom', 'left', 'right'] as const) {
      if (!has(`margin.${side}`) || (role === 'table' && (side === 'left' || side === 'right'))) continue
      css.push(`margin-${side}: ${pt(sizes.margin[side])}`)
    }
    if (has('indent.first')) css.push(`text-indent: ${pt(sizes.indent.first)}`)
    if (has('gap')) css.push(`--between: ${pt(sizes.gap)}`)
    if (has('break.before')) css.push(`break-before: ${textAt(look, 'break.before') === 'page' ? 'page' : 'auto'}`)
    if (withSpaces) css.push(...ownSpaces(look, settings, role === 'image' ? wrapSide(looks, block) : null))
    return css.join('; ')
  }
}

/**
 * Under a wrapping division: "--before" and "--after" where the block sets a vertical margin,
 * and for pictures "--left" and "--right".
 */
export function ownSpaces(look: Look, settings: Settings, side: 'left' | 'right' | null = null): string[] {
  const sets = new Set(leafPaths(settings))
  const { margin } = points(look)
  const css: string[] = []
  if (sets.has('margin.top')) css.push(`--before: ${pt(margin.top)}`)
  if (sets.has('margin.bottom')) css.push(`--after: ${pt(margin.bottom)}`)
  if (getPath(look, 'caption') !== undefined && (sets.has('margin.left') || sets.has('margin.right'))) {
    const room = imageSides(look, side)
    css.push(`--left: ${pt(room.left)}`, `--right: ${pt(room.right)}`)
  }
  return css
}

function wrapSide(looks: Looks, block: Block): 'left' | 'right' | null {
  if (block.type !== 'image') return null
  const settings = block.settings
  if (getPath(settings, 'wrap') !== 'text') return null
  const align = textAt(settings, 'align') ?? textAt(looks.image, 'align')
  return align === 'left' || align === 'right' ? align : null
}

/** The side a top-level picture floats to when text flows around it, or null. */
export function wrapSideOf(looks: Looks, pictures?: ReadonlyMap<string, unknown>) {
  return (block: Block): 'left' | 'right' | null => {
    if (block.type !== 'image' || (pictures && !pictures.get(block.path))) return null
    return wrapSide(looks, block)
  }
}

/** The padding of table cells. */
export function cellCss(looks: Looks): () => string {
  const vertical = numberAt(looks.table, 'padding.vertical') ?? 0
  const horizontal = numberAt(looks.table, 'padding.horizontal') ?? 0
  return () => `padding: ${pt(vertical)} ${pt(horizontal)}`
}

/** The rules of header cells: their own look, and the weight of `strong` in them. */
export function headerCss(looks: Looks, fontNames: FontNames = {}): string {
  const look = tableHeaderLook(looks)
  const weight = numberAt(look, 'font.weight') ?? 700
  const css = [`font-weight: ${weight}`]
  const size = numberAt(look, 'sizePt')
  if (size !== null) css.push(`font-size: ${pt(size)}`)
  const family = textAt(getPath(looks.table, 'header'), 'font.family')
  if (family) css.push(`font-family: ${familyCss(fontNames['table.header'] ?? exportFamilyName(family))}`)
  const color = colorCss(getPath(look, 'color'))
  if (color) css.push(`color: ${color}`)
  return `th { ${css.join('; ')}; }\nth strong { font-weight: var(--strong, ${boldWeight(weight)}); }`
}

/** The border styles other than solid and none, each on the cells of its table class. */
export function borderCss(): string {
  return ['dashed', 'dotted', 'double']
    .map((style) => `table.border-${style} :is(th, td) { border-style: ${style};${style === 'double' ? ' border-width: 3px;' : ''} }`)
    .join('\n')
}

/** Box shadows on pictures, drop shadows on pictures whose shadow follows their shape; none in list items. */
export const shadowRules = [
  'figure img:not(.shape) { box-shadow: var(--shadow, none); }',
  'figure img.shape { filter: var(--drop, none); }',
  'li figure img { box-shadow: none; filter: none; }',
].join('\n')

/** The rules of the wrapping division and its floating pictures. */
export function wrapRules(looks: Looks): string {
  const text = points(looks.text).font.size
  const lines: string[] = [
    '.wrapping { display: flow-root; }',
    '.wrapping > :not(figure.wrap) { margin-top: 0 !important; margin-bottom: 0 !important; padding-top: var(--before, 0pt); padding-bottom: var(--after, 0pt); }',
    '.wrapping > :is(ul, ol) { display: flow-root; }',
    'figure.wrap { max-width: 50%; }',
    'figure.wrap figcaption { width: 0; min-width: 100%; }',
  ]
  const roleSelectors: [string, string][] = [
    ['text', 'p'], ['quote', 'blockquote'], ['list.number', '.number'], ['list.bullet', '.bullet'], ['list.task', '.task'], ['image', 'figure'],
    ...[1, 2, 3, 4, 5, 6].map((level): [string, string] => [`heading.${level}`, `h${level}`]),
  ]
  for (const [role, selector] of roleSelectors) {
    const { margin } = points(looks[role])
    lines.push(`.wrapping > ${selector} { --before: ${pt(margin.top)}; --after: ${pt(margin.bottom)}; }`)
  }
  for (const side of ['left', 'right'] as const) {
    const room = imageSides(looks.image, side)
    lines.push(
      `figure.wrap-${side} { float: ${side}; margin: calc(var(--before, 0pt) + ${pt(0.3 * text)}) var(--right, ${pt(room.right)}) var(--after, 0pt) var(--left, ${pt(room.left)}); }`,
    )
  }
  return lines.join('\n')
}

function bulletRules(looks: Looks): string {
  const look = looks['list.bullet']
  const indent = markerRoom(look) + 0.28
  const color = colorCss(getPath(look, 'marker.color')) ?? 'currentColor'
  const lines = [`ul { padding-left: ${em(indent)}; }`, 'ul > li { list-style: none; }']
  for (let depth = 0; depth <= 8; depth++) {
    const shape = markerShape(look, depth)
    const svg = encodeURIComponent(shape.svg('#000')).replace(/'/g, '%27').replace(/\(/g, '%28').replace(/\)/g, '%29')
    const chain = depth === 0 ? ':not(li) > ul' : `:not(li) > :is(ul, ol)${' > li > :is(ul, ol)'.repeat(depth - 1)} > li > ul`
    const box = (value: number) => `${Math.round(value * 32) / 2}px`
    lines.push(
      `${chain} > li:not(.task)::before { content: ""; display: inline-block; width: ${em(shape.width)}; height: ${em(shape.height)}; ` +
        `min-width: ${box(shape.width)}; vertical-align: ${em(shape.raise)}; margin-left: ${em(shape.lead - indent)}; margin-right: ${em(indent - shape.lead - shape.width)}; ` +
        `background: ${color}; -webkit-mask: url("data:image/svg+xml,${svg}") center / contain no-repeat; mask: url("data:image/svg+xml,${svg}") center / contain no-repeat; }`,
    )
  }
  lines.push('ul > li.task > input { margin-left: -1.4em; width: 1em; }')
  return lines.join('\n')
}

function inlineRules(looks: Looks, fontNames: FontNames): string {
  const lines: string[] = []
  for (const [role, selector] of Object.entries(inlineSelectors)) {
    const look = looks[role]
    if (!look) continue
    const css: string[] = []
    const family = textAt(look, 'font.family')
    if (family !== null && (role !== 'code.inline' || family !== textAt(looks['code.block'], 'font.family'))) {
      css.push(`font-family: ${familyCss(fontNames[role] ?? exportFamilyName(family), isCodeRole(role))}`)
    }
    const weight = numberAt(look, 'font.weight')
    if (weight !== null && role !== 'code.inline') css.push(`font-weight: ${weight}`)
    const size = numberAt(look, 'font.size')
    if (size !== null && size !== 1 && role !== 'code.inline') css.push(`font-size: ${round(size, 3)}em`)
    const spacing = numberAt(look, 'letter.spacing')
    if (spacing !== null && role !== 'code.inline') css.push(`letter-spacing: ${em(spacing / 100)}`)
    const color = colorCss(getPath(look, 'color'))
    if (color && role !== 'code.inline') css.push(`color: ${color}`)
    if (role === 'code.inline') {
      const codeSize = numberAt(looks['code.block'], 'font.size')
      if (size !== null && codeSize !== null && size !== 1) css.push(`font-size: ${round(size, 3)}em`)
      if (weight !== null && weight !== 400) css.push(`font-weight: ${weight}`)
      if (color) css.push(`color: ${color}`)
    }
    if (css.length) lines.push(`:root body ${selector} { ${css.join('; ')}; }`)
  }
  return lines.join('\n')
}

/** The whole style sheet of an exported document. */
export function styleSheet(looks: Looks, fontNames: FontNames, hasWrapped: boolean): string {
  const name = (role: string) => fontNames[role] ?? exportFamilyName(textAt(textOf(role, looks[role]), 'font.family') ?? '')
  const text = looks.text
  const textSize = points(text).font.size
  const textWeight = numberAt(text, 'font.weight') ?? 400
  const lines: string[] = []
  const textColor = colorCss(text.color)
  lines.push(
    `body { display: flex; flex-direction: column; max-width: 42rem; margin: 2rem auto; padding: 0 1rem; font-family: ${familyCss(name('text'))}; ` +
      `font-size: ${pt(textSize)}; font-weight: ${textWeight}; line-height: ${numberAt(text, 'line.height') ?? 1.6}; letter-spacing: ${em((numberAt(text, 'letter.spacing') ?? 0) / 100)};${textColor ? ` color: ${textColor};` : ''} }`,
  )
  lines.push(`body > p { ${lookCss('text', text)}; }`)
  lines.push(`strong { font-weight: ${boldWeight(textWeight)}; }`)
  for (let level = 1; level <= 6; level++) {
    const role = `heading.${level}`
    const look = looks[role]
    lines.push(`h${level} { font-family: ${familyCss(name(role) ?? name('text'))}; ${lookCss(role, look)}; }`)
    lines.push(`h${level} strong { font-weight: ${headingBoldWeight(numberAt(look, 'font.weight') ?? 700)}; }`)
  }
  const blocks: [string, string][] = [
    ['list.number', 'body > .number'], ['list.bullet', 'body > .bullet'], ['list.task', 'body > .task'],
    ['quote', 'body > blockquote'], ['table', 'body > table'], ['image', 'body > figure'],
  ]
  for (const [role, selector] of blocks) {
    const look = looks[role]
    const face = textOf(role, look)
    lines.push(`${selector} { font-family: ${familyCss(name(role) ?? name('text'))}; ${lookCss(role, look)}; }`)
    lines.push(`${selector} strong { font-weight: ${boldWeight(numberAt(face, 'font.weight') ?? textWeight)}; }`)
  }
  const gap = pt(textSize * itemGap)
  lines.push(
    `li, li > p { margin-top: 0; margin-bottom: var(--between, ${gap}); }`,
    `li > :is(ul, ol) { margin-top: ${gap}; }`,
    'body > :is(ul, ol) > li:last-child, body > :is(ul, ol) > li:last-child > :last-child { margin-bottom: 0; }',
    'body > :first-child { break-before: auto; }',
    ':is(h1, h2, h3, h4, h5, h6) strong { font-weight: inherit; }',
  )
  const code = looks['code.block']
  lines.push(
    `code, pre { font-family: ${familyCss(name('code.block'), true)}; }`,
    `pre { ${lookCss('code.block', code)}; padding: 0.75rem 1rem; background: #f5f5f5; overflow-x: auto; }`,
    `pre code { font-size: 1em; letter-spacing: ${em((numberAt(code, 'letter.spacing') ?? 0) / 100)}; }`,
  )
  const quote = points(looks.quote).margin
  lines.push(
    'blockquote { margin-left: 0; padding-left: 1rem; border-left: 3px solid #ddd; }',
    `blockquote > p { margin-top: ${pt(quote.top)}; margin-bottom: ${pt(quote.bottom)}; }`,
    'blockquote > :first-child { margin-top: 0; }',
    'blockquote > :last-child { margin-bottom: 0; }',
  )
  lines.push(
    'table { border-collapse: collapse; }',
    `th, td { border: 1px solid #ccc; ${cellCss(looks)()}; text-align: inherit; }`,
    headerCss(looks, fontNames),
    'table.borderless :is(th, td) { border-color: transparent; }',
    borderCss(),
  )
  lines.push(bulletRules(looks))
  const image = looks.image
  lines.push(
    'figure { margin: 0; }',
    `blockquote figure { text-align: ${alignOf(getPath(image, 'align')) ?? 'center'};${shadowVars(image).map((v) => ` ${v};`).join('')} }`,
    'figure img { max-width: 100%; height: auto; vertical-align: top; }',
    shadowRules,
    'figcaption { margin-top: 0.4em; }',
  )
  if (hasWrapped) lines.push(wrapRules(looks))
  lines.push(
    'img.inline { height: 1.25em; width: auto; vertical-align: -0.25em; }',
    'img.cell { max-width: 100%; height: auto; vertical-align: top; }',
  )
  const inline = inlineRules(looks, fontNames)
  if (inline) lines.push(inline)
  return lines.join('\n')
}
