/**
 * The open flow: how a file becomes the window's document (New, Open, Open Recent, dropped
 * paths, the path the host chose this window for), the reload after another program changed
 * the file, the recent-files list, and the window's report to the host.
 */
import { failureWords, quietly, tellFailure, tellingFailure } from '@/app/functions/failures'
import { lostFeaturesText, say } from '@/app/functions/words'
import { extensionOf, isImportExtension, openExtensions } from '@/app/functions/formats'
import { readStored, writeStored } from '@/app/settings/storage'
import { fileName, type Host, type ReadBundle, type ReadBytes, type ReadDocument, type Recent } from '@/host'
import type { DocumentSaving } from './saving'
import { folderOf, withoutExtension } from './paths'

import { readByPath } from './read-by-path'

export { readByPath }

/** What the open flow hands to the store and to `load`. Fields not set are absent. */
export interface OpenedDocument {
  path: string | null
  name: string
  text: string
  modified?: number | null
  encoding?: string
  directory?: string | null
  format?: string | null
  properties?: unknown
  lost?: string[]
  images?: [string, Uint8Array][]
  source?: string | null
  isPdf?: boolean
  isScanned?: boolean
  paper?: { width: number; height: number } | null
  settings?: unknown
}

/** What a read by path or a pick answers. */
export type ReadAnswer = ReadDocument | ReadBundle | ReadBytes

/** A TextPack read into its text and pictures. */
export type TextpackReader = (bytes: Uint8Array) => Promise<{ text: string; images: [string, Uint8Array][] }>

export interface FilesOptions {
  host: Host
  saving: DocumentSaving
  show: (document: OpenedDocument) => void
  reload: (document: OpenedDocument) => void
  onRecent?: (list: Recent[]) => void
  readTextpack?: TextpackReader
  /** Fetches the web pictures of an opened HTML file into the document's store. */
  keepWebPictures?: () => void | Promise<void>
}

/** The most recent files kept. */
export const recentLimit = 10

const recentKey = 'files.recent'

function isRecent(value: unknown): value is Recent {
  return typeof value === 'object' && value !== null
    && typeof (value as Recent).path === 'string' && typeof (value as Recent).name === 'string'
}

/** The words for a failure to open, by its kind. */
function openFailureText(failure: unknown): string {
  const kind = (failure as { kind?: unknown } | null)?.kind
  if (kind === 'notText') return say('messages.open.notText')
  if (kind === 'folder') return say('messages.open.folder')
  return failureWords(failure)
}

/** The open flow of one window. */
export class DocumentFiles {
  recent: Recent[] = []
  private readonly host: Host
  private readonly saving: DocumentSaving

  constructor(private readonly o: FilesOptions) {
    this.host = o.host
    this.saving = o.saving
    const stored = readStored<unknown>(recentKey, [])
    this.recent = Array.isArray(stored) ? stored.filter(isRecent).slice(0, recentLimit) : []
    this.o.onRecent?.(this.recent)
    void this.host.recentFiles().then((list) => {
      if (Array.isArray(list)) this.takeRecent(list.filter(isRecent))
      else this.host.setRecent(this.recent).catch(quietly('recent'))
    }, quietly('recent'))
    void this.host.onRecent((list) => this.takeRecent(Array.isArray(list) ? list.filter(isRecent) : [])).catch(tellingFailure('connect', this.host))
  }

  // ---- Routing ----

  /** New: a new window, or in a single-window page an empty document. */
  async newDocument(): Promise<void> {
    if (this.host.hasWindows) {
      await this.host.newWindow().catch(tellingFailure('window', this.host))
      return
    }
    if (await this.saving.release()) this.o.show({ path: null, name: say('untitled'), text: '' })
  }

  /** Open: the Open dialog; the host chooses the window for the path. */
  async openFile(): Promise<void> {
    if (this.host.hasWindows) {
      const path = await this.host.pickPath([...openExtensions]).catch((failure: unknown) => {
        tellFailure('open', failure, this.host)
        return null
      })
      if (path) await this.host.openPaths([path]).catch(tellingFailure('open', this.host))
      return
    }
    await this.open(await this.read(() => this.host.pickFile([...openExtensions])))
  }

  /** Open Recent: an entry of the list. */
  async openRecent(path: string): Promise<void> {
    if (this.host.hasWindows) {
      await this.host.openPaths([path]).catch(tellingFailure('open', this.host))
      return
    }
    const document = await this.read(() => readByPath(this.host, path))
    if (document) await this.open(document)
    else this.forget(path)
  }

  /** Reads a path and opens it in this window. */
  async openPath(path: string): Promise<void> {
    await this.open(await this.read(() => readByPath(this.host, path)))
  }

  /**
   * The path the host chose this window for. A path that cannot be read leaves the recent list,
   * and a spare window opened for it at start closes again.
   */
  async openGiven(path: unknown, isAtStart: boolean, reading: Promise<ReadAnswer> | null = null): Promise<boolean> {
    if (typeof path !== 'string' || path === '') return false
    const document = await this.read(() => reading ?? readByPath(this.host, path))
    if (document) {
      await this.open(document)
      return true
    }
    this.forget(path)
    this.report()
    if (isAtStart && this.isUntouched()) await this.host.closeSpare().catch(quietly('spare'))
    return false
  }

  /** Shows a read document when the current one may be replaced, and says what the import left out. */
  async open(document: OpenedDocument | null): Promise<void> {
    if (!document || !(await this.saving.release())) return
    this.o.show(document)
    if (/\.html?$/i.test(document.source ?? document.name)) void this.o.keepWebPictures?.()
    await this.tellOpened(document)
  }

  private async tellOpened(document: OpenedDocument): Promise<void> {
    const lost = document.lost?.length ? lostFeaturesText(document.lost) : ''
    if (document.source && document.isPdf) {
      const body = document.isScanned ? 'messages.opened.pdf.scans'
        : document.images?.length ? 'messages.opened.pdf.pictures' : 'messages.opened.pdf.text'
      const text = lost ? `${say(body)} ${say('messages.opened.pdf.lost', { lost })}` : say(body)
      await this.host.tell(say('messages.opened.pdf.title', { name: document.source }), text)
    } else if (document.source && lost) {
      await this.host.tell(say('messages.opened.markdown.title', { name: document.source }), say('messages.opened.markdown.lost', { lost }))
    } else if (!document.source && document.path && lost) {
      await this.host.tell(say('messages.opened.lost.title', { name: document.name, lost }), say('messages.opened.lost.text'))
    }
  }

  /**
   * Runs a read and shapes its answer into a document: a bundle, a text, a TextPack, or a
   * foreign file imported (in place when it can be written back, else as a new Markdown
   * document). A failure is told and answers null.
   */
  async read(reader: () => Promise<ReadAnswer | null>): Promise<OpenedDocument | null> {
    try {
      const got = await reader()
      if (!got) return null
      if ('images' in got && 'text' in got) return { ...got, format: 'textbundle' }
      if ('text' in got) return { ...got }
      const { path, name, bytes, modified } = got
      if (extensionOf(name) === 'textpack') {
        if (!this.o.readTextpack) throw { kind: 'notDocument', message: say('messages.open.notYet', { format: say('formats.textpack') }) }
        const pack = await this.o.readTextpack(bytes)
        return { path, name, text: pack.text, images: pack.images, modified: modified ?? null, format: 'textpack' }
      }
      const { importDocument } = await import('@/app/functions/formats/import')
      const imported = await importDocument(bytes, name)
      const common = { text: imported.text, images: imported.images, lost: imported.lost, paper: imported.paper, settings: imported.settings }
      if (path && imported.isSavable) {
        return { ...common, path, name, modified: modified ?? null, format: imported.format, properties: imported.properties }
      }
      return {
        ...common,
        path: null,
        name: `${withoutExtension(name)}.md`,
        directory: folderOf(path),
        source: name,
        isPdf: imported.format === 'pdf',
        isScanned: imported.isScanned,
      }
    } catch (failure) {
      await this.host.tell(say('messages.open.title'), openFailureText(failure)).catch(quietly('tell'))
      return null
    }
  }

  // ---- Watching ----

  /**
   * Another program may have changed the file: when its time differs from the one last seen,
   * reload it, at once without unsaved words, else after asking. Runs in the saving queue, so
   * it never races a save, and checks the path after every wait, as an open may replace the
   * document meanwhile.
   */
  fileChanged(path: string): Promise<void> {
    return this.saving.enqueue(async () => {
      if (path !== this.saving.path) return
      const modified = await this.host.fileModified(path).catch((failure: unknown) => (quietly('watching')(failure), null))
      if (modified === null || modified === undefined || modified === this.saving.modified || path !== this.saving.path) return
      const document = await this.read(() => readByPath(this.host, path))
      if (!document || path !== this.saving.path) return
      if (this.isSavedVersion(document)) {
        // Only the time changed (a touch, a copy of the same words): nothing to reload or to ask.
        this.saving.modified = document.modified ?? null
        return
      }
      // The question comes after the read, so words typed meanwhile are asked about too.
      if (this.saving.isUnsaved() && !(await this.choosesReload(path))) return
      this.o.reload(document)
    })
  }

  /** Whether a read of a plain text file holds just what was last saved or loaded, in the same encoding. */
  private isSavedVersion(document: OpenedDocument): boolean {
    return !this.saving.format && !document.format && document.text === this.saving.savedText
      && (document.encoding ?? 'utf-8') === this.saving.encoding
  }

  /** Asks whether another program's version replaces the unsaved words; Keep Mine holds the document. */
  private async choosesReload(path: string): Promise<boolean> {
    const isReload = await this.host.askToReload(this.saving.name)
    if (path !== this.saving.path) return false
    if (!isReload) this.saving.isConflict = true
    return isReload
  }

  // ---- Recent files ----

  /** Puts the path first in the recent list. */
  addRecent(path: string | null): void {
    if (!path || this.recent[0]?.path === path) return
    const entry = { path, name: fileName(path) }
    this.setRecent([entry, ...this.recent.filter((recent) => recent.path !== path)].slice(0, recentLimit))
  }

  setRecent(list: Recent[]): void {
    this.takeRecent(list)
    this.host.setRecent(list).catch(quietly('recent'))
  }

  takeRecent(list: Recent[]): void {
    this.recent = list
    writeStored(recentKey, list)
    this.o.onRecent?.(list)
  }

  private forget(path: string): void {
    if (this.recent.some((recent) => recent.path === path)) this.setRecent(this.recent.filter((recent) => recent.path !== path))
  }

  // ---- Report ----

  /** No path, no edits, an empty saved text. */
  isUntouched(): boolean {
    return this.saving.path === null && !this.saving.isEdited && this.saving.savedText === ''
  }

  /** Tells the host which document the window shows; the host watches its file. */
  report(): void {
    this.host.setDocument(this.saving.path, this.isUntouched()).catch(quietly('report'))
  }
}
