/**
 * Between the open document and the writers: the options every writer needs (looks, family
 * names per role, for PDF the font files), the values of the text's variables, the conversion
 * that saving uses for formats other than Markdown, and Save a Copy in any format. Fonts that
 * cannot be had are no error: the writers fall back to the built-in families and the user is told.
 */
import type { Tree } from '@lezer/common'
import { toBlocksFromTree } from '@/app/functions/blocks'
import type { ExportOptions, Exported } from '@/app/functions/export'
import { exportFormatOf } from '@/app/functions/export/writers'
import { extensionOf, isBundleFormat, isMarkdownExtension, withoutByteOrderMark, type FileFormat } from '@/app/functions/formats'
import { codeFamily, exportFamilyName, fontFilesFor, textFamily, type FontFiles } from '@/app/functions/fonts'
import { frontMatterValues } from '@/app/functions/markdown/front-matter'
import { say } from '@/app/functions/words'
import { readStored, writeStored } from '@/app/settings/storage'
import {
  blockRoles,
  boldWeight,
  headerLook,
  headingBoldWeight,
  inlineFace,
  inlines,
  isBoldFace,
  ownFaces,
  textOf,
  type Looks,
} from '@/config/document/schema/looks'
import type { Paper } from '@/config/document/schema'
import type { Host } from '@/host'
import { copyName, folderOf, linkBase, resolvePath, withoutExtension } from './paths'
import type { PictureStore, PictureThemes } from './pictures'
import type { DocumentSaving } from './saving'

/** The editor's look as the writers read it. */
export interface ExportLook {
  styles: Looks
  families?: Record<string, string>
  checks?: { ring: string; fill: string } | null
  isHighlightTransparent?: boolean
}

/** The look with the page, the paper and the picture settings. */
export interface FullLook extends ExportLook {
  page: Record<string, unknown>
  paper: Paper
  images: PictureThemes | null
}

/** The values of the text's variables. */
export interface DocumentValues {
  file: string
  date: string
  title: string | null
  author: string
  meta: Record<string, string>
}

export interface ExportingOptions {
  host: Host
  saving: DocumentSaving
  getTitle: () => string
  getText: () => string
  getFileText: () => string
  getStyledText?: () => string
  /** The editor's finished syntax tree when it is the tree of `text`, so that the blocks model needs no parse of its own. */
  getTree?: (text: string) => Tree | null
  getLook: () => ExportLook
  getPage: () => Record<string, unknown>
  getPaper: () => Paper
  getImageThemes: () => PictureThemes | null
  getFormats: () => FileFormat[]
  getCopyNaming: () => { date: boolean; format: string }
  /** The four faces of a family; the document fonts' loader by default. */
  fontFilesFor?: (family: string, weight: number, boldWeight: number) => Promise<FontFiles>
  /** A picture's bytes by its path; the store, then a file by its path, by default. */
  readImage?: (path: string, images: PictureStore) => Promise<{ bytes: Uint8Array }>
}

/** A face a writer needs, keyed by role or own-face key. */
interface NeededFace {
  role: string
  family: string
  weight: number
}

/** The writers' entry, loaded with the first export or copy: a window starts without them. */
async function exportDocument(...args: Parameters<typeof import('@/app/functions/export').exportDocument>): Promise<Exported> {
  return (await import('@/app/functions/export')).exportDocument(...args)
}

const headingRole = /^heading\.[1-6]$/
// A block settings comment that sets a face: after blanks, tabs and quote marks, "<!--" and "family:" or "weight:".
const ownFaceLine = /^[ \t>]*<!--.*\b(?:family|weight):/m

function messageOf(failure: unknown): string {
  if (typeof failure === 'string') return failure
  if (failure instanceof Error) return failure.message
  const record = failure as { message?: unknown; kind?: unknown } | null
  if (record && typeof record.message === 'string' && record.message) return record.message
  if (record && typeof record.kind === 'string') return record.kind
  return String(failure)
}

/** The program's own text and code families; the empty family is the text's. */
const isBuiltInFamily = (family: string) => family === '' || family === textFamily || family === codeFamily

/** Export options, conversion and copies of one window's document. */
export class DocumentExporting {
  /** A font fallback was told for the document shown last. */
  isFontProblemTold = false
  private readonly o: ExportingOptions

  constructor(options: ExportingOptions) {
    this.o = options
  }

  private get host(): Host {
    return this.o.host
  }

  /** The editor's syntax tree of `text`, or null. */
  private treeOf(text: string): Tree | null {
    return this.o.getTree?.(text) ?? null
  }

  /** The editor's look with the page, the paper and the picture settings. */
  look(): FullLook {
    return { ...this.o.getLook(), page: this.o.getPage(), paper: this.o.getPaper(), images: this.o.getImageThemes() }
  }

  /** What printing takes: the editor's text and the look. */
  printed(): { text: string; look: FullLook } {
    return { text: this.o.getText(), look: this.look() }
  }

  /** A copy of the picture theme settings. */
  imageThemes(): PictureThemes | null {
    const images = this.look().images
    return images ? { ...images } : null
  }

  /** A new document is shown: its font fallback has not been told. */
  opened(): void {
    this.isFontProblemTold = false
  }

  /** The values of the text's variables: file name, date, and the front matter's. */
  values(text?: string): DocumentValues {
    const modified = this.o.saving.modified
    const date = new Date(modified ?? Date.now()).toLocaleDateString()
    const file = this.o.getTitle()
    if (text === undefined) return { file, date, title: null, author: '', meta: {} }
    const front = frontMatterValues(withoutByteOrderMark(text))
    return { file, date, title: front.title ?? null, author: front.author ?? '', meta: { ...(front.meta ?? {}) } }
  }

  /** The faces in use: each block role's, each inline role's that has one, and those of block settings comments. */
  private faces(looks: Looks, text: string): Map<string, NeededFace> {
    const faces = new Map<string, NeededFace>()
    for (const role of blockRoles) {
      const look = looks[role]
      if (!look) continue
      const face = textOf(role, look).font as { family?: unknown; weight?: unknown } | undefined
      faces.set(role, { role, family: typeof face?.family === 'string' ? face.family : '', weight: typeof face?.weight === 'number' ? face.weight : 400 })
    }
    for (const role of inlines) {
      const face = inlineFace(looks, role)
      if (face) faces.set(role, { role, ...face })
    }
    const hasOwnLine = ownFaceLine.test(text)
    const hasOwnHeader = text.includes('|') && !isBoldFace(looks, undefined, headerLook(looks))
    if (hasOwnLine || hasOwnHeader) {
      for (const face of ownFaces(toBlocksFromTree(text, this.treeOf(text)).blocks, looks)) faces.set(face.key, { role: face.role, family: face.family, weight: face.weight })
    }
    return faces
  }

  /**
   * The export options of a format for a text. For PDF every face is loaded; a face that
   * cannot be had is left out, and `onFallback` hears the distinct reasons, one per line.
   */
  async options(format: string, { onFallback = () => {}, text = this.o.getText(), look = this.look() }: { onFallback?: (problems: string) => void; text?: string; look?: FullLook } = {}): Promise<ExportOptions> {
    const faces = this.faces(look.styles, text)
    const fontNames: Record<string, string | null> = {}
    for (const [key, face] of faces) fontNames[key] = exportFamilyName(face.family)
    const { file, date } = this.values()
    const base: ExportOptions = {
      styles: look.styles,
      fontNames,
      page: look.page,
      paper: look.paper,
      file,
      date,
      isHighlightTransparent: look.isHighlightTransparent ?? false,
      imageThemes: look.images ? { ...look.images } : null,
    }
    if (exportFormatOf(format) !== 'pdf') return base
    const load = this.o.fontFilesFor ?? fontFilesFor
    const fonts: Record<string, FontFiles> = {}
    const problems = new Set<string>()
    await Promise.all([...faces].map(async ([key, face]) => {
      if (!this.host.isApp && !isBuiltInFamily(face.family)) return
      const bold = headingRole.test(face.role) ? headingBoldWeight(face.weight) : face.role === 'bold' ? face.weight : boldWeight(face.weight)
      try {
        fonts[key] = await load(face.family, face.weight, bold)
      } catch (failure) {
        // The writer's own built-in families stand in for the default faces; only a chosen
        // family that cannot be had is a fallback the user hears of.
        if (!isBuiltInFamily(face.family)) problems.add(messageOf(failure))
      }
    }))
    if (problems.size) onFallback([...problems].join('\n'))
    const language = globalThis.document?.documentElement?.lang || undefined
    return { ...base, fonts, ...(look.checks ? { checks: look.checks } : {}), ...(language ? { language } : {}) }
  }

  /** Tells that the document's fonts were replaced by the built-in ones. */
  tellFallback(name: string, text: string): Promise<void> {
    return this.host.tell(say('messages.fonts.title', { name }), text)
  }

  /** A picture's bytes: from the store, else the file its path names. */
  private reader(images: PictureStore): (path: string) => Promise<{ bytes: Uint8Array }> {
    if (this.o.readImage) return (path) => this.o.readImage!(path, images)
    return async (path) => {
      const held = images.get(path)
      if (held) return { bytes: held }
      const file = resolvePath(path, linkBase(this.o.saving.path, this.o.saving.format))
      if (file === null) throw new Error(`The picture ${path} is not in the document.`)
      return { bytes: (await this.host.readBytes(file)).bytes }
    }
  }

  /** The document in a format, for the file handling; a font fallback is told once per document. */
  async convert(text: string, format: string, name: string, properties: unknown, images: PictureStore): Promise<Exported> {
    const title = withoutExtension(name)
    if (isBundleFormat(format)) return exportDocument(text, format, title, { images, imageThemes: this.imageThemes() })
    let fallback: string | null = null
    const options = await this.options(format, { text, onFallback: (problems) => void (fallback = problems) })
    const bytes = await exportDocument(text, format, title, { ...options, properties, images, readImage: this.reader(images), tree: this.treeOf(text) })
    if (fallback !== null && !this.isFontProblemTold) {
      this.isFontProblemTold = true
      void this.tellFallback(this.o.getTitle(), fallback).catch(() => {})
    }
    return bytes
  }

  /** Save a Copy: the Save dialog in every format, the copy written by the host's safe write. */
  async saveCopy(extension?: string): Promise<void> {
    const saving = this.o.saving
    const stem = withoutExtension(saving.name)
    const folder = folderOf(saving.path) ?? saving.directory
    const fallbackExtension = saving.format ?? (extensionOf(saving.name) || 'md')
    const naming = this.o.getCopyNaming()
    const proposed = naming.date ? copyName(stem, new Date(), naming.format) : stem
    const stored = readStored<unknown>('copy.extension', null)
    const chosenExtension = extension ?? (typeof stored === 'string' && stored ? stored : fallbackExtension)
    let fallback: string | null = null
    let markdown: string | null = null
    try {
      const result = await this.host.saveWithFormat(say('panels.saveCopy'), folder, proposed, this.o.getFormats(), chosenExtension, async (chosen, fileName) => {
        const title = withoutExtension(fileName)
        const fileText = this.o.getFileText()
        if (chosen === 'txt') return exportDocument(fileText, 'txt', title)
        if (isMarkdownExtension(chosen)) {
          markdown = (this.o.getStyledText ?? this.o.getFileText)()
          return new TextEncoder().encode(markdown)
        }
        if (isBundleFormat(chosen)) {
          const linked = await saving.takeLinked((this.o.getStyledText ?? this.o.getFileText)())
          return exportDocument(linked.text, chosen, title, { images: linked.images, imageThemes: this.imageThemes() })
        }
        const options = await this.options(chosen, { text: fileText, onFallback: (problems) => void (fallback = problems) })
        return exportDocument(fileText, chosen, title, { ...options, images: saving.images, readImage: this.reader(saving.images), tree: this.treeOf(fileText) })
      })
      if (!result) return
      writeStored('copy.extension', result.extension)
      if (markdown !== null && result.path && (result.extension === 'md' || result.extension === 'markdown')) {
        // The copy reaches the same linked files from its own folder, and the pictures the
        // document keeps by itself go beside it, as they do beside a Markdown file it is saved as.
        const moved = folderOf(result.path) !== saving.linkFolder() ? saving.linkedFrom(result.path, markdown).text : markdown
        const relinked = await saving.imagesBesideCopy(moved, result.path)
        if (relinked !== markdown) await this.host.writeFile(result.path, relinked, result.modified, 'utf-8')
      }
    } catch (failure) {
      await this.host.tell(say('messages.copy', { name: saving.name }), messageOf(failure)).catch(() => {})
      return
    }
    if (fallback !== null) await this.tellFallback(this.o.getTitle(), fallback).catch(() => {})
  }
}
