/**
 * The document style schema: the vocabulary of a document's look. It names every parameter a
 * style group may carry, with its kind, range, step and factory value, the tree of style
 * groups with the parameters each takes, and the page settings. Settings comments, the format
 * sidebar, the style model and the importers all walk this one table; it never changes after
 * load.
 */
import { documentColors } from '../colors'
import { paperSizes } from './paper'
import { isRunningRow } from './running-row'

export * from './paper'
export { isRunningRow } from './running-row'

/** What kind of value a parameter holds; a descriptor without a kind is a word list or a number. */
export type ParamKind = 'family' | 'weight' | 'color' | 'pattern' | 'paper' | 'row' | 'check'

/** How one settable leaf is checked, offered and written. */
export interface ParamSpec {
  kind?: ParamKind
  /** The allowed words, in the order the interface offers them. */
  words?: readonly string[]
  unit?: '×' | 'pt' | '%' | 'px'
  step?: number
  /** Rounding of typed values; `step` when absent. */
  typedStep?: number
  shiftStep?: number
  decimals?: number
  min?: number
  max?: number
  /** Settable only in a block's own settings comment. */
  isBlockOnly?: boolean
  /** The factory value, where the schema stores one (page settings). */
  factory?: string | number
}

/** A value that may stand in a settings record. */
export type SettingValue = string | number | boolean

/** A nested settings record: group, (level,) parameter path, leaf. */
export type SettingsRecord = { [key: string]: SettingsRecord | SettingValue }

/** A part stored inside its group: a table's header, columns and rows, a picture's caption. */
export interface StylePart {
  path: string
  takes: readonly string[]
  over: Readonly<Record<string, ParamSpec>>
  isNumbered: boolean
  isShownApart: boolean
}

/** A style group of the schema, in the shape every walker of the schema uses. */
export interface StyleGroup {
  path: string
  takes: readonly string[]
  over: Readonly<Record<string, ParamSpec>>
  isInline: boolean
  parts: Readonly<Record<string, StylePart>>
  levels: readonly string[]
}

/** Anything that takes parameters: a group or one of its parts. */
export type ParamTaker = Pick<StyleGroup, 'takes' | 'over'>

interface GroupNodeSpec {
  takes: readonly string[]
  over?: Record<string, ParamSpec>
  isPart?: boolean
  isNumbered?: boolean
  isShownApart?: boolean
  isInline?: boolean
}

type ParamTree = { _?: ParamSpec; [name: string]: ParamTree | ParamSpec | undefined }
type GroupTree = { _?: GroupNodeSpec; [name: string]: GroupTree | GroupNodeSpec | undefined }

const multiple = { unit: '×', step: 0.05, shiftStep: 0.25, decimals: 2 } as const
const pointSize = { unit: 'pt', step: 0.5, shiftStep: 2, decimals: 1 } as const
const color: ParamSpec = { kind: 'color' }
const sides: readonly string[] = ['left', 'center', 'right']

/** The parameter tree, in parameter order (the order in which every group lists them). */
const params: ParamTree = {
  font: {
    family: { _: { kind: 'family' } },
    weight: { _: { kind: 'weight', min: 1, max: 1000, step: 1, decimals: 0 } },
    size: { _: { ...multiple, min: 0.5, max: 4 } },
  },
  letter: { spacing: { _: { unit: '%', min: -9.5, max: 999, step: 0.5, shiftStep: 5, decimals: 1 } } },
  color: { _: color },
  primary: { light: { _: color }, dark: { _: color } },
  secondary: { light: { _: color }, dark: { _: color } },
  background: { color: { _: color } },
  line: { height: { _: { ...multiple, min: 0.8, max: 3 } } },
  margin: {
    top: { _: { ...multiple, min: 0, max: 4 } },
    bottom: { _: { ...multiple, min: 0, max: 4 } },
    left: { _: { ...multiple, min: 0, max: 9 } },
    right: { _: { ...multiple, min: 0, max: 9 } },
  },
  gap: { _: { ...multiple, min: 0, max: 4 } },
  marker: {
    symbol: { _: { words: ['disc', 'circle', 'square', 'dash', 'triangle', 'arrow', 'star', 'check'] } },
    color: { _: color },
    size: { _: { ...multiple, min: 0.5, max: 3 } },
  },
  indent: { first: { _: { ...multiple, min: 0, max: 4 } } },
  align: { _: { words: ['left', 'center', 'right', 'justify'] } },
  wrap: { _: { words: ['text'] } },
  width: { _: { unit: 'pt', min: 8, max: 2000, step: 1, shiftStep: 10, decimals: 0 } },
  shadow: { _: { words: ['none', 'narrow', 'wide'] } },
  theme: {
    separate: { _: { words: ['default', 'custom', 'none'] } },
    light: { _: { kind: 'pattern' } },
    dark: { _: { kind: 'pattern' } },
  },
  border: { style: { _: { words: ['solid', 'dashed', 'dotted', 'double', 'none'] } } },
  padding: {
    vertical: { _: { ...pointSize, min: 0, max: 24 } },
    horizontal: { _: { ...pointSize, min: 0, max: 24 } },
  },
  break: { before: { _: { words: ['page', 'auto'] } } },
}

/** What a block role takes by default: font, letter, color, line, margin, align and break. */
const blockTakes = ['font', 'letter', 'color', 'line', 'margin', 'align', 'break'] as const
const inlineTakes = ['font', 'letter', 'color'] as const
const inline = (): GroupTree => ({ _: { takes: inlineTakes, isInline: true } })

/** The tree of style groups, in schema order. */
const groups: GroupTree = {
  colors: { _: { takes: ['primary', 'secondary'] } },
  text: {
    _: {
      takes: [...blockTakes, 'indent'],
      over: { 'font.size': { ...pointSize, min: 8, max: 24 } },
    },
  },
  heading: {
    _: { takes: ['font.family', 'font.weight', 'letter', 'color', 'line', 'margin', 'indent', 'align'] },
    ...Object.fromEntries([1, 2, 3, 4, 5, 6].map((level) => [String(level), { _: { takes: [...blockTakes, 'indent'] } }])),
  },
  list: {
    _: { takes: ['font', 'letter', 'color', 'line', 'margin', 'gap', 'align'] },
    number: { _: { takes: [...blockTakes, 'gap'] } },
    bullet: { _: { takes: [...blockTakes, 'gap', 'marker'] } },
    task: { _: { takes: [...blockTakes, 'gap', 'marker.size'] } },
  },
  quote: { _: { takes: blockTakes } },
  table: {
    _: { takes: [...blockTakes, 'border', 'padding'], over: { align: { words: sides } } },
    header: { _: { takes: inlineTakes, isPart: true, isShownApart: true } },
    column: { _: { takes: inlineTakes, isPart: true, isNumbered: true } },
    row: { _: { takes: inlineTakes, isPart: true, isNumbered: true } },
  },
  image: {
    _: {
      takes: ['margin', 'align', 'wrap', 'width', 'shadow', 'theme'],
      over: {
        align: { words: sides },
        wrap: { isBlockOnly: true },
        width: { isBlockOnly: true },
        'theme.separate': { isBlockOnly: true },
        'theme.light': { isBlockOnly: true },
        'theme.dark': { isBlockOnly: true },
      },
    },
    caption: { _: { takes: ['font', 'color'], isPart: true } },
  },
  code: {
    block: { _: { takes: ['font', 'letter', 'color', 'line', 'margin', 'break'] } },
    inline: inline(),
  },
  running: { _: { takes: ['font', 'letter', 'color', 'line'] } },
  bold: inline(),
  italic: inline(),
  strikethrough: inline(),
  link: inline(),
}

const pageMargin = (factory: number): ParamSpec => ({ unit: 'pt', min: 0, max: 144, step: 4, shiftStep: 36, decimals: 0, factory })
const rowSpec: ParamSpec = { kind: 'row' }

/** The page settings, in schema order. */
const page: ParamTree = {
  size: { _: { kind: 'paper', words: Object.keys(paperSizes), min: 144, max: 1440, step: 1, shiftStep: 72, decimals: 0, factory: 'a4' } },
  orientation: { _: { words: ['portrait', 'landscape'], factory: 'portrait' } },
  margin: { top: { _: pageMargin(48) }, bottom: { _: pageMargin(48) }, left: { _: pageMargin(64) }, right: { _: pageMargin(64) } },
  header: { content: { _: rowSpec }, first: { _: rowSpec }, margin: { _: { unit: 'pt', min: 0, max: 144, step: 4, decimals: 0, factory: 20 } } },
  footer: { content: { _: rowSpec }, first: { _: rowSpec }, margin: { _: { unit: 'pt', min: 0, max: 144, step: 4, decimals: 0, factory: 20 } } },
}

/** The document settings comment's first line: the mark and the prefix of the version number. */
export const settingsLine = { mark: 'scrivelle', version: 'v' } as const

/** The whole schema tree, as data. */
export const schema = { line: { _: settingsLine }, params, groups, page } as const

/** The factory values of the document style (the page's are in the page descriptors). */
export const factoryStyle: SettingsRecord = {
  text: { font: { size: 11 }, line: { height: 1.6 }, margin: { top: 0.45, bottom: 0.45 } },
  heading: {
    font: { weight: 700 },
    line: { height: 1.3 },
    margin: { top: 1.2, bottom: 0.45 },
    1: { font: { size: 1.6 }, margin: { bottom: 0.4 } },
    2: { font: { size: 1.3 }, margin: { top: 1.15 } },
    3: { font: { size: 1.15 }, margin: { top: 1.25 } },
    4: { font: { size: 1.05 }, margin: { top: 1.25 } },
    5: { font: { weight: 600 } },
    6: { font: { weight: 500 } },
  },
  list: { gap: 0.2, bullet: { marker: { size: 1.5 } }, task: { marker: { size: 1.1 } } },
  table: { border: { style: 'solid' }, padding: { vertical: 3, horizontal: 6 } },
  image: { caption: { font: { size: 0.9 } }, margin: { top: 0.9, bottom: 0.9 } },
  code: { block: { font: { family: 'Source Code Pro', size: 0.9 }, line: { height: 1.75 }, margin: { top: 0.45, bottom: 0.45 } } },
  running: { font: { size: 0.8 } },
}

function isNode<T extends object>(value: unknown): value is T {
  return typeof value === 'object' && value !== null
}

/** Leaf descriptors of a tree, with their dotted paths, in tree order. */
function leavesOf(tree: ParamTree, prefix = ''): [string, ParamSpec][] {
  const found: [string, ParamSpec][] = []
  for (const [name, child] of Object.entries(tree)) {
    if (name === '_' || !isNode<ParamTree>(child)) continue
    const path = prefix + name
    if (child._) found.push([path, child._])
    found.push(...leavesOf(child, path + '.'))
  }
  return found
}

const paramList = leavesOf(params)
const paramTable = new Map(paramList)
const pageList = leavesOf(page, 'page.')
const pageTable = new Map(pageList)

function buildGroups(tree: GroupTree, prefix: string, into: StyleGroup[]): void {
  for (const [name, child] of Object.entries(tree)) {
    if (name === '_' || !isNode<GroupTree>(child)) continue
    const path = prefix + name
    const spec = child._
    if (!spec) {
      buildGroups(child, path + '.', into)
      continue
    }
    const parts: Record<string, StylePart> = {}
    const levels: string[] = []
    const group: StyleGroup = { path, takes: spec.takes, over: spec.over ?? {}, isInline: !!spec.isInline, parts, levels }
    into.push(group)
    for (const [sub, node] of Object.entries(child)) {
      if (sub === '_' || !isNode<GroupTree>(node) || !node._) continue
      const subSpec = node._ as GroupNodeSpec
      if (subSpec.isPart) {
        parts[sub] = {
          path: `${path}.${sub}`,
          takes: subSpec.takes,
          over: subSpec.over ?? {},
          isNumbered: !!subSpec.isNumbered,
          isShownApart: !!subSpec.isShownApart,
        }
      } else levels.push(`${path}.${sub}`)
    }
    for (const sub of Object.keys(child)) {
      const node = child[sub]
      if (sub !== '_' && isNode<GroupTree>(node) && node._ && !(node._ as GroupNodeSpec).isPart) buildGroups({ [sub]: node }, path + '.', into)
    }
  }
}

const groupList: StyleGroup[] = []
buildGroups(groups, '', groupList)

/** The style groups in schema order, levels right after their group. */
export const styleGroups: readonly StyleGroup[] = groupList

const groupTable = new Map(groupList.map((group) => [group.path, group]))
for (const group of groupList)
  for (const part of Object.values(group.parts))
    if (part.isShownApart)
      groupTable.set(part.path, { path: part.path, takes: part.takes, over: part.over, isInline: false, parts: {}, levels: [] })

/**
 * The group definition of a path: a style group, or a part shown apart as a group of its own
 * ("table.header"); null for anything else.
 */
export function groupOf(path: string): StyleGroup | null {
  return groupTable.get(path) ?? null
}

function takesParam(taker: ParamTaker, path: string): boolean {
  return taker.takes.some((take) => path === take || path.startsWith(take + '.'))
}

/** The parameter paths a group or part accepts, in parameter order. */
export function groupParams(taker: ParamTaker): string[] {
  return paramList.filter(([path]) => takesParam(taker, path)).map(([path]) => path)
}

/** The definition of a parameter for a group or part (its `over` entry laid over it), or null. */
export function paramSpec(taker: ParamTaker | null, path: string): ParamSpec | null {
  const general = paramTable.get(path)
  if (!taker || !general || !takesParam(taker, path)) return null
  const over = taker.over[path]
  return over ? { ...general, ...over } : general
}

/** True when a parameter may be set only in a block's own settings comment. */
export function isBlockOnly(spec: ParamSpec | null): boolean {
  return !!spec?.isBlockOnly
}

/** The factory page settings (keys without a factory value, the running rows, are absent). */
export const factoryPageSettings: SettingsRecord = (() => {
  const settings: SettingsRecord = {}
  for (const [path, spec] of pageList) if (spec.factory !== undefined) setPath(settings, path.slice('page.'.length), spec.factory)
  return settings
})()

/** The default document style: the factory style values with the factory page settings. */
export const factoryDocumentStyle: SettingsRecord = { ...factoryStyle, page: factoryPageSettings }

/** The page parameter paths in schema order. */
export const pageParams: readonly string[] = pageList.map(([path]) => path)

/** The definition of a page parameter, or null for any other path. */
export function pageParamSpec(path: string): ParamSpec | null {
  return pageTable.get(path) ?? null
}

function decimalsOf(spec: ParamSpec): number {
  if (spec.decimals !== undefined) return spec.decimals
  const step = String(spec.typedStep ?? spec.step ?? 1)
  const point = step.indexOf('.')
  return point < 0 ? 0 : step.length - point - 1
}

/**
 * A typed number: trimmed, the first "," read as a point, everything but digits, points and
 * signs dropped, then rounded to the typed step, clamped and cut to the kept decimals. Null
 * when no number is left.
 */
export function roundToStep(spec: ParamSpec, text: string): number | null {
  const cleaned = text.trim().replace(',', '.').replace(/[^0-9.+-]/g, '')
  if (!/\d/.test(cleaned)) return null
  let value = Number(cleaned)
  if (!Number.isFinite(value)) return null
  const step = spec.typedStep ?? spec.step
  // Halves round away from zero, and a hair is added so that 0.475 / 0.05 (9.4999…) counts as a half.
  if (step) value = Math.sign(value) * Math.round(Math.abs(value / step) + 1e-9) * step
  if (spec.min !== undefined) value = Math.max(spec.min, value)
  if (spec.max !== undefined) value = Math.min(spec.max, value)
  const rounded = Number(value.toFixed(decimalsOf(spec)))
  return Object.is(rounded, -0) ? 0 : rounded
}

const hexColor = /^#[0-9a-f]{6}$/
const paperSize = /^(\d+)x(\d+)$/
const decimalNumber = /^-?\d+(?:\.\d+)?$/

/** A picture-name pattern, cleaned: the characters a file name cannot hold removed, exactly one "*". */
function picturePattern(text: string): string | null {
  const cleaned = text.replace(/[\\:?"<>|]/g, '').trim()
  return cleaned.split('*').length === 2 ? cleaned : null
}

/**
 * The value to store for a parameter, or null when the value is refused: a family as given, a
 * weight as an integer 1–1000, a colour lower-cased when it names a palette colour, is
 * "#rrggbb" or one of the words, a running row or picture-name pattern when it is one, a paper
 * as "<W>x<H>" within the limits or one of its words, a word of the list, or a decimal number
 * within range (out of range is refused, not clamped) rounded to the step.
 */
export function checkValue(spec: ParamSpec | null, value: SettingValue | null | undefined): SettingValue | null {
  if (!spec || value === null || value === undefined) return null
  if (spec.kind === 'check') return typeof value === 'boolean' ? value : null
  const text = String(value)
  switch (spec.kind) {
    case 'family':
      return text
    case 'weight': {
      if (!/^\d+$/.test(text)) return null
      const weight = Number(text)
      return weight >= 1 && weight <= 1000 ? weight : null
    }
    case 'color': {
      const lower = text.toLowerCase()
      return Object.hasOwn(documentColors, lower) || hexColor.test(lower) || spec.words?.includes(lower) ? lower : null
    }
    case 'row':
      return isRunningRow(text) ? text : null
    case 'pattern':
      return picturePattern(text)
    case 'paper': {
      if (spec.words?.includes(text)) return text
      const size = paperSize.exec(text)
      if (!size) return null
      const inRange = (n: number) => n >= (spec.min ?? 0) && n <= (spec.max ?? Infinity)
      return inRange(Number(size[1])) && inRange(Number(size[2])) ? text : null
    }
  }
  if (spec.words) return spec.words.includes(text) ? text : null
  if (!decimalNumber.test(text)) return null
  const number = Number(text)
  if ((spec.min !== undefined && number < spec.min) || (spec.max !== undefined && number > spec.max)) return null
  return roundToStep(spec, text)
}

/** A JSON string in which no ">" can close the HTML comment around it. */
function commentSafeString(text: string): string {
  return JSON.stringify(text).replace(/>/g, '\\u003e')
}

/**
 * A value as written in a settings comment: a family bare when it is only ASCII letters,
 * digits, "_" and "-", else a JSON string; rows and patterns always JSON strings; anything else
 * as its plain text.
 */
export function valueText(spec: ParamSpec | null, value: SettingValue): string {
  const text = String(value)
  if (spec?.kind === 'family') return /^[A-Za-z0-9_-]+$/.test(text) ? text : commentSafeString(text)
  if (spec?.kind === 'row' || spec?.kind === 'pattern') return commentSafeString(text)
  return text
}

/** The style groups a block's own settings may belong to (its block key). */
export const blockKeys: readonly string[] = [
  'text',
  'image',
  'heading.1',
  'heading.2',
  'heading.3',
  'heading.4',
  'heading.5',
  'heading.6',
  'code.block',
  'quote',
  'table',
  'list.number',
  'list.bullet',
  'list.task',
]

/** The style part (group, level or shown-apart part) of a path, or null. */
export const stylePartOf = groupOf
/** The parameter paths a part takes, in parameter order. */
export const paramsOf = groupParams
/** A parameter's descriptor merged with the part's `over` entry, or null. */
export const paramDescriptor = paramSpec
/** The page keys in schema order. */
export const pageKeys = pageParams
/** The descriptor of a page key, or null. */
export const pageDescriptor = pageParamSpec
/** Reads a value from its settings-comment text, or null when it is not acceptable. */
export function parseSettingValue(spec: ParamSpec | null, text: string | null | undefined): SettingValue | null {
  return checkValue(spec, text)
}
/** The text of a value in a settings comment. */
export const settingValueText = valueText

// ---- Plain helpers on nested settings objects, by dotted path ----

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value)
}

/** The value at a dotted path, or undefined. */
export function getPath(object: unknown, path: string): unknown {
  let node: unknown = object
  for (const key of path.split('.')) {
    if (!isPlainObject(node)) return undefined
    node = node[key]
  }
  return node
}

/** Sets the value at a dotted path, creating objects on the way; answers the object. */
export function setPath<T extends Record<string, unknown>>(object: T, path: string, value: unknown): T {
  const keys = path.split('.')
  let node: Record<string, unknown> = object
  for (const key of keys.slice(0, -1)) {
    if (!isPlainObject(node[key])) node[key] = {}
    node = node[key] as Record<string, unknown>
  }
  node[keys[keys.length - 1]] = value
  return object
}

/** Removes the leaf at a dotted path and every parent left empty; answers the object. */
export function deletePath<T extends Record<string, unknown>>(object: T, path: string): T {
  const keys = path.split('.')
  const trail: Record<string, unknown>[] = []
  let node: unknown = object
  for (const key of keys.slice(0, -1)) {
    if (!isPlainObject(node)) return object
    trail.push(node)
    node = node[key]
  }
  if (!isPlainObject(node)) return object
  delete node[keys[keys.length - 1]]
  for (let depth = trail.length - 1; depth >= 0; depth--) {
    const child = trail[depth][keys[depth]]
    if (isPlainObject(child) && Object.keys(child).length === 0) delete trail[depth][keys[depth]]
    else break
  }
  return object
}

/** A JSON deep copy; an empty object for null or undefined. */
export function clonePlain<T>(value: T): T {
  if (value === null || value === undefined) return {} as T
  return JSON.parse(JSON.stringify(value)) as T
}

/** The dotted paths of every leaf (arrays count as leaves), in key order. */
export function leafPaths(object: unknown, prefix = ''): string[] {
  if (!isPlainObject(object)) return []
  const paths: string[] = []
  for (const [key, value] of Object.entries(object)) {
    if (isPlainObject(value)) paths.push(...leafPaths(value, `${prefix}${key}.`))
    else paths.push(prefix + key)
  }
  return paths
}

/** A copy of the base with every leaf of each override that is not null or undefined set over it. */
export function mergeSettings<T extends Record<string, unknown>>(base: T | null | undefined, ...overrides: unknown[]): T {
  const merged = clonePlain(base ?? ({} as T))
  for (const override of overrides)
    for (const path of leafPaths(override)) {
      const value = getPath(override, path)
      if (value !== null && value !== undefined) setPath(merged, path, Array.isArray(value) ? clonePlain(value) : value)
    }
  return merged
}
