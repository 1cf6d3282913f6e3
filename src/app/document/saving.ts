/**
 * The file state of the one document a window shows: its file, whether its text differs from
 * what was saved, saving on request and by itself, the questions where the file and the text
 * disagree, pictures beside a Markdown file, timed backup copies, and whether the window may
 * close. Every save, copy and reload runs in one serial queue, so no two writes overlap.
 */
import { failureWords, quietly } from '@/app/functions/failures'
import { lostFeaturesText, say } from '@/app/functions/words'
import { extensionOf, isBundleFormat, isMarkdownExtension, type FileFormat } from '@/app/functions/formats'
import type { Bundle, Encoding, Host, HostError } from '@/host'
import { copyName, folderOf, linkBase, relativePath, resolvePath, withoutExtension } from './paths'
import {
  freeName, isPictureBytes, isPicturePath, linkedPicturePaths, moveLinks, pictureStore, sameBytes, usedPictures,
  type PictureStore, type PictureThemes,
} from './pictures'

/** What `convert` answers: a foreign file's bytes, or a TextBundle's parts. */
export type Converted = Uint8Array | { bundle: Bundle }

/** The backup-copy settings while copies are on. */
export interface CopySettings {
  /** Minutes between copies. */
  interval: number
  /** The copy-name pattern. */
  format: string
}

/** The functions and settings a `DocumentSaving` works with. */
export interface SavingOptions {
  host: Host
  /** The document's file text as the editor holds it. */
  getText: () => string | undefined
  /** Its length, cheaper than the text. */
  getLength?: () => number
  onChange?: (state: { name: string; isEdited: boolean }) => void
  isAuto?: boolean
  convert?: (text: string, format: string, name: string, properties: unknown, images: PictureStore) => Converted | Promise<Converted>
  /** The document's look as one comparable string. */
  getLook?: () => string
  idle?: (callback: () => void) => void
  getFormats?: () => FileFormat[]
  getCopies?: () => CopySettings | null
  relink?: (moved: Map<string, string>) => void
  getImageThemes?: () => PictureThemes | null
  writeStyle?: () => void
  /** The Save command's shortcut as the user reads it. */
  saveKeys?: () => string
}

/** A document as `load` takes it. */
export interface LoadedDocument {
  path: string | null
  name: string
  text: string
  modified?: number | null
  directory?: string | null
  encoding?: Encoding | string
  format?: string | null
  properties?: unknown
  lost?: string[] | null
  images?: PictureStore | [string, Uint8Array][]
  source?: string | null
}

/** A file just written by a Save dialog. */
interface SavedFile {
  path: string | null
  name: string
  modified: number | null
}

const autosaveDelay = 400
const minute = 60_000

function problemOf(failure: unknown): HostError {
  if (typeof failure === 'object' && failure !== null && typeof (failure as HostError).kind === 'string') return failure as HostError
  return { kind: 'io', message: failure instanceof Error ? failure.message : String(failure) }
}

function problemText(problem: HostError): string {
  return failureWords(problem)
}

/** The file handling of one window's document. */
export class DocumentSaving {
  path: string | null = null
  name = ''
  directory: string | null = null
  encoding: string = 'utf-8'
  format: string | null = null
  source: string | null = null
  properties: unknown = null
  lost: string[] | null = null
  images: PictureStore = pictureStore()
  written: { folder: string | null; paths: Set<string>; store: PictureStore | null } = { folder: null, paths: new Set(), store: null }
  savedText = ''
  savedLook: string | null = null
  modified: number | null = null
  isEdited = false
  isConflict = false
  isFailing = false
  isEncodingRefused = false
  error: HostError | null = null
  duration = 0
  isAuto: boolean
  isPaused = false
  isChecking = false
  copied = 0
  isUncopied = false
  isCopyFailing = false

  private timer: ReturnType<typeof setTimeout> | null = null
  private copyTimer: ReturnType<typeof setTimeout> | null = null
  private waiting: Promise<boolean> | null = null
  private queue: Promise<unknown> = Promise.resolve()
  /** Counts loads, so that a write that ends after another document came leaves its state alone. */
  private generation = 0
  private readonly o: Required<Omit<SavingOptions, 'convert' | 'isAuto'>> & Pick<SavingOptions, 'convert'>

  constructor(options: SavingOptions) {
    const getText = options.getText
    this.o = {
      getLength: () => (getText() ?? '').length,
      onChange: () => {},
      getLook: () => '',
      idle: (callback) => void setTimeout(callback, 0),
      getFormats: () => [],
      getCopies: () => null,
      relink: () => {},
      getImageThemes: () => null,
      writeStyle: () => {},
      saveKeys: () => 'Ctrl+S',
      ...options,
    }
    this.isAuto = options.isAuto ?? true
    this.load({ path: null, name: say('untitled'), text: '' })
  }

  private get host(): Host {
    return this.o.host
  }

  private text(): string {
    return this.o.getText() ?? ''
  }

  /** A held document is never saved by itself: a conflict, lost features or a refused encoding. */
  get isHeld(): boolean {
    return this.isConflict || this.lost !== null || this.isEncodingRefused
  }

  /** Whether the look belongs to the file (a foreign format other than a bundle). */
  private get isLookInFile(): boolean {
    return this.format !== null && !isBundleFormat(this.format)
  }

  /** Takes a text the program itself made from the saved one as the saved text (the file still counts as saved). */
  takeAsSaved(text: string): void {
    this.savedText = text
    this.setEdited(this.isUnsaved())
  }

  private setEdited(isEdited: boolean): void {
    if (this.isEdited === isEdited) return
    this.isEdited = isEdited
    this.o.onChange({ name: this.name, isEdited })
  }

  // ---- State ----

  /** Makes this the state of a freshly opened, reloaded or saved document. */
  load(document: LoadedDocument): void {
    this.stopTimer()
    this.stopCopyTimer()
    this.generation++
    this.path = document.path
    this.name = document.name
    this.directory = document.directory ?? null
    this.encoding = document.encoding ?? 'utf-8'
    this.format = document.format ?? null
    this.source = document.source ?? null
    this.properties = document.properties ?? null
    this.lost = document.lost?.length ? [...document.lost] : null
    this.images = pictureStore(document.images)
    this.modified = document.modified ?? null
    this.savedText = document.text
    this.savedLook = this.isLookInFile ? this.o.getLook() : null
    this.isConflict = false
    this.isFailing = false
    this.isEncodingRefused = false
    this.isUncopied = false
    this.isCopyFailing = false
    this.copied = 0
    this.duration = 0
    this.waiting = null
    this.setEdited(false)
  }

  /**
   * Takes the current look as saved, once the editor has the loaded text and its settings. A
   * file with mixed or lone-CR line breaks is held by the editor with LF only; that form counts
   * as saved too, so an untouched file is neither called edited nor written.
   */
  opened(): void {
    this.savedLook = this.isLookInFile ? this.o.getLook() : null
    const text = this.text()
    if (text !== this.savedText && text === this.savedText.replace(/\r\n?/g, '\n')) this.savedText = text
  }

  /** Whether the text or the look differs from what was saved. */
  isUnsaved(): boolean {
    if (this.text() !== this.savedText) return true
    return this.savedLook !== null && this.o.getLook() !== this.savedLook
  }

  // ---- Edit tracking ----

  /** The user changed the editor's text. */
  edited(): void {
    if (this.isPaused) return
    // Only an edit that brings the text back to its saved length can have undone the changes;
    // every other is an edit at once, without comparing the whole text.
    if (this.o.getLength() === this.savedText.length) this.check()
    else this.setEdited(true)
    this.schedule()
  }

  private check(): void {
    if (this.isChecking) return
    this.isChecking = true
    this.o.idle(() => {
      this.isChecking = false
      if (!this.isPaused) this.setEdited(this.isUnsaved())
    })
  }

  /** The look changed; it counts only where the file holds it. */
  restyled(): void {
    if (this.isPaused || this.format === null) return
    this.setEdited(this.isUnsaved())
    if (this.isEdited) this.schedule()
  }

  // ---- Autosave ----

  /** Restarts the autosave timer, when autosave applies. */
  schedule(): void {
    if (!this.isAuto || this.path === null || this.isHeld) return
    this.stopTimer()
    this.timer = setTimeout(() => {
      this.timer = null
      void this.save()
    }, Math.max(autosaveDelay, this.duration))
  }

  setAuto(on: boolean): void {
    this.isAuto = on
    this.stopTimer()
    if (on && this.isEdited) this.schedule()
  }

  private stopTimer(): void {
    if (this.timer !== null) clearTimeout(this.timer)
    this.timer = null
  }

  // ---- Saving ----

  /** Saves the document: asked by the user, or by itself (automatic saves coalesce). */
  save({ isAsked = false }: { isAsked?: boolean } = {}): Promise<boolean> {
    this.stopTimer()
    if (this.path === null) return isAsked ? this.enqueue(() => this.saveNew()) : Promise.resolve(false)
    if (!isAsked && this.waiting) return this.waiting
    const task: Promise<boolean> = this.enqueue(async () => {
      if (this.waiting === task) this.waiting = null
      return this.write(isAsked)
    })
    if (!isAsked) this.waiting = task
    return task
  }

  /** Writes the document to its file; runs inside the queue. */
  async write(isAsked: boolean): Promise<boolean> {
    const path = this.path
    if (path === null) return false
    const generation = this.generation
    let text = this.text()
    const look = this.o.getLook()
    if (text === this.savedText && (this.savedLook === null || look === this.savedLook)) {
      // A Save the user asks for after another program deleted the file writes it again: the
      // words on screen would otherwise be on no disk while the window says they are saved.
      if (!isAsked || !(await this.isFileGone(path))) {
        this.setEdited(false)
        return true
      }
    }
    if (this.isHeld && !isAsked) return false
    if (this.lost) {
      const answer = await this.host.askToReplace(this.name, lostFeaturesText(this.lost))
      if (answer === 'markdown') return this.saveMarkdown()
      if (answer !== 'replace') return false
      this.lost = null
    }
    if (this.isConflict && !(await this.host.askToOverwrite(this.name))) return false
    if (generation !== this.generation) return false
    text = this.styled(this.text(), this.format ?? extensionOf(this.name))
    const start = Date.now()
    const token = this.isConflict ? null : this.modified
    let modified: number
    try {
      if (this.format === null) {
        text = await this.writeImages(text, path)
        modified = await this.host.writeFile(path, text, token, this.encoding)
      } else if (this.format === 'textbundle') {
        const converted = await this.converted(text, 'textbundle', this.name, this.properties, this.images)
        if (converted instanceof Uint8Array) throw { kind: 'io', message: 'A TextBundle needs its parts, not bytes.' }
        modified = await this.host.writeBundle(path, converted.bundle, token, this.encoding)
      } else {
        const converted = await this.converted(text, this.format, this.name, this.properties, this.images)
        if (!(converted instanceof Uint8Array)) throw { kind: 'io', message: 'This format is written as bytes.' }
        modified = await this.host.writeBytes(path, converted, token)
      }
    } catch (failure) {
      if (generation !== this.generation) return false
      return this.failed(problemOf(failure), isAsked)
    }
    if (generation !== this.generation) return true
    this.duration = Date.now() - start
    this.modified = modified
    this.savedText = text
    this.savedLook = this.isLookInFile ? look : null
    this.isConflict = false
    this.isFailing = false
    this.isEncodingRefused = false
    this.error = null
    this.setEdited(this.isUnsaved())
    this.keepCopy()
    return true
  }

  /** Whether the document's file is known to be missing; a time that cannot be read says nothing. */
  private async isFileGone(path: string): Promise<boolean> {
    const modified = await Promise.resolve()
      .then(() => this.host.fileModified(path))
      .catch((failure: unknown) => (quietly('watching')(failure), undefined))
    return modified === null
  }

  private async failed(problem: HostError, isAsked: boolean): Promise<boolean> {
    if (problem.kind === 'notEncodable') {
      const character = String(problem.character ?? '')
      if (await this.host.askToConvert(this.name, character)) {
        this.encoding = 'utf-8'
        this.isEncodingRefused = false
        return this.write(true)
      }
      this.isEncodingRefused = true
      return false
    }
    if (problem.kind === 'changed') {
      this.isConflict = true
      if (isAsked) return this.write(true)
      await this.host.tell(say('messages.changed.title', { name: this.name }), say('messages.changed.edits', { keys: this.o.saveKeys() }))
      return false
    }
    this.error = problem
    if (isAsked || !this.isFailing) {
      this.isFailing = true
      await this.host.tell(say('messages.unsaved.title', { name: this.name }), problemText(problem))
    }
    return false
  }

  private async converted(text: string, format: string, name: string, properties: unknown, images: PictureStore): Promise<Converted> {
    if (!this.o.convert) throw { kind: 'io', message: say('messages.unsaved.format', { format: say(`formats.${format}`) }) }
    return this.o.convert(text, format, name, properties, images)
  }

  /** The text with the style line of its settings comment written, for formats that carry it. */
  styled(text: string, format: string | null): string {
    if (format !== 'md' && format !== 'markdown' && !isBundleFormat(format)) return text
    this.o.writeStyle()
    return this.text()
  }

  // ---- Pictures beside a Markdown file ----

  /** Writes the store's pictures that the text uses beside the file; answers the text, relinked. */
  async writeImages(text: string, path: string): Promise<string> {
    const folder = folderOf(path)
    if (this.written.folder !== folder || this.written.store !== this.images) {
      this.written = { folder, paths: new Set(), store: this.images }
    }
    const used = usedPictures(text, this.images, this.o.getImageThemes())
    if (used.length === 0) return text
    const held = new Set(await this.host.heldBeside(path))
    // A picture written before that another program has since removed is written again: the
    // document still shows it, and the file would otherwise open without it.
    for (const [name] of used) if (!held.has(name)) this.written.paths.delete(name)
    const pictures = used.filter(([name]) => !this.written.paths.has(name))
    if (pictures.length === 0) return text
    const { written, moved } = await this.placeBeside(path, pictures, held)
    for (const [from, to] of moved) this.images.images.set(to, this.images.images.get(from)!)
    for (const name of written) this.written.paths.add(name)
    if (moved.size === 0) return text
    this.o.relink(moved)
    return this.text()
  }

  /**
   * Writes the store's pictures that a Markdown copy's text uses beside the copy; answers the
   * copy's text, its links moved where a picture of another document holds a name already. The
   * document's own store, links and written pictures stay as they are.
   */
  async imagesBesideCopy(text: string, path: string): Promise<string> {
    const pictures = usedPictures(text, this.images, this.o.getImageThemes())
    if (pictures.length === 0) return text
    const { moved } = await this.placeBeside(path, pictures, new Set(await this.host.heldBeside(path)))
    return moveLinks(text, moved)
  }

  /**
   * Puts pictures into the assets folder beside a Markdown file, which holds the `held` ones. One
   * already there with the same bytes is left; one there with other bytes belongs to someone
   * else and is never overwritten: the picture goes under a free name instead. Answers every
   * name now beside the file and the renames.
   */
  private async placeBeside(path: string, pictures: [string, Uint8Array][], held: ReadonlySet<string>): Promise<{ written: string[]; moved: Map<string, string> }> {
    const folder = folderOf(path)
    const toWrite: [string, Uint8Array][] = []
    const kept: string[] = []
    const moved = new Map<string, string>()
    const taken = new Set([...held, ...this.images.images.keys()])
    for (const [name, bytes] of pictures) {
      if (!held.has(name)) {
        toWrite.push([name, bytes])
        continue
      }
      const there = await this.host.readBytes(folder + name).then((read) => read.bytes, () => null)
      if (there && sameBytes(there, bytes)) {
        kept.push(name)
        continue
      }
      const renamed = freeName(name, taken)
      taken.add(renamed)
      moved.set(name, renamed)
      toWrite.push([renamed, bytes])
    }
    if (toWrite.length) await this.host.writeBeside(path, toWrite)
    return { written: [...kept, ...toWrite.map(([name]) => name)], moved }
  }

  // ---- Saving to a new file ----

  /** The Save dialog for a document without a file, or for Save As. */
  async saveNew(folder: string | null = this.directory, title = say('panels.save')): Promise<boolean> {
    let extension = this.format ?? (extensionOf(this.name) || 'md')
    const text = this.text()
    const usesPictures = usedPictures(text, this.images).length > 0
      || (this.path === null && linkedPicturePaths(text).some((link) => resolvePath(link, null) !== null))
    if (usesPictures && isMarkdownExtension(extension)) extension = 'textpack'
    return this.saveIn(this.o.getFormats(), extension, folder, title)
  }

  /** Saves through the Save dialog in one of the formats. */
  async saveIn(formats: FileFormat[], extension: string, folder: string | null, title: string): Promise<boolean> {
    let written = ''
    let linked: { text: string; images: PictureStore; moved: Map<string, string> } | null = null
    let result: (SavedFile & { extension: string }) | null
    try {
      result = await this.host.saveWithFormat(title, folder, withoutExtension(this.name), formats, extension, async (chosen, fileName) => {
        const text = this.styled(this.text(), chosen)
        if (isMarkdownExtension(chosen)) {
          written = text
          return new TextEncoder().encode(text)
        }
        if (isBundleFormat(chosen)) {
          linked = await this.takeLinked(text)
          written = linked.text
          return this.converted(linked.text, chosen, fileName, null, linked.images)
        }
        written = text
        return this.converted(text, chosen, fileName, this.properties, this.images)
      })
    } catch (failure) {
      await this.host.tell(say('messages.unsaved.title', { name: this.name }), problemText(problemOf(failure)))
      return false
    }
    if (!result) return false
    const format = isMarkdownExtension(result.extension) ? null : result.extension
    const took = linked as { text: string; images: PictureStore; moved: Map<string, string> } | null
    if (took) {
      this.images = took.images
      if (took.moved.size) this.o.relink(took.moved)
    }
    let text = written
    let file: SavedFile = result
    if (format === null) ({ text, file } = await this.besides(result, written))
    return this.saved(file, text, format, this.properties)
  }

  /**
   * After a Markdown file was written somewhere new: moves the links of pictures linked by path
   * so they still reach the same files, writes the store's pictures beside it, and writes the
   * file again when that changed the text.
   */
  async besides(file: SavedFile, text: string): Promise<{ text: string; file: SavedFile }> {
    if (!file.path) return { text, file }
    try {
      let after = this.relinkFrom(this.linkFolder(), file.path, text)
      after = await this.writeImages(after, file.path)
      if (after === text) return { text, file }
      const modified = await this.host.writeFile(file.path, after, file.modified, 'utf-8')
      return { text: after, file: { ...file, modified } }
    } catch (failure) {
      await this.host.tell(say('messages.unsaved.title', { name: file.name }), problemText(problemOf(failure)))
      return { text, file }
    }
  }

  /** Takes a newly written file as the document's file. */
  saved(file: SavedFile, text: string, format: string | null, properties: unknown): boolean {
    const images = this.images
    this.load({
      path: file.path,
      name: file.name,
      text,
      modified: file.modified,
      encoding: 'utf-8',
      format,
      properties: format !== null && !isBundleFormat(format) ? properties : null,
      images,
    })
    if (this.text() !== text) this.setEdited(true)
    this.o.onChange({ name: this.name, isEdited: this.isEdited })
    return true
  }

  /** Save As: the Save dialog in the document's folder. */
  saveAs(): Promise<boolean> {
    this.stopTimer()
    if (this.path === null) return this.save({ isAsked: true })
    const task = this.enqueue(() => this.saveNew(folderOf(this.path), say('panels.saveAs')))
    void task.then((isSaved) => {
      if (!isSaved && this.isAuto && this.isEdited) this.schedule()
    }, () => {})
    return task
  }

  /** Saves as a TextPack or TextBundle, for a document that should keep its pictures. */
  saveBundle(): Promise<boolean> {
    const formats = this.o.getFormats().filter((format) => isBundleFormat(format.extensions[0]))
    return this.enqueue(() => this.saveIn(formats, 'textpack', folderOf(this.path) ?? this.directory, say('panels.save')))
  }

  /** Saves the document as a new Markdown file, keeping the original as it is. */
  async saveMarkdown(): Promise<boolean> {
    const name = `${withoutExtension(this.name)}.md`
    const text = this.styled(this.text(), 'md')
    let saved: SavedFile | null
    try {
      saved = await this.host.saveAs(text, name, this.directory ?? folderOf(this.path))
    } catch (failure) {
      await this.host.tell(say('messages.unsaved.title', { name }), problemText(problemOf(failure)))
      return false
    }
    if (!saved) return false
    const { text: after, file } = await this.besides(saved, text)
    return this.saved(file, after, null, null)
  }

  // ---- Linked pictures ----

  /** The folder that the document's relative picture links start from (a TextBundle's own folder). */
  linkFolder(): string | null {
    return folderOf(linkBase(this.path, this.format))
  }

  /** The paths of pictures the text links that the store does not hold and that resolve. */
  linkedFiles(text: string): { link: string; file: string }[] {
    const files: { link: string; file: string }[] = []
    const base = linkBase(this.path, this.format)
    for (const link of linkedPicturePaths(text)) {
      if (this.images.images.has(link)) continue
      const file = resolvePath(link, base)
      if (file !== null) files.push({ link, file })
    }
    return files
  }

  /** Moves each linked picture's link so that it reaches the same file from `path`. */
  linkedFrom(path: string, text: string): { text: string; moved: Map<string, string> } {
    const moved = new Map<string, string>()
    for (const { link, file } of this.linkedFiles(text)) {
      const relative = relativePath(file, path)
      if (relative !== link) moved.set(link, relative)
    }
    return { text: moveLinks(text, moved), moved }
  }

  /** `linkedFrom` when the folder changed, telling the editor of the moved links. */
  relinkFrom(folder: string | null, path: string, text: string): string {
    if (folderOf(path) === folder) return text
    const { moved } = this.linkedFrom(path, text)
    if (moved.size === 0) return text
    this.o.relink(moved)
    return this.text()
  }

  /** Copies every picture linked by path into a new store, under its file name. */
  async takeLinked(text: string): Promise<{ text: string; images: PictureStore; moved: Map<string, string> }> {
    const images = pictureStore([...this.images.images])
    const moved = new Map<string, string>()
    const taken = new Set(images.images.keys())
    for (const { link, file } of this.linkedFiles(text)) {
      // Only a picture file goes into the bundle: a picture link that names another kind of file
      // (a key, a list of passwords) would otherwise carry it off inside a file that is passed on.
      if (moved.has(link) || !isPicturePath(file)) continue
      const read = await this.host.readBytes(file).catch((failure: unknown) => (quietly('linkedPicture')(failure), null))
      // A picture's name can sit on any file (a link in a folder from elsewhere may lead to a
      // key): only bytes that are a picture go into the bundle.
      if (!read || !isPictureBytes(read.bytes)) continue
      const name = freeName(`assets/${file.slice(Math.max(file.lastIndexOf('/'), file.lastIndexOf('\\')) + 1)}`, taken)
      taken.add(name)
      images.images.set(name, read.bytes)
      moved.set(link, name)
    }
    return { text: moveLinks(text, moved), images, moved }
  }

  // ---- The queue ----

  /** Runs the task after every task queued before it; one failed task never stops the queue. */
  enqueue<T>(task: () => Promise<T>): Promise<T> {
    const run = this.queue.then(task)
    this.queue = run.then(() => true, () => false)
    return run
  }

  /** Waits until every queued task has ended, including tasks queued meanwhile. */
  async drained(): Promise<void> {
    let tail: Promise<unknown>
    do {
      tail = this.queue
      await tail
    } while (tail !== this.queue)
  }

  // ---- Backup copies ----

  /** After a successful write: a copy is due, now or when the interval has passed. */
  keepCopy(): void {
    const copies = this.o.getCopies()
    if (!copies) return
    this.isUncopied = true
    if (this.copyTimer === null) this.awaitCopy(copies)
  }

  /** Restarts the copy timer for the given interval after the last copy. */
  awaitCopy({ interval }: { interval: number }): void {
    this.stopCopyTimer()
    const delay = Math.max(0, this.copied + interval * minute - Date.now())
    this.copyTimer = setTimeout(() => this.copy(), delay)
  }

  /** Makes a backup copy, when one is due. */
  copy(): void {
    this.stopCopyTimer()
    const copies = this.o.getCopies()
    const path = this.path
    if (!copies || !this.isUncopied || path === null) return
    this.isUncopied = false
    this.copied = Date.now()
    const name = copyName(withoutExtension(this.name), new Date(this.copied), copies.format)
    const generation = this.generation
    void this.enqueue(async () => {
      try {
        await this.host.keepCopy(path, name)
      } catch (failure) {
        if (this.isCopyFailing || generation !== this.generation) return
        this.isCopyFailing = true
        await this.host.tell(say('messages.uncopied.title', { name: this.name }), problemText(problemOf(failure)))
      }
    })
  }

  /** The interval setting changed: a running copy timer follows it. */
  retime(): void {
    const copies = this.o.getCopies()
    if (this.copyTimer !== null && copies) this.awaitCopy(copies)
  }

  private stopCopyTimer(): void {
    if (this.copyTimer !== null) clearTimeout(this.copyTimer)
    this.copyTimer = null
  }

  // ---- Closing ----

  /** Whether the window may close: saves or asks when there are unsaved words. */
  async release(): Promise<boolean> {
    this.stopTimer()
    await this.drained()
    if (!this.isUnsaved()) return true
    if (this.path !== null && !this.isHeld && this.isAuto) {
      if (await this.save()) return true
      return this.host.askToClose(this.name, this.error ?? { kind: 'io', message: say('messages.unsaved.unknown') })
    }
    if (this.path === null && this.text().trim() === '') return true
    const answer = await this.host.askToSave(this.name)
    if (answer === 'discard') return true
    if (answer === 'save') return this.save({ isAsked: true })
    return false
  }
}
