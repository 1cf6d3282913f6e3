/**
 * The blocks model: a document's Markdown text as a plain tree of blocks and styled runs, read
 * by the writers, the page layout, printing and the rich copy instead of Markdown.
 */

/** A nested settings record as the settings comments give it. */
export type Settings = Record<string, unknown>

/** A picture reference as written in the text. */
export interface Picture {
  path: string
  alt: string
  title: string
}

/** A piece of inline text with one set of marks; a picture run also carries `image`. */
export interface TextRun {
  text: string
  isBold: boolean
  isItalic: boolean
  isStrike: boolean
  isUnderline: boolean
  isCode: boolean
  link: string | null
  color: string | null
  background: string | null
  image?: Picture
}

/** A line break inside a block. */
export interface BreakRun {
  isBreak: true
}

export type Run = TextRun | BreakRun

export interface HeadingBlock {
  type: 'heading'
  level: number
  runs: Run[]
  from: number
  settings?: Settings
}

export interface ParagraphBlock {
  type: 'paragraph'
  runs: Run[]
  from: number
  settings?: Settings
}

export interface ImageBlock {
  type: 'image'
  path: string
  alt: string
  title: string
  from: number
  settings?: Settings
  darkPath?: string
}

export interface QuoteBlock {
  type: 'quote'
  blocks: Block[]
  settings?: Settings
}

export interface ListItem {
  task: boolean | null
  blocks: Block[]
}

export interface ListBlock {
  type: 'list'
  isOrdered: boolean
  start: number
  kind: 'number' | 'bullet' | 'task' | null
  items: ListItem[]
  settings?: Settings
}

export interface CodeBlock {
  type: 'code'
  text: string
  from: number
  start: number
  settings?: Settings
}

export interface RuleBlock {
  type: 'rule'
}

export type Alignment = 'left' | 'center' | 'right' | null

export interface TableBlock {
  type: 'table'
  align: Alignment[]
  rows: Run[][][]
  froms: number[][]
  dashes: number[]
  hasHeader?: false
  settings?: Settings
  looks?: (Settings | null)[][]
}

export interface EmptyBlock {
  type: 'empty'
  from: number
}

export type Block =
  | HeadingBlock
  | ParagraphBlock
  | ImageBlock
  | QuoteBlock
  | ListBlock
  | CodeBlock
  | RuleBlock
  | TableBlock
  | EmptyBlock

/** A running header or footer row as runs. */
export interface RunningRow {
  cells: Run[][]
  align: Alignment[]
  dashes: number[]
}

export interface Running {
  header: RunningRow | null
  footer: RunningRow | null
  first: { header: RunningRow | null; footer: RunningRow | null } | null
}

export interface FrontValues {
  title: string | null
  author: string | null
  meta: Record<string, string>
}

export interface DocumentModel {
  blocks: Block[]
  running: Running
  front: FrontValues
}

/** Picture themes: whether light and dark variants are kept apart, and their name patterns. */
export interface ImageThemes {
  separate: boolean
  light: string
  dark: string
}

export interface ToBlocksOptions {
  images?: boolean
  isHighlightTransparent?: boolean
  file?: string | null
  date?: string | null
  imageThemes?: ImageThemes | null
  withDark?: boolean
}
