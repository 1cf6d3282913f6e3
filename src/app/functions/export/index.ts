/**
 * The one way the open document's Markdown text becomes a file of another format. TextPack and
 * TextBundle go to the bundle writers; every other format gets the document's blocks model,
 * its pictures in the kinds the format keeps, the document's own tones and the properties of
 * an imported source, and is written by its writer, loaded on first use.
 *
 * A writer has the form
 *
 *     (model: DocumentModel, title: string, markdown: string, options: WriterOptions) => string | Uint8Array (or a promise of either)
 *
 * where `title` is the document's name without its extension, `markdown` its whole text, and
 * `options` the export options completed here: `styles` (the resolved looks, with the document's
 * tones on paper), `pictures` (path → prepared picture, or null for a picture that could not be
 * read), `properties` (renewed for the format) and `checks` (PDF: the task-box colours). A text
 * result is written as UTF-8 without a byte-order mark. Each writer module is added to
 * `writerLoaders` (`./writers`), as a dynamic import, when it lands.
 */
import { imagePaths, toBlocksFromTree, type Block, type DocumentModel, type ImageThemes, type Run, type RunningRow } from '@/app/functions/blocks'
import type { Tree } from '@lezer/common'
import { bundleInfo, writeTextpack } from '@/app/functions/bundles'
import { readShapes } from '@/app/functions/pictures/shadows'
import { picturesOf, themeVariantPaths, type ImageStore, type Picture, type PictureKind } from '@/app/functions/pictures'
import { decodeForWriters } from '@/app/functions/pictures/decode'
import { withoutByteOrderMark } from '@/app/functions/formats'
import { touched } from '@/app/functions/formats/properties'
import { say } from '@/app/functions/words'
import { documentColors } from '@/config/document/colors'
import { paperLooks, paperTones, resolve, type Looks } from '@/config/document/schema/looks'
import type { Paper } from '@/config/document/schema'
import type { FontFiles } from '@/app/functions/fonts'
import type { Bundle } from '@/host'
import { exportFormatOf, writerLoaders } from './writers'

export { exportFormatOf, writerLoaders } from './writers'

/** The record every writer takes; `exportDocument` completes `pictures`, `styles`, `properties` and `checks`. */
export interface ExportOptions {
  styles?: Looks
  fontNames?: Record<string, string | null>
  paper?: Pick<Paper, 'width' | 'height'> & Partial<Pick<Paper, 'format'>>
  page?: Record<string, unknown>
  file?: string
  date?: string
  isHighlightTransparent?: boolean
  imageThemes?: { separate?: boolean; light?: unknown; dark?: unknown } | null
  fonts?: Record<string, FontFiles>
  checks?: { ring: string; fill: string }
  /** PDF: the interface language, which orders the CJK faces. */
  language?: string
  properties?: unknown
  images?: ImageStore
  readImage?: (path: string) => Promise<{ bytes: Uint8Array }> | { bytes: Uint8Array }
  pictures?: ReadonlyMap<string, Picture | null>
  /** The editor's finished syntax tree of the text, if it has one: the model is built from it without a parse. */
  tree?: Tree | null
}

/** The options as a writer receives them. */
export type WriterOptions = ExportOptions & { styles: Looks; pictures: ReadonlyMap<string, Picture | null> }

/** A format's writer. */
export type Writer = (model: DocumentModel, title: string, markdown: string, options: WriterOptions) => string | Uint8Array | Promise<string | Uint8Array>

/** What `exportDocument` answers: the file's bytes, or a TextBundle's parts. */
export type Exported = Uint8Array | { bundle: Bundle }

/** The picture kinds each format keeps; others are converted to PNG. Plain text keeps none and reads none. */
export const exportPictureKinds: Readonly<Record<string, readonly PictureKind[]>> = {
  html: ['png', 'jpeg', 'gif', 'bmp', 'webp', 'svg'],
  docx: ['png', 'jpeg', 'gif', 'bmp', 'svg'],
  odt: ['png', 'jpeg', 'gif', 'bmp', 'svg'],
  rtf: ['png', 'jpeg'],
  pdf: ['png', 'jpeg', 'svg'],
  txt: [],
}

const lightOf = (color: string) => (Object.hasOwn(documentColors, color) ? documentColors[color].light : color)

/** Puts the document's tones in place of the colour names "primary" and "secondary" in the model's runs. */
function toneModel(model: DocumentModel, tones: { primary: string | null; secondary: string | null }): void {
  if (!tones.primary && !tones.secondary) return
  const tone = (name: string | null) => (name === 'primary' ? tones.primary : name === 'secondary' ? tones.secondary : null)
  const toneRuns = (runs: Run[]) => {
    for (const run of runs) {
      if ('isBreak' in run) continue
      const color = tone(run.color)
      if (color) run.color = lightOf(color)
      if (run.background === 'primary' && tones.primary) run.background = lightOf(tones.primary)
    }
  }
  const toneRow = (row: RunningRow | null | undefined) => row?.cells.forEach(toneRuns)
  const walk = (blocks: Block[], depth: number): void => {
    if (depth > 64) return
    for (const block of blocks) {
      if (block.type === 'heading' || block.type === 'paragraph') toneRuns(block.runs)
      else if (block.type === 'quote') walk(block.blocks, depth + 1)
      else if (block.type === 'list') for (const item of block.items) walk(item.blocks, depth + 1)
      else if (block.type === 'table') for (const row of block.rows) row.forEach(toneRuns)
    }
  }
  walk(model.blocks, 0)
  for (const row of [model.running.header, model.running.footer, model.running.first?.header, model.running.first?.footer]) toneRow(row)
}

function themesOf(options: ExportOptions): ImageThemes | null {
  const themes = options.imageThemes
  if (!themes) return null
  return { separate: themes.separate === true, light: String(themes.light ?? '*'), dark: String(themes.dark ?? '*.dark') }
}

/**
 * The document in a format: "textpack" bytes, a "textbundle" record, or the bytes of the
 * format's writer. A writer's failure propagates; a picture that cannot be read does not fail.
 */
export async function exportDocument(text: string, format: string, name: string, options: ExportOptions = {}): Promise<Exported> {
  const kind = exportFormatOf(format)
  const store = options.images
  const themes = themesOf(options)
  if (kind === 'textpack' || kind === 'textbundle') {
    const extra = themes ? themeVariantPaths(text, themes) : []
    const pictures = store ? store.inUse(text, extra) : []
    if (kind === 'textpack') return writeTextpack(text, pictures, name)
    return { bundle: { text, images: pictures, info: bundleInfo } }
  }
  if (!Object.hasOwn(writerLoaders, kind)) throw { kind: 'io', message: say('messages.unsaved.format', { format: format.toUpperCase() }) }
  const load = writerLoaders[kind]
  if (!load) throw { kind: 'io', message: say('messages.unsaved.format', { format: say(`formats.${kind}`) }) }
  const writer = await load()
  text = withoutByteOrderMark(text)
  const looks = options.styles ? paperLooks(options.styles) : resolve({})
  const kinds = exportPictureKinds[kind] ?? []
  const { tree = null, ...given } = options
  const model = toBlocksFromTree(text, tree, {
    images: kinds.length > 0,
    withDark: kind === 'html',
    file: options.file ?? null,
    date: options.date ?? null,
    imageThemes: themes,
    isHighlightTransparent: options.isHighlightTransparent ?? false,
  })
  const tones = options.styles ? paperTones(options.styles) : { primary: null, secondary: null }
  toneModel(model, tones)
  const readImage = options.readImage ?? (async (path: string) => {
    const bytes = store?.get(path)
    if (!bytes) throw new Error(`No picture ${path}`)
    return { bytes }
  })
  const pictures = kinds.length > 0
    ? await picturesOf(imagePaths(model), async (path) => readImage(path), { kinds, svgPng: kind === 'docx', decode: decodeForWriters })
    : new Map<string, Picture | null>()
  // The shadow of a transparent picture follows its shape where the format can draw that.
  if (kind === 'pdf' || kind === 'html') await readShapes(model.blocks, looks, pictures).catch(() => {})
  const checks = options.checks && tones.secondary ? { ...options.checks, ring: lightOf(tones.secondary) } : options.checks
  const written = await writer(model, name, text, {
    ...given,
    styles: looks,
    pictures,
    properties: touched(options.properties ?? null, kind),
    ...(checks ? { checks } : {}),
  })
  return typeof written === 'string' ? new TextEncoder().encode(written) : written
}

export { writeHtml, bodyHtml, escapeHtml } from './html'
export { writeText } from './text'
export { flatBlocks, tabbedTaskMark } from './flat'
