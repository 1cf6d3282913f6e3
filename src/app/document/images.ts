/**
 * The pictures of the window's document as the interface meets them: displayable addresses for
 * the editor, pictures linked beside the document (read, watched and refreshed when another
 * program changes them), sizes for the page layout, and inserting picked, pasted and dropped
 * pictures — into the document's store or as links to their files — with the offer to shrink
 * large ones. Web pictures of an opened file are fetched into the store here too.
 */
import type { Tree } from '@lezer/common'
import { failureWords, quietly } from '@/app/functions/failures'
import { say } from '@/app/functions/words'
import { isBundleFormat } from '@/app/functions/formats'
import {
  ImageStore, dataUrlBytes, imageLinks, mimeTypeOf, pictureOf, themeVariantPaths, type ImageSettings,
} from '@/app/functions/pictures'
import { convertibleKind } from '@/app/functions/pictures/convertible'
import {
  cachedSize, imageSize, shrinkChoice, shrinkImage, shrinkKey, shrinkOptions, shrinkThreshold, type PixelSize,
} from '@/app/functions/pictures/shrink'
import { keepWebPictures, webPictureBudget } from '@/app/functions/pictures/web'
import type { Host, ImageSizeQuestion, PickedImage } from '@/host'
import { linkBase, relativePath, resolvePath } from './paths'
import { isPicturePath, sameBytes } from './pictures'
import type { DocumentSaving } from './saving'

// Decoding HEIC and TIFF pictures loads with its first use: a window starts without it.
type Decode = typeof import('@/app/functions/pictures/decode')
const decoding = (): Promise<Decode> => import('@/app/functions/pictures/decode')
const convertiblePixels: Decode['convertiblePixels'] = async (bytes) => (await decoding()).convertiblePixels(bytes)
const decodePixels: Decode['decodePixels'] = async (bytes) => (await decoding()).decodePixels(bytes)
const normalizePicture: Decode['normalizePicture'] = async (picture) => (await decoding()).normalizePicture(picture)

/** A picture to insert: its file name, its bytes and, for a file from disk, its path. */
export interface InsertedPicture {
  name: string
  bytes: Uint8Array
  path?: string
  type?: string
}

/** What `DocumentImages` needs of the editor. */
export interface ImagesEditor {
  fileText(): string | undefined
  insertImages(paths: readonly string[], place?: unknown): void
  setImagePath(pos: number, path: string): void
  picturesChanged(paths: readonly string[]): void
  relinkImages(moved: ReadonlyMap<string, string>): void
  /** The editor's finished syntax tree when it is the tree of `text`, else null. */
  modelTree?(text: string): Tree | null
}

/** Where the local-storage value of the shrink choice lives. */
export interface ChoiceStorage {
  getItem(key: string): string | null
  setItem(key: string, value: string): void
}

export interface DocumentImagesOptions {
  host: Host
  saving: DocumentSaving
  getEditor: () => ImagesEditor | null
  /** The width of the text column in CSS pixels. */
  getColumn: () => number
  /** The application's picture theme settings. */
  getThemes?: () => ImageSettings | null
  storage?: ChoiceStorage | null
  /** Makes a displayable address of bytes; object URLs by default. */
  makeUrl?: (bytes: Uint8Array, type: string) => string
  revokeUrl?: (url: string) => void
}

type Address = string | Promise<string> | null

function objectUrl(bytes: Uint8Array, type: string): string {
  return URL.createObjectURL(new Blob([bytes as Uint8Array<ArrayBuffer>], { type }))
}

function isDataPicture(path: string): boolean {
  return /^data:image\//i.test(path)
}

function messageOf(failure: unknown): string {
  return failureWords(failure)
}

/** Size in pixels of picture bytes: from their header, else decoded (HEIC and TIFF). */
async function measure(bytes: Uint8Array): Promise<PixelSize | null> {
  const picture = pictureOf(bytes)
  if (picture) return { width: picture.width, height: picture.height }
  const pixels = await decodePixels(bytes)
  return pixels ? { width: pixels.width, height: pixels.height } : null
}

/** The keeper of one window's document pictures; `forget` starts it over for another document. */
export class DocumentImages {
  /** Store path → the bytes an address was made from, and the address. */
  readonly urls = new Map<string, { bytes: Uint8Array; url: Address }>()
  /** File path → the address of a linked file. */
  readonly linked = new Map<string, Promise<string>>()
  /** File path → its modification time when it was read (null when the read failed). */
  readonly times = new Map<string, number | null>()
  /** Picture path → the size of a linked picture. */
  readonly linkedSizes = new Map<string, Promise<PixelSize | null>>()
  /** File path → the picture paths shown from that file. */
  readonly watched = new Map<string, Set<string>>()
  isListing = false
  asking: Promise<'textpack' | 'markdown' | 'cancel'> | null = null

  private readonly made = new Set<string>()
  private readonly o: Required<Omit<DocumentImagesOptions, 'storage'>> & Pick<DocumentImagesOptions, 'storage'>

  constructor(options: DocumentImagesOptions) {
    this.o = {
      getThemes: () => null,
      makeUrl: objectUrl,
      revokeUrl: (url) => URL.revokeObjectURL(url),
      ...options,
    }
  }

  private get host(): Host {
    return this.o.host
  }

  private get store(): ImageStore {
    return this.o.saving.images
  }

  private text(): string {
    return this.o.getEditor()?.fileText() ?? this.o.saving.savedText
  }

  private address(bytes: Uint8Array, type: string): string {
    const url = this.o.makeUrl(bytes, type)
    this.made.add(url)
    return url
  }

  private revoke(url: Address): void {
    if (typeof url === 'string') {
      if (this.made.delete(url)) this.o.revokeUrl(url)
    } else if (url) {
      url.then((made) => this.revoke(made), () => {})
    }
  }

  /** The document path that relative links are resolved against (a TextBundle's text file). */
  private documentPath(): string | null {
    return linkBase(this.o.saving.path, this.o.saving.format)
  }

  /** The file of a linked picture path, or null. */
  fileOf(path: string): string | null {
    if (isDataPicture(path) || this.store.get(path)) return null
    if (!isPicturePath(path)) return null
    return resolvePath(path, this.documentPath())
  }

  // ---- Addresses ----

  /** A displayable address for a picture path, a promise of one, or null. */
  url(path: string): Address {
    if (isDataPicture(path)) return path
    const bytes = this.store.get(path)
    if (bytes) {
      const held = this.urls.get(path)
      if (held && held.bytes === bytes) return held.url
      if (held) this.revoke(held.url)
      const url = this.storeAddress(path, bytes)
      this.urls.set(path, { bytes, url })
      if (this.o.saving.format === 'textbundle' && this.o.saving.path) this.watch(`${this.o.saving.path.replace(/[\\/]+$/, '')}/${path}`, path)
      return url
    }
    const file = this.fileOf(path)
    if (!file) return null
    this.watch(file, path)
    let url = this.linked.get(file)
    if (!url) {
      url = this.readLinked(file, path)
      this.linked.set(file, url)
      url.catch(() => {
        if (this.linked.get(file) === url) this.linked.delete(file)
      })
    }
    return url
  }

  private storeAddress(path: string, bytes: Uint8Array): Address {
    if (!convertibleKind(bytes)) return this.address(bytes, ImageStore.typeOf(path))
    return normalizePicture({ name: path, bytes }).then((shown) => this.address(shown.bytes, ImageStore.typeOf(shown.name)))
  }

  private async readLinked(file: string, path: string): Promise<string> {
    let read
    try {
      read = await this.host.readBytes(file)
    } catch (failure) {
      this.times.set(file, null)
      throw failure
    }
    this.times.set(file, read.modified ?? null)
    const shown = await normalizePicture({ name: path, bytes: read.bytes })
    return this.address(shown.bytes, ImageStore.typeOf(shown.name))
  }

  /** Whether the picture is the document's own: a picture data URL or a store picture. */
  holds(path: string): boolean {
    return isDataPicture(path) || this.store.get(path) !== undefined
  }

  // ---- Watching ----

  private watch(file: string, path: string): void {
    const paths = this.watched.get(file)
    if (paths) {
      paths.add(path)
      return
    }
    this.watched.set(file, new Set([path]))
    if (this.isListing) return
    this.isListing = true
    queueMicrotask(() => {
      this.isListing = false
      this.host.watchImages([...this.watched.keys()]).catch(quietly('watching'))
    })
  }

  /** The host's `images-changed`: redraws the pictures whose files another program changed. */
  async filesChanged(files: readonly string[]): Promise<void> {
    const store = this.store
    const changed: string[] = []
    for (const file of files) {
      const paths = this.watched.get(file)
      if (!paths) continue
      const own = [...paths].filter((path) => store.get(path) !== undefined)
      if (own.length === 0) {
        const modified = await this.host.fileModified(file).catch(() => null)
        if (this.store !== store || (modified !== null && modified === this.times.get(file))) continue
        const url = this.linked.get(file)
        this.linked.delete(file)
        this.times.delete(file)
        if (url) this.revoke(url)
        for (const path of paths) this.linkedSizes.delete(path)
        changed.push(...paths)
        continue
      }
      // A bundle's own picture whose file went away stays in the store: the document still holds
      // it, and the next save writes it back. The file goes when a save drops a picture the text
      // no longer names, and undoing that deletion must find the picture again.
      const read = await this.host.readBytes(file).then((got) => got.bytes, () => null)
      if (this.store !== store) return
      if (!read) continue
      for (const path of own) {
        const bytes = store.get(path)
        if (bytes && sameBytes(bytes, read)) continue
        store.put(path, read)
        const held = this.urls.get(path)
        this.urls.delete(path)
        if (held) this.revoke(held.url)
        changed.push(path)
      }
    }
    if (this.store === store && changed.length) this.o.getEditor()?.picturesChanged(changed)
  }

  /**
   * The document's file moved (a Save As): a picture whose link now names another file, or a
   * bundle's picture file the document no longer keeps there, stops being watched under its old
   * file, and the pictures shown from a file that changed are drawn anew from the new one.
   */
  rebased(): void {
    const bundle = this.o.saving.format === 'textbundle' && this.o.saving.path ? `${this.o.saving.path.replace(/[\\/]+$/, '')}/` : null
    const redrawn: string[] = []
    const moved: string[] = []
    let isDropped = false
    for (const [file, paths] of [...this.watched]) {
      for (const path of [...paths]) {
        const isOwn = this.store.get(path) !== undefined
        if (isOwn ? bundle !== null && file === bundle + path : this.fileOf(path) === file) continue
        paths.delete(path)
        this.linkedSizes.delete(path)
        if (!isOwn) redrawn.push(path)
        else if (bundle !== null) moved.push(path)
      }
      if (paths.size) continue
      this.watched.delete(file)
      isDropped = true
      const url = this.linked.get(file)
      this.linked.delete(file)
      this.times.delete(file)
      if (url) this.revoke(url)
    }
    // A bundle saved as another bundle has its pictures' files there now.
    for (const path of moved) this.watch(bundle + path, path)
    if (isDropped && moved.length === 0) this.host.watchImages([...this.watched.keys()]).catch(quietly('watching'))
    if (redrawn.length) this.o.getEditor()?.picturesChanged(redrawn)
  }

  /** After a reload: keeps the addresses of store pictures whose bytes are equal; answers the others. */
  reloaded(): string[] {
    const changed: string[] = []
    for (const [path, held] of [...this.urls]) {
      const bytes = this.store.get(path)
      if (bytes && sameBytes(bytes, held.bytes)) {
        held.bytes = bytes
        continue
      }
      this.urls.delete(path)
      this.revoke(held.url)
      changed.push(path)
    }
    return changed
  }

  /** Drops every address, watch and cache (another document is shown). */
  forget(): void {
    for (const { url } of this.urls.values()) this.revoke(url)
    for (const url of this.linked.values()) this.revoke(url)
    const wasWatching = this.watched.size > 0
    this.urls.clear()
    this.linked.clear()
    this.times.clear()
    this.linkedSizes.clear()
    this.watched.clear()
    if (wasWatching) this.host.watchImages([]).catch(quietly('watching'))
  }

  // ---- Sizes and bytes ----

  /** The sizes in pixels of the text's pictures, for the page layout. */
  async sizes(text: string): Promise<Record<string, PixelSize>> {
    const links = imageLinks(text)
    const themes = this.o.getThemes()
    const paths = themes?.separate ? [...new Set([...links, ...themeVariantPaths(text, themes, { shades: ['light'] })])] : links
    const sized: Record<string, PixelSize> = {}
    await Promise.all(paths.filter((path) => !isDataPicture(path)).map(async (path) => {
      const size = await this.sizeOf(path).catch(() => null)
      if (size) sized[path] = size
    }))
    return sized
  }

  private sizeOf(path: string): Promise<PixelSize | null> {
    const bytes = this.store.get(path)
    if (bytes) {
      if (this.o.saving.format === 'textbundle' && this.o.saving.path) this.watch(`${this.o.saving.path.replace(/[\\/]+$/, '')}/${path}`, path)
      return cachedSize(bytes, measure)
    }
    const file = this.fileOf(path)
    if (!file) return Promise.resolve(null)
    this.watch(file, path)
    let size = this.linkedSizes.get(path)
    if (!size) {
      size = this.bytes(path).then(({ bytes: read }) => measure(read), () => null)
      this.linkedSizes.set(path, size)
    }
    return size
  }

  /** The name and bytes of a picture (for writers and shrinking). */
  async bytes(path: string): Promise<{ name: string; bytes: Uint8Array }> {
    if (isDataPicture(path)) {
      const subtype = (/^data:image\/([^;,]+)/i.exec(path)?.[1] ?? 'png').toLowerCase()
      const extension = subtype === 'svg+xml' ? 'svg' : subtype === 'jpeg' ? 'jpg' : subtype
      const bytes = dataUrlBytes(path)
      if (!bytes) throw new Error(say('messages.image'))
      return { name: `image.${extension}`, bytes }
    }
    const name = path.replace(/[?#].*$/, '').split(/[\\/]/).pop() || 'image.png'
    const held = this.store.get(path)
    if (held) return { name, bytes: held }
    const file = resolvePath(path, this.documentPath())
    if (!file) throw new Error(say('messages.problems.elsewhere'))
    return { name, bytes: (await this.host.readBytes(file)).bytes }
  }

  // ---- Inserting ----

  private tell(title: string, failure: unknown): Promise<void> {
    return this.host.tell(title, messageOf(failure)).catch(quietly('tell'))
  }

  /** The host's picture dialog; the chosen pictures go in at the selection. */
  async pick(): Promise<void> {
    let picked: PickedImage[]
    try {
      picked = await this.host.pickImages()
    } catch (failure) {
      await this.tell(say('messages.image'), failure)
      return
    }
    if (picked.length) await this.add(picked, null)
  }

  /** Pasted or dropped file objects. */
  async addFiles(files: readonly File[], at: unknown = null): Promise<void> {
    let pictures: InsertedPicture[]
    try {
      pictures = await Promise.all(files.map(async (file) => ({
        name: file.name || `image.${file.type.split('/')[1] || 'png'}`,
        bytes: new Uint8Array(await file.arrayBuffer()),
      })))
    } catch (failure) {
      await this.tell(say('messages.image'), failure)
      return
    }
    await this.add(pictures, at)
  }

  /** Dropped files by path; a file that cannot be read stops the whole insertion. */
  async addPaths(paths: readonly string[], at: unknown = null): Promise<void> {
    let pictures: InsertedPicture[]
    try {
      pictures = await Promise.all(paths.map(async (path) => {
        const read = await this.host.readBytes(path)
        return { name: read.name, bytes: read.bytes, path }
      }))
    } catch (failure) {
      await this.tell(say('messages.image'), failure)
      return
    }
    await this.add(pictures, at)
  }

  /** Keeps the pictures and inserts their links at the place (the selection when none). */
  async add(pictures: readonly InsertedPicture[], at: unknown = null): Promise<void> {
    if (pictures.length === 0) return
    const paths = await this.keep(pictures)
    if (paths?.length) this.o.getEditor()?.insertImages(paths, at ?? undefined)
  }

  /** Asks once, for concurrent insertions alike, whether a Markdown file becomes a TextPack. */
  private askToBundle(): Promise<'textpack' | 'markdown' | 'cancel'> {
    this.asking ??= this.host.askToBundle(this.o.saving.name).catch(() => 'cancel' as const).finally(() => {
      this.asking = null
    })
    return this.asking
  }

  /** Where the pictures go; answers the paths to write into the text, or null for nothing. */
  async keep(pictures: readonly InsertedPicture[], noShrink = false): Promise<string[] | null> {
    const saving = this.o.saving
    if (saving.path && saving.format === null && imageLinks(this.text()).length === 0) {
      const answer = await this.askToBundle()
      if (answer === 'cancel') return null
      if (answer === 'textpack') {
        const isSaved = await saving.saveBundle()
        if (!isSaved || !isBundleFormat(saving.format ?? '')) return null
      }
    }
    if (isBundleFormat(saving.format ?? '')) {
      const prepared = await this.prepared(pictures, noShrink)
      if (!prepared) return null
      return prepared.map((picture) => this.store.add(picture.bytes, picture.name))
    }
    const documentPath = saving.path
    const out: (string | null)[] = pictures.map((picture) =>
      picture.path ? (documentPath ? relativePath(picture.path, documentPath) : picture.path.replaceAll('\\', '/')) : null)
    const others = pictures.filter((picture) => !picture.path)
    if (others.length === 0) return out as string[]
    const prepared = await this.prepared(others, noShrink)
    if (!prepared) return null
    const held = documentPath ? await this.host.heldBeside(documentPath).catch(() => [] as string[]) : []
    const taken = new Set(held)
    let next = 0
    return out.map((path) => path ?? this.store.add(prepared[next].bytes, prepared[next++].name, taken))
  }

  /** The pictures normalised (HEIC to JPEG, TIFF to PNG) and offered for shrinking; null when cancelled. */
  private async prepared(pictures: readonly InsertedPicture[], noShrink: boolean): Promise<InsertedPicture[] | null> {
    const normal = await Promise.all(pictures.map(async (picture) => {
      const shown = await normalizePicture(picture)
      if (shown === picture && convertibleKind(picture.bytes)) await this.tellUnshown(picture)
      return shown
    }))
    return noShrink ? normal : this.offerShrink(normal, false)
  }

  /** A HEIC or TIFF picture that stays as it is: why it cannot be shown (a file that holds no picture too). */
  private async tellUnshown(picture: InsertedPicture): Promise<void> {
    let problem: string
    try {
      if (await convertiblePixels(picture.bytes)) return
      problem = say(convertibleKind(picture.bytes) === 'heic' ? 'messages.problems.heic' : 'messages.problems.tiff')
    } catch (failure) {
      problem = messageOf(failure)
    }
    await this.tell(say('messages.image'), say('messages.problems.shownAsIs', { name: picture.name, problem }))
  }

  private storedChoice(): number {
    try {
      return shrinkChoice(this.o.storage?.getItem(shrinkKey) ?? undefined)
    } catch {
      return shrinkChoice(undefined)
    }
  }

  /** Offers to shrink pictures wider than the page needs; answers them (shrunk or not), or null when cancelled. */
  async offerShrink(pictures: readonly InsertedPicture[], isAsked: boolean): Promise<InsertedPicture[] | null> {
    const column = Math.round(this.o.getColumn())
    const measured = await Promise.all(pictures.map(async (picture) => {
      const type = picture.type ?? mimeTypeOf(picture.name)
      return { picture, type, size: await imageSize(picture.bytes, type).catch(() => null) }
    }))
    const stored = this.storedChoice()
    const threshold = shrinkThreshold(column, stored, isAsked)
    const wider = measured.filter(({ size }) => size !== null && size.width > threshold)
    if (wider.length === 0) {
      if (!isAsked) return [...pictures]
      const first = measured[0]
      await this.host.tell(
        say('messages.shrink.cannot', { name: first?.picture.name ?? '' }),
        say(first?.size ? 'messages.shrink.narrow' : 'messages.shrink.kind'),
      ).catch(quietly('tell'))
      return null
    }
    const options = [
      ...shrinkOptions(column).map(({ scale, width }) => say('messages.shrink.option', { scale, width })),
      say('messages.shrink.original'),
    ]
    const one = wider.length === 1 ? wider[0] : null
    const question: ImageSizeQuestion = {
      title: one ? say('messages.shrink.title', { name: one.picture.name }) : say('messages.shrink.many', { count: wider.length }),
      text: one ? say('messages.shrink.one', { width: one.size?.width ?? 0, height: one.size?.height ?? 0 }) : say('messages.shrink.several'),
      options,
      selected: options[stored],
    }
    const answer = await this.host.askImageSize(question).catch(() => null)
    const chosen = typeof answer === 'number' ? answer : options.indexOf(answer as string)
    if (chosen < 0 || chosen > 3) return null
    try {
      this.o.storage?.setItem(shrinkKey, String(chosen))
    } catch {
      // A choice that cannot be stored still holds for this insertion.
    }
    if (chosen === 3) return [...pictures]
    const width = shrinkOptions(column)[chosen].width
    try {
      return await Promise.all(measured.map(async ({ picture, type, size }) => {
        if (!size || size.width <= width) return picture
        const shrunk = await shrinkImage({ name: picture.name, bytes: picture.bytes, type }, width)
        return { ...picture, ...shrunk, path: undefined }
      }))
    } catch (failure) {
      await this.host.tell(say('messages.shrink.failed'), say('messages.shrink.asIs', { problem: messageOf(failure) })).catch(quietly('tell'))
      return [...pictures]
    }
  }

  /** The picture menu: "shrink" the picture at `at`, or replace it with a newly picked one. */
  async act(action: string, path: string, at: number): Promise<void> {
    let pictures: InsertedPicture[] | null
    try {
      if (action === 'shrink') {
        pictures = await this.offerShrink([await this.bytes(path)], true)
      } else {
        const picked = await this.host.pickImages()
        pictures = picked.length ? [picked[0]] : null
      }
    } catch (failure) {
      await this.tell(say('messages.image'), failure)
      return
    }
    if (!pictures) return
    const paths = await this.keep(pictures, action === 'shrink')
    if (paths?.length) this.o.getEditor()?.setImagePath(at, paths[0])
  }

  // ---- Web pictures ----

  /**
   * Points the text's web pictures at their kept copies. The program makes this change, not the
   * user: a document without unsaved edits stays so, or autosave would rewrite a file that was
   * only opened.
   */
  private relinkWeb(kept: ReadonlyMap<string, string>): void {
    const saving = this.o.saving
    const wasUnsaved = saving.isUnsaved()
    saving.isPaused = true
    try {
      this.o.getEditor()?.relinkImages(kept)
    } finally {
      saving.isPaused = false
    }
    if (!wasUnsaved) saving.takeAsSaved(this.text())
  }

  /** Fetches the web pictures of an opened file into the store and relinks the text to them. */
  async keepWeb(): Promise<void> {
    const store = this.store
    const skipped: string[] = []
    const text = this.text()
    const kept = await keepWebPictures(text, (url) => this.host.fetchUrl(url), store, {
      tree: this.o.getEditor()?.modelTree?.(text) ?? null,
      budget: webPictureBudget,
      onOverBudget: (url) => skipped.push(url),
    })
    if (this.store !== store) return
    if (kept.size) this.relinkWeb(kept)
    if (skipped.length) {
      await this.host.tell(
        say('messages.web.title', { count: skipped.length }),
        say('messages.web.text', { size: Math.round(webPictureBudget / 1024 / 1024) }),
      ).catch(quietly('tell'))
    }
  }
}
