/**
 * The style model: turns a document's style settings into looks, one complete set of values
 * per role (text, each heading level, each list kind, quote, table, picture, code, running
 * rows and the inline roles), with every size a role draws with also given in points. The
 * editor, the page layout, the writers and printing all draw from these looks, so a value
 * means the same everywhere.
 *
 * A look keeps the settings' nesting (`font.size`, `margin.top`, `caption.font.size`); a value
 * that no layer sets stays null ("unset") so that callers can tell inheritance from a choice.
 * Sizes other than the text's are multiples of the text size; `sizePt` and `basePt` carry the
 * role's own size and the text size in points.
 */
import { documentColors } from '../colors'
import {
  checkValue,
  clonePlain,
  deletePath,
  factoryStyle,
  getPath,
  groupOf,
  groupParams,
  leafPaths,
  mergeSettings,
  paramDescriptor,
  setPath,
  styleGroups,
  type ParamSpec,
  type SettingValue,
  type StyleGroup,
} from '.'

export * from './markers'

/** A look or a settings node: nested plain values by key. */
export type Look = Record<string, unknown>

/** One look per role, plus `colors`. */
export type Looks = Record<string, Look>

/** The gap between list items when a look has none, as a multiple of the text size. */
export const itemGap = 0.2
/** The room beside a picture that text flows around, as a multiple of the text size. */
export const wrapGap = 1.2

/** The inline roles. */
export const inlines: readonly string[] = ['code.inline', 'bold', 'italic', 'strikethrough', 'link']
/** Every part without levels, `colors` left out, in schema order. */
export const roles: readonly string[] = styleGroups.filter((group) => group.levels.length === 0 && group.path !== 'colors').map((group) => group.path)
/** The roles of blocks, `text` first. */
export const blockRoles: readonly string[] = roles.filter((role) => !inlines.includes(role))
/** The list roles. */
export const lists: readonly string[] = ['list.number', 'list.bullet', 'list.task']
/** The alignments of text. */
export const aligns: readonly string[] = ['left', 'center', 'right', 'justify']

/** The style parts in schema order (the shown-apart `table.header` is found by `groupOf`). */
export const styleParts: readonly StyleGroup[] = styleGroups

function isPlain(value: unknown): value is Look {
  return typeof value === 'object' && value !== null && !Array.isArray(value)
}

function nodeAt(record: unknown, path: string): Look {
  const found = getPath(record, path)
  return isPlain(found) ? found : {}
}

/**
 * A deep copy of the base with every leaf of each layer that is neither null nor undefined
 * written over it; later layers win.
 */
export function over<T extends Look>(base: T | null | undefined, ...layers: unknown[]): T {
  return mergeSettings(base ?? ({} as T), ...layers)
}

/** The descriptor of a look's leaf path for a role, reaching into its parts (`caption.font.size`). */
function descriptorFor(role: string, path: string): ParamSpec | null {
  if (role === 'markdown') return path === 'highlight' ? { kind: 'check' } : paramDescriptor(groupOf('code.block'), path)
  const group = groupOf(role)
  if (!group) return null
  const [first, ...rest] = path.split('.')
  const part = group.parts[first]
  return part ? paramDescriptor(part, rest.join('.')) : paramDescriptor(group, path)
}

/**
 * Exactly the leaf paths of the defaults: the settings' value where it has one that the role's
 * descriptor accepts, else the default. Paths the defaults lack are ignored, so keys outside
 * the schema never reach a look, and neither do values that a settings comment would refuse
 * (the user's default style comes from storage that any window may write) nor parameters that
 * only a block's own settings may set.
 */
function fill(settings: unknown, defaults: Look, role: string): Look {
  const filled: Look = {}
  for (const path of leafPaths(defaults)) {
    const value = getPath(settings, path)
    const isLeaf = value !== null && value !== undefined && !isPlain(value)
    const spec = descriptorFor(role, path)
    const accepted = isLeaf && !spec?.isBlockOnly ? checkValue(spec, value as SettingValue) : null
    setPath(filled, path, accepted ?? getPath(defaults, path))
  }
  return filled
}

/** The group a level belongs to (`heading` for `heading.2`), or null. */
function parentOf(role: string): StyleGroup | null {
  return styleGroups.find((group) => group.levels.includes(role)) ?? null
}

/** A group's node without its level sub-trees (`heading` without its `1`…`6`). */
function withoutLevels(node: unknown, group: StyleGroup): Look {
  const copy = clonePlain(isPlain(node) ? node : {})
  for (const level of group.levels) delete copy[level.slice(group.path.length + 1)]
  return copy
}

function unsetParams(role: string): Look {
  const group = groupOf(role)
  const look: Look = {}
  if (group) for (const path of groupParams(group)) setPath(look, path, null)
  return look
}

const allMargins = (value: number | null) => ({ top: value, bottom: value, left: value, right: value })
const unsetInline = { font: { family: null, weight: null, size: null }, letter: { spacing: null }, color: null }

/** The value every role has when neither the factory style nor the settings give one. */
function builtInDefaults(role: string): Look {
  const base = unsetParams(role)
  const level = { font: { size: 1 }, margin: { left: 0, right: 0 }, indent: { first: 0 }, break: { before: 'auto' } }
  const block = { font: { size: 1 }, break: { before: 'auto' } }
  const layers: Record<string, unknown> = {
    text: { font: { family: '', weight: 400 }, letter: { spacing: 0 }, align: 'left', margin: allMargins(0), indent: { first: 0 }, break: { before: 'auto' } },
    'list.number': { ...block, gap: 0 },
    'list.bullet': { ...block, gap: 0, marker: { symbol: 'disc', size: 1 } },
    'list.task': { ...block, gap: 0, marker: { size: 1 } },
    quote: block,
    table: { ...block, align: 'left', border: { style: 'solid' }, padding: { vertical: 0, horizontal: 0 } },
    image: { align: 'center', shadow: 'none' },
    'code.block': { font: { weight: 400, size: 1 }, align: 'left', margin: { left: 0, right: 0 }, break: { before: 'auto' } },
    running: { ...block, align: 'left', margin: allMargins(0) },
    bold: { font: { size: 1 } },
    italic: { font: { size: 1 } },
    strikethrough: { font: { size: 1 } },
    link: { font: { size: 1 } },
  }
  if (role.startsWith('heading.')) return over(base, level)
  if (role === 'table') setPath(base, 'header', clonePlain(unsetInline))
  if (role === 'image') setPath(base, 'caption', { font: { family: null, weight: null, size: 1 }, letter: { spacing: null }, color: null, line: { height: null } })
  return over(base, layers[role])
}

const defaultsTable = new Map<string, Look>()

/**
 * The default look of a role: the built-in values, the factory values of its group (levels left
 * out) over them, and the role's own factory values over those.
 */
export function defaults(role: string): Look {
  let found = defaultsTable.get(role)
  if (!found) {
    const group = parentOf(role)
    const groupFactory = group ? withoutLevels(getPath(factoryStyle, group.path), group) : {}
    found = over(builtInDefaults(role), groupFactory, getPath(factoryStyle, role))
    defaultsTable.set(role, found)
  }
  return clonePlain(found)
}

/** The leaves that a block role takes from the text when it leaves them unset. */
const inheritedFromText = new Set([
  'font.family',
  'font.weight',
  'line.height',
  'letter.spacing',
  'color',
  'align',
  'margin.top',
  'margin.bottom',
  'margin.left',
  'margin.right',
])

/**
 * A role's settings: its group's node (levels left out, and only the parameters the group
 * takes: a heading's size is set per level) with the role's own node over it.
 */
function roleSettings(settings: unknown, role: string): Look {
  const group = parentOf(role)
  if (!group) return nodeAt(settings, role)
  const node = withoutLevels(getPath(settings, group.path), group)
  for (const path of leafPaths(node)) if (!descriptorFor(group.path, path)) deletePath(node, path)
  return over(node, nodeAt(settings, role))
}

/** The finite number at a path of a look, or null. */
export function numberAt(look: unknown, path: string): number | null {
  const value = getPath(look, path)
  return typeof value === 'number' && Number.isFinite(value) ? value : null
}

/** The text at a path of a look, or null. */
export function textAt(look: unknown, path: string): string | null {
  const value = getPath(look, path)
  return typeof value === 'string' ? value : null
}

function withSizes(look: Look, role: string, textPt: number): Look {
  if (role === 'text') {
    look.sizePt = numberAt(look, 'font.size') ?? textPt
    look.basePt = look.sizePt
    return look
  }
  const size = numberAt(look, 'font.size')
  if (size !== null) look.sizePt = textPt * size
  const caption = numberAt(look, 'caption.font.size')
  if (caption !== null) setPath(look, 'caption.sizePt', textPt * caption)
  look.basePt = textPt
  return look
}

function blockLook(settings: unknown, role: string, text: Look): Look {
  const look = fill(roleSettings(settings, role), defaults(role), role)
  for (const path of leafPaths(look)) {
    if (getPath(look, path) !== null) continue
    const key = path.startsWith('caption.') ? path.slice('caption.'.length) : path
    if (!inheritedFromText.has(key)) continue
    if (role === 'image' && (path === 'margin.left' || path === 'margin.right')) continue
    setPath(look, path, getPath(text, key))
  }
  if (isPlain(look.marker) && 'color' in look.marker && look.marker.color === null) look.marker.color = look.color ?? null
  return withSizes(look, role, text.sizePt as number)
}

const codeInlineFromBlock = ['font.family', 'font.weight', 'font.size', 'letter.spacing', 'color']

/**
 * The looks of a settings record: `colors`, `text`, every other block role (a level's own value
 * over its group's, unset leaves taken from the text), the inline roles (without inheritance),
 * and inline code filled from the code block.
 */
export function resolve(settings: unknown): Looks {
  const record = isPlain(settings) ? settings : {}
  const looks: Looks = {}
  looks.colors = fill(nodeAt(record, 'colors'), { primary: { light: null, dark: null }, secondary: { light: null, dark: null } }, 'colors')
  const text = fill(nodeAt(record, 'text'), defaults('text'), 'text')
  looks.text = withSizes(text, 'text', numberAt(text, 'font.size') ?? 11)
  for (const role of blockRoles) if (role !== 'text') looks[role] = blockLook(record, role, looks.text)
  for (const role of inlines) looks[role] = fill(nodeAt(record, role), defaults(role), role)
  const code = looks['code.inline']
  for (const path of codeInlineFromBlock) if (getPath(code, path) === null) setPath(code, path, getPath(looks['code.block'], path) ?? null)
  return looks
}

const numberedParts = ['column', 'row']

function withoutNumbered(own: unknown): Look {
  const copy = clonePlain(isPlain(own) ? own : {})
  for (const part of numberedParts) delete copy[part]
  return copy
}

/**
 * A role's look with a block's own settings (numbered table parts left out) laid over it, its
 * sizes in points worked out again; the look itself when the block sets nothing.
 */
export function ownStyle(looks: Looks, role: string, own: unknown): Look {
  const look = looks[role] ?? {}
  const layer = withoutNumbered(own)
  if (leafPaths(layer).length === 0) return look
  const textPt = numberAt(looks.text, 'sizePt') ?? 11
  const merged = withSizes(over(look, layer), role, textPt)
  if (role === 'text') merged.basePt = textPt
  return merged
}

/** The settings record with a role's node overlaid with a block's own settings. */
export function withOwn(settings: unknown, role: string, own: unknown): Look {
  const copy = clonePlain(isPlain(settings) ? settings : {})
  const layer = withoutNumbered(own)
  if (leafPaths(layer).length === 0) return copy
  return setPath(copy, role, over(nodeAt(copy, role), layer))
}

/** The parts of a block the style model reads. */
export interface StyledBlock {
  type: string
  level?: number
  kind?: string | null
  isOrdered?: boolean
  settings?: unknown
  blocks?: readonly StyledBlock[]
  hasHeader?: boolean
  looks?: readonly (readonly (unknown | null)[])[]
}

/** The role of a block, or null for blocks that have none (rules, empty lines). */
export function blockRole(block: StyledBlock): string | null {
  switch (block.type) {
    case 'paragraph':
      return 'text'
    case 'heading':
      return block.level && block.level >= 1 && block.level <= 6 ? `heading.${block.level}` : null
    case 'list':
      return `list.${block.kind ?? (block.isOrdered ? 'number' : 'bullet')}`
    case 'code':
      return 'code.block'
    case 'quote':
    case 'table':
    case 'image':
      return block.type
    default:
      return null
  }
}

/** The look of a block: its role's look with its own settings applied; null without a role. */
export function blockStyle(block: StyledBlock, looks: Looks): Look | null {
  const role = blockRole(block)
  if (!role || !looks[role]) return null
  return block.settings ? ownStyle(looks, role, block.settings) : looks[role]
}

/** The part of a look that sets text: a picture's caption, for any other role the look itself. */
export function textOf(role: string, look: Look): Look {
  if (role !== 'image') return look
  const caption = nodeAt(look, 'caption')
  return { ...caption, basePt: look.basePt }
}

/** The blocks, the first one excepted, that start on a new page. */
export function breaksBefore<T extends StyledBlock>(blocks: readonly T[], looks: Looks): Set<T> {
  const breaking = new Set<T>()
  blocks.forEach((block, index) => {
    if (index > 0 && getPath(blockStyle(block, looks), 'break.before') === 'page') breaking.add(block)
  })
  return breaking
}

/** The sizes of a look in points. */
export interface LookPoints {
  font: { size: number }
  letter: { spacing: number }
  margin: { top: number; bottom: number; left: number; right: number }
  gap: number
  indent: { first: number }
}

/** A look's sizes in points: margins, gap and first-line indent as multiples of the text size. */
export function points(look: Look): LookPoints {
  const size = numberAt(look, 'sizePt') ?? 0
  const base = numberAt(look, 'basePt') ?? 0
  const times = (path: string, fallback = 0) => base * (numberAt(look, path) ?? fallback)
  return {
    font: { size },
    letter: { spacing: (size * (numberAt(look, 'letter.spacing') ?? 0)) / 100 },
    margin: { top: times('margin.top'), bottom: times('margin.bottom'), left: times('margin.left'), right: times('margin.right') },
    gap: times('gap', itemGap),
    indent: { first: times('indent.first') },
  }
}

/**
 * The room left and right of a picture in points. An unset margin is none, except beside a
 * picture that text flows around at one side: there the unset margin on the text's side is
 * `wrapGap`.
 */
export function imageSides(look: Look, side?: 'left' | 'right' | null): { left: number; right: number } {
  const base = numberAt(look, 'basePt') ?? 0
  const room = (path: string, isTextSide: boolean) => base * (numberAt(look, path) ?? (isTextSide ? wrapGap : 0))
  return { left: room('margin.left', side === 'right'), right: room('margin.right', side === 'left') }
}

/** The bold weight of a weight: 300 heavier, at most 900. */
export function boldWeight(weight: number): number {
  return Math.min(900, weight + 300)
}

/** A heading's bold: its own weight when that is 600 or more, else the bold weight. */
export function headingBoldWeight(weight: number): number {
  return weight >= 600 ? weight : boldWeight(weight)
}

/** Where a table stands and how its borders are drawn. */
export interface TableFrame {
  place: 'center' | 'right' | null
  borderStyle: string
  isBorderless: boolean
  marginLeft: number
  marginRight: number
}

/** The frame of a table with its own settings. */
export function tableFrame(looks: Looks, own?: unknown): TableFrame {
  const look = ownStyle(looks, 'table', own)
  const align = textAt(look, 'align')
  const borderStyle = textAt(look, 'border.style') ?? 'solid'
  const { margin } = points(look)
  return {
    place: align === 'center' || align === 'right' ? align : null,
    borderStyle,
    isBorderless: borderStyle === 'none',
    marginLeft: margin.left,
    marginRight: margin.right,
  }
}

/**
 * The look of a table's header cells: the table's font in the bold role's weight (when set) or
 * the bold weight of the table's, then the header part's own values over it.
 */
export function headerLook(looks: Looks, own?: unknown): Look {
  const table = ownStyle(looks, 'table', own)
  const weight = numberAt(looks.bold, 'font.weight') ?? boldWeight(numberAt(table, 'font.weight') ?? 400)
  const look: Look = {
    font: { family: getPath(table, 'font.family') ?? null, weight, size: getPath(table, 'font.size') ?? null },
    letter: { spacing: getPath(table, 'letter.spacing') ?? null },
    color: getPath(table, 'color') ?? null,
    sizePt: table.sizePt,
    basePt: table.basePt,
  }
  const header = over(nodeAt(table, 'header'))
  const merged = over(look, header)
  const size = numberAt(header, 'font.size')
  if (size !== null) merged.sizePt = (numberAt(table, 'basePt') ?? 11) * size
  return merged
}

/** True when a look draws in the table's bold face: the table's family (or none) at its bold weight. */
export function isBoldFace(looks: Looks, own: unknown, look: Look): boolean {
  const table = ownStyle(looks, 'table', own)
  const family = getPath(look, 'font.family')
  const isFamily = family === null || family === undefined || family === getPath(table, 'font.family')
  return isFamily && numberAt(look, 'font.weight') === boldWeight(numberAt(table, 'font.weight') ?? 400)
}

/**
 * A cell's own look from its table's settings: its column's part (a header cell without its
 * weight), the header part for a header cell, then its row's part; null when nothing is set.
 * Rows and columns count from 0 here and from 1 in the settings; a header row is row 1.
 */
export function cellLook(tableSettings: unknown, row: number, column: number, isHeader: boolean): Look | null {
  const columnPart = clonePlain(nodeAt(tableSettings, `column.${column + 1}`))
  if (isHeader && isPlain(columnPart.font)) {
    delete columnPart.font.weight
    if (Object.keys(columnPart.font).length === 0) delete columnPart.font
  }
  const look = over(columnPart, isHeader ? nodeAt(tableSettings, 'header') : {}, nodeAt(tableSettings, `row.${row + 1}`))
  return leafPaths(look).length ? look : null
}

/** The CSS variable of a group's parameter: "--text--font-size", "--table-header--font-family". */
export function cssVar(group: string, key: string): string {
  return `--${group.replace(/\./g, '-')}--${key.replace(/\./g, '-')}`
}

/** The marks of a run the style model reads. */
export interface StyledRun {
  isBold?: boolean
  isItalic?: boolean
  isStrike?: boolean
  link?: string | null
  color?: string | null
  background?: string | null
}

/** How a run draws inside its block. */
export interface RunLook {
  fontRole: string | null
  isBold: boolean
  color: string | null
  background: string | null
  size: number | null
  letterSpacing: number | null
}

/**
 * The look of a run: the inline roles that apply (bold, italic, strikethrough, link in that
 * order) multiply their sizes, and the last one that sets a weight, colour, letter spacing or
 * family wins; the run's own span colours win over the roles'.
 */
export function runLook(looks: Looks, block: Look, run: StyledRun): RunLook {
  const applying = [run.isBold && 'bold', run.isItalic && 'italic', run.isStrike && 'strikethrough', run.link && 'link'].filter(
    (role): role is string => typeof role === 'string',
  )
  let factor = 1
  let weight: number | null = null
  let color: string | null = null
  let spacing: number | null = null
  let fontRole: string | null = null
  for (const role of applying) {
    const look = looks[role]
    factor *= numberAt(look, 'font.size') ?? 1
    weight = numberAt(look, 'font.weight') ?? weight
    color = textAt(look, 'color') ?? color
    spacing = numberAt(look, 'letter.spacing') ?? spacing
    if (textAt(look, 'font.family') !== null) fontRole = role
  }
  const blockPt = numberAt(block, 'sizePt') ?? 0
  const size = factor === 1 ? null : blockPt * factor
  const roleSpacing = spacing
  if (spacing === null && size !== null) spacing = numberAt(block, 'letter.spacing')
  const isNone = roleSpacing === null && !spacing
  return {
    fontRole,
    isBold: weight !== null ? weight >= 600 : !!run.isBold,
    color: run.color ?? color,
    background: run.background ?? null,
    size,
    letterSpacing: isNone ? null : ((size ?? blockPt) * (spacing ?? 0)) / 100,
  }
}

/** A face: a family at a weight. */
export interface Face {
  family: string
  weight: number
}

/**
 * The face of an inline role: inline code's own family and weight; for the others none when
 * they set neither, else their family or the text's and their weight or the text's (bold: the
 * bold weight of the text's).
 */
export function inlineFace(looks: Looks, role: string): Face | null {
  const look = looks[role]
  const family = textAt(look, 'font.family')
  const weight = numberAt(look, 'font.weight')
  if (role === 'code.inline') return { family: family ?? '', weight: weight ?? 400 }
  if (family === null && weight === null) return null
  const textWeight = numberAt(looks.text, 'font.weight') ?? 400
  return { family: family ?? textAt(looks.text, 'font.family') ?? '', weight: weight ?? (role === 'bold' ? boldWeight(textWeight) : textWeight) }
}

/** The family of every block role (a picture's is its caption's) and of the inline roles that set one. */
export function familiesOf(looks: Looks): Record<string, string> {
  const families: Record<string, string> = {}
  for (const role of blockRoles) {
    const family = textAt(looks[role], role === 'image' ? 'caption.font.family' : 'font.family')
    if (family !== null) families[role] = family
  }
  for (const role of inlines) {
    const family = textAt(looks[role], 'font.family')
    if (family !== null) families[role] = family
  }
  return families
}

/** A face that block settings comments add to a document, keyed by `ownFontKey`. */
export interface OwnFace extends Face {
  key: string
  role: string
}

/** The key of a face that a block's own settings add. */
export function ownFontKey(role: string, face: Face): string {
  return `own ${role} ${face.weight} ${face.family}`
}

function faceOf(look: Look): Face {
  return { family: textAt(look, 'font.family') ?? '', weight: numberAt(look, 'font.weight') ?? 400 }
}

function setsFace(layer: unknown): boolean {
  return getPath(layer, 'font.family') !== undefined || getPath(layer, 'font.weight') !== undefined
}

/**
 * The faces that block settings comments add (the fonts a PDF must embed beyond the roles'):
 * blocks with their own family or weight, table headers that are not the table's bold face,
 * and table rows of cell looks that set a face. Quotes are entered; each face is listed once.
 */
export function ownFaces(blocks: readonly StyledBlock[], looks: Looks): OwnFace[] {
  const found = new Map<string, OwnFace>()
  const add = (role: string, look: Look) => {
    const face = faceOf(look)
    const key = ownFontKey(role, face)
    if (!found.has(key)) found.set(key, { key, role, ...face })
  }
  const walk = (list: readonly StyledBlock[], depth: number) => {
    if (depth > 64) return
    for (const block of list) {
      if (block.type === 'quote' && block.blocks) walk(block.blocks, depth + 1)
      const role = blockRole(block)
      if (!role || !looks[role]) continue
      const look = ownStyle(looks, role, block.settings)
      if (setsFace(withoutNumbered(block.settings))) add(role, look)
      if (block.type !== 'table') continue
      const header = headerLook(looks, block.settings)
      if (block.hasHeader && !isBoldFace(looks, block.settings, header)) add(role, header)
      block.looks?.forEach((row, index) => {
        for (const cell of row) {
          if (!setsFace(cell)) continue
          const isHeaderRow = index === 0 && !!block.hasHeader
          const face = over(isHeaderRow ? header : look, cell)
          if (isHeaderRow && isBoldFace(looks, block.settings, face)) continue
          add(role, face)
        }
      })
    }
  }
  walk(blocks, 0)
  return [...found.values()]
}

/** The document's own light tones, each only when it names a colour other than the tones themselves. */
export function paperTones(looks: Looks): { primary: string | null; secondary: string | null } {
  const tone = (path: string) => {
    const value = textAt(looks.colors, path)
    return value && value !== 'primary' && value !== 'secondary' ? value : null
  }
  return { primary: tone('primary.light'), secondary: tone('secondary.light') }
}

function lightValue(color: string): string {
  return Object.hasOwn(documentColors, color) ? documentColors[color].light : color
}

/**
 * The looks as drawn on paper with the document's own tones: every "primary" or "secondary"
 * colour whose tone is set becomes that tone, a "primary" background too, and every block role
 * without a colour takes the secondary tone (quotes) or the primary one.
 */
export function paperLooks(looks: Looks): Looks {
  const tones = paperTones(looks)
  if (!tones.primary && !tones.secondary) return looks
  const copy = clonePlain(looks)
  const toneOf = (value: unknown) => (value === 'primary' ? tones.primary : value === 'secondary' ? tones.secondary : null)
  for (const [role, look] of Object.entries(copy)) {
    if (role === 'colors') continue
    for (const path of leafPaths(look)) {
      const name = path.split('.').pop()
      const value = getPath(look, path)
      const isColor = name === 'color' && !path.endsWith('background.color')
      const isBackground = path === 'background' || path.endsWith('background.color')
      if (isColor || (isBackground && value === 'primary')) {
        const tone = toneOf(value)
        if (tone) setPath(look, path, lightValue(tone))
      }
    }
    if (blockRoles.includes(role) && (look.color === null || look.color === undefined)) {
      const tone = role === 'quote' ? tones.secondary : tones.primary
      if (tone) look.color = lightValue(tone)
    }
  }
  return copy
}

/** The system monospace font's family key. */
export const systemMonospaceFamily = '\0monospace'

/** The Markdown view's look when nothing is set. */
export const markdownDefaults: Look = Object.freeze({
  font: { family: systemMonospaceFamily, weight: 400, size: 0.9 },
  letter: { spacing: 0 },
  line: { height: 1.55 },
  highlight: true,
}) as Look

/**
 * A role or group as the format sidebar shows it: the resolved look for most roles; the
 * Markdown view's settings over its defaults; a table header over the table's font; an inline
 * role filled from the text; a heading or list group as its first level without level settings.
 */
export function shown(settings: unknown, role: string): Look {
  const record = isPlain(settings) ? settings : {}
  if (role === 'markdown') return fill(nodeAt(record, 'markdown'), clonePlain(markdownDefaults), 'markdown')
  const looks = resolve(record)
  if (role === 'table.header') {
    const table = looks.table
    return over({ font: table.font, letter: table.letter, color: table.color }, headerLook(looks))
  }
  if (inlines.includes(role)) {
    const look = clonePlain(looks[role])
    const textWeight = numberAt(looks.text, 'font.weight') ?? 400
    const fallback = { font: { family: textAt(looks.text, 'font.family'), weight: role === 'bold' ? boldWeight(textWeight) : textWeight }, letter: { spacing: numberAt(looks.text, 'letter.spacing') }, color: getPath(looks.text, 'color') ?? null }
    for (const path of ['font.family', 'font.weight', 'letter.spacing', 'color']) if (getPath(look, path) === null) setPath(look, path, getPath(fallback, path) ?? null)
    return look
  }
  const group = groupOf(role)
  if (group && group.levels.length) {
    const first = group.path === 'heading' ? 'heading.1' : 'list.bullet'
    const plain = clonePlain(record)
    setPath(plain, group.path, withoutLevels(getPath(record, group.path), group))
    const look = resolve(plain)[first]
    return withSizes(over(look, withoutLevels(getPath(factoryStyle, group.path), group), withoutLevels(getPath(record, group.path), group)), first, numberAt(looks.text, 'sizePt') ?? 11)
  }
  return looks[role] ?? {}
}

function hasValue(record: unknown, path: string): boolean {
  const value = getPath(record, path)
  return value !== undefined && value !== null && !isPlain(value)
}

/**
 * Whether the sidebar marks a role's value as set here rather than inherited: set in the
 * settings for the role (unless a level repeats its group's value where the level has no
 * factory value of its own), or, with nothing set, a factory or built-in value of the role
 * itself rather than of its group.
 */
export function isOwnValue(settings: unknown, role: string, key: string): boolean {
  if (role === 'text') return true
  const group = parentOf(role)
  const groupValue = (record: unknown) => (group ? getPath(record, `${group.path}.${key}`) : undefined)
  if (hasValue(settings, `${role}.${key}`)) {
    if (group && !hasValue(factoryStyle, `${role}.${key}`)) {
      const inherited = hasValue(settings, `${group.path}.${key}`) ? groupValue(settings) : groupValue(factoryStyle)
      if (inherited !== undefined && inherited === getPath(settings, `${role}.${key}`)) return false
    }
    return true
  }
  if (group && hasValue(settings, `${group.path}.${key}`)) return false
  if (hasValue(factoryStyle, `${role}.${key}`)) return true
  if (group && hasValue(factoryStyle, `${group.path}.${key}`)) return false
  const builtIn = getPath(builtInDefaults(role === 'list' ? 'list.number' : role), key)
  return builtIn !== null && builtIn !== undefined && !(key === 'font.size' && builtIn === 1) && key !== 'break.before'
}

/** A group of the format sidebar. */
export interface SidebarGroup {
  key: string
  icon: string
  isCode: boolean
  isInline?: boolean
  isMarkdown?: boolean
}

/** The format sidebar's groups, in order; a group's name is the word `groups.<key>`. */
export const groups: readonly SidebarGroup[] = [
  { key: 'colors', icon: 'color', isCode: false },
  { key: 'text', icon: 'paragraph', isCode: false },
  { key: 'heading', icon: 'heading', isCode: false },
  ...[1, 2, 3, 4, 5, 6].map((level) => ({ key: `heading.${level}`, icon: `heading-${level}`, isCode: false })),
  { key: 'list', icon: 'lists', isCode: false },
  { key: 'list.number', icon: 'list-ordered', isCode: false },
  { key: 'list.bullet', icon: 'list-bullet', isCode: false },
  { key: 'list.task', icon: 'task', isCode: false },
  { key: 'quote', icon: 'quote', isCode: false },
  { key: 'table', icon: 'table', isCode: false },
  { key: 'table.header', icon: 'table-header', isCode: false },
  { key: 'image', icon: 'image', isCode: false },
  { key: 'code.block', icon: 'code-block', isCode: true },
  { key: 'running', icon: 'page-running', isCode: false },
  { key: 'bold', icon: 'bold', isCode: false, isInline: true },
  { key: 'italic', icon: 'italic', isCode: false, isInline: true },
  { key: 'strikethrough', icon: 'strikethrough', isCode: false, isInline: true },
  { key: 'code.inline', icon: 'code', isCode: true, isInline: true },
  { key: 'link', icon: 'link', isCode: false, isInline: true },
]

/** The Markdown view's group of the format sidebar, named by the word `groups.markdown`. */
export const markdownGroup: SidebarGroup = { key: 'markdown', icon: 'markdown', isCode: true, isMarkdown: true }

/** How a word is looked up: a text, a node whose own name stands under '', or nothing. */
export type WordLookup = (key: string) => unknown

/** The word of a key (`page.size.a4`, `editor.page.gap`, `groups.heading`): a text, or a node's own name. */
export function wordText(lookup: WordLookup, key: string): string | null {
  const found = lookup(key)
  if (typeof found === 'string') return found
  if (isPlain(found) && typeof found[''] === 'string') return found['']
  return null
}

/** The name of a sidebar group: the word `groups.<key>`. */
export function groupName(lookup: WordLookup, key: string): string | null {
  return wordText(lookup, `groups.${key}`)
}

/**
 * The label of a parameter within a group: the group's own word for it where there is a text
 * (`groups.image.caption.font.size`), else the general `params.<param>`, with the name of a
 * part of the group dropped from its front (`caption.font.size` → `params.font.size`).
 */
export function paramName(lookup: WordLookup, group: string, param: string): string | null {
  const own = lookup(`groups.${group}.${param}`)
  if (typeof own === 'string') return own
  const owner = groupOf(group)
  const part = param.split('.')[0]
  const general = owner && owner.parts[part] ? param.slice(part.length + 1) : param
  return wordText(lookup, `params.${general}`)
}
