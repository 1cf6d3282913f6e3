import type { BundleFiles, Encoding, FontFamily, Frame, Mark, NewVersion, Recent, Release, UpdateState } from './contract'
import type { HostError } from './errors'
import type { FileFilter, Unlisten } from './shell'

export type { Unlisten }

/** A read document: what `readFile` answers, with the document's path and name. */
export interface ReadDocument {
  path: string | null
  name: string
  text: string
  modified: number | null
  encoding?: Encoding
}

/** A read bundle: the text file's record under the bundle's own path, with its pictures. */
export interface ReadBundle extends ReadDocument {
  images: [string, Uint8Array][]
}

/** Bytes read from a file (a browser pick has no path or time). */
export interface ReadBytes {
  path: string | null
  name: string
  bytes: Uint8Array
  modified?: number | null
}

/** A TextBundle to write: its information file, its text and its pictures by relative path. */
export interface Bundle {
  info: string
  text: string
  images: [string, Uint8Array][]
}

/** A saved file. */
export interface Saved {
  path: string | null
  name: string
  modified: number | null
}

/** A file format offered by the save dialog. */
export type SaveFormat = FileFilter

/** What `saveWithFormat`'s build answers: bytes, or a bundle folder. */
export type BuiltContent = Uint8Array | { bundle: Bundle }

/** The window's placement before note mode, as `restoreWindow` takes it back. */
export interface SavedWindow {
  frame: Frame
  first: Frame
  isMaximized: boolean
  isFullscreen: boolean
}

export type MessageKind = 'info' | 'warning' | 'error'

/** The button keys a question may carry. */
export type ButtonKey = 'ok' | 'yes' | 'no' | 'cancel'

export interface ImageSizeQuestion {
  title: string
  text: string
  options: unknown[]
  selected: unknown
}

/** A picture chosen with `pickImages`. */
export interface PickedImage {
  name: string
  bytes: Uint8Array
  path?: string
}

/** The running screenshot scenario, as far as the interface reads it. */
export interface Scenario {
  platform?: string
  scrollbars?: boolean
  isEmpty?: boolean
  toolbars?: unknown
  theme?: string
  document?: unknown
  [member: string]: unknown
}

/** The in-app dialog's function: answers the pressed button's label, or null when dismissed. */
export type AppDialog = (options: {
  text: string
  title?: string
  kind?: MessageKind
  buttons: Partial<Record<ButtonKey, string>>
  choice?: { label: string; options: unknown[]; selected: unknown }
}) => Promise<string | null>

/** The interface's one gateway to the host; the same methods in the program and in a browser. */
export interface Host {
  readonly isApp: boolean
  readonly hasWindows: boolean
  readonly canPlaceWindow: boolean
  readonly hasOverlayTitleBar: boolean
  readonly printsPdf: boolean
  readonly shot: Scenario | null

  // Application
  onMenu(handler: (id: string) => void): Promise<Unlisten>
  systemLanguages(): Promise<string[]>
  quit(): Promise<void>
  openWebsite(address: string): Promise<void>
  setShortcuts(shortcuts: Record<string, string | null>): Promise<void>
  setLanguage(language: string): Promise<void>
  setAppDialog(dialog: AppDialog): void
  tell(title: string, text: string): Promise<void>
  onNewVersion(handler: (notice: NewVersion) => void): Promise<Unlisten>
  onUpdateProgress(handler: (state: UpdateState) => void): Promise<Unlisten>
  newVersion(): Promise<Release | null>
  setUpdateCheck(isOn: boolean): Promise<void>
  checkUpdate(): Promise<'newer' | 'latest' | 'unreachable'>
  openReleases(language: string): Promise<void>
  canUpdate(): Promise<boolean>
  updateApp(): Promise<void>
  updateProgress(): Promise<UpdateState | null>
  relaunchApp(): Promise<void>

  // Documents and files
  openPaths(paths: string[]): Promise<void>
  closeSpare(): Promise<void>
  newWindow(): Promise<void>
  onFileOpen(handler: (pathOrDocument: unknown, isAtStart: boolean) => void): Promise<void>
  onFileDrop(
    onDrop: (paths: string[], position: { x: number; y: number } | null) => void,
    onDrag?: (paths: string[] | null, position: { x: number; y: number } | null) => void,
  ): Promise<Unlisten>
  pickFile(extra?: string[]): Promise<ReadDocument | ReadBundle | ReadBytes | null>
  pickPath(extra?: string[]): Promise<string | null>
  pickImages(): Promise<PickedImage[]>
  fetchUrl(url: string): Promise<Uint8Array>
  readFile(path: string): Promise<ReadDocument>
  writeFile(path: string, text: string, expected: number | null, encoding?: string | null): Promise<number>
  keepCopy(path: string, name: string): Promise<void>
  readBytes(path: string): Promise<ReadBytes>
  writeBytes(path: string, bytes: Uint8Array, expected: number | null): Promise<number>
  readBundle(path: string): Promise<ReadBundle>
  writeBundle(path: string, bundle: Bundle, expected: number | null, encoding?: string | null): Promise<number>
  heldBeside(path: string): Promise<string[]>
  writeBeside(path: string, pictures: [string, Uint8Array][]): Promise<void>
  saveAs(text: string, name: string, directory: string | null): Promise<Saved | null>
  saveWithFormat(
    title: string,
    directory: string | null,
    name: string,
    formats: SaveFormat[],
    extension: string,
    build: (extension: string, fileName: string) => BuiltContent | Promise<BuiltContent>,
  ): Promise<(Saved & { extension: string }) | null>
  askToSave(name: string): Promise<'save' | 'discard' | 'cancel'>
  askToOverwrite(name: string): Promise<boolean>
  askToReload(name: string): Promise<boolean>
  askToReplace(name: string, lost: string): Promise<'replace' | 'markdown' | 'cancel'>
  askToConvert(name: string, character: string): Promise<boolean>
  askToClose(name: string, error: HostError | { kind?: string; message?: string }): Promise<boolean>
  askToBundle(name: string): Promise<'textpack' | 'markdown' | 'cancel'>
  recentFiles(): Promise<Recent[] | null>
  fileModified(path: string): Promise<number | null>
  setRecent(files: Recent[]): Promise<void>
  onRecent(handler: (files: Recent[]) => void): Promise<Unlisten>
  onFileChanged(handler: (path: string) => void): Promise<Unlisten>
  onImagesChanged(handler: (paths: string[]) => void): Promise<Unlisten>

  // Printing and fonts
  printPdf(bytes: Uint8Array, title: string): Promise<void>
  printPage(): Promise<void>
  listFonts(): Promise<FontFamily[]>
  systemFontName(): Promise<string | null>
  fontWeights(family: string): Promise<number[]>
  fontFile(family: string, weight: number, italic: boolean): Promise<Uint8Array>
  instanceFont(bytes: Uint8Array, weight: number): Promise<Uint8Array>
  ownHeif(): Promise<Uint8Array | null>

  // Clipboard and picture size
  writeClipboard(text: string, html: string): Promise<void>
  askImageSize(question: ImageSizeQuestion): Promise<unknown>

  // Note-mode window
  setViewItem(id: string, shown: boolean): Promise<void>
  shrinkWindow(width: number, height: number, frame?: Frame | null): Promise<SavedWindow | null>
  resetNoteWindow(width: number, height: number, saved: SavedWindow): Promise<Frame | null>
  restoreWindow(saved: SavedWindow): Promise<Frame | null>

  // Window
  ready(): Promise<void>
  setTitle(title: string): Promise<void>
  setNativeTitleHidden(hidden: boolean): Promise<void>
  screenDensity(): Promise<number | null>
  setTheme(theme: 'auto' | 'light' | 'dark'): Promise<void>
  setBackground(colour: string): Promise<void>
  setTitleBar(colour: string, fading: boolean): Promise<void>
  onCorners(handler: (radius: number) => void): Promise<void>
  onAccent(handler: (accent: string | null) => void): Promise<Unlisten>
  onFullscreen(handler: (isFullscreen: boolean) => void): Promise<Unlisten>
  onScreenChange(handler: () => void): Promise<void>
  onCloseRequested(handler: () => boolean | Promise<boolean>): Promise<Unlisten>
  close(): Promise<void>
  setDocument(path: string | null, untouched: boolean): Promise<void>
  watchImages(paths: string[]): Promise<void>
  shareSetting(key: string, value: unknown): Promise<void>
  onSetting(handler: (key: string, value: unknown) => void): Promise<Unlisten>

  // Screenshots
  takeScreenshot(crop?: number[] | null, error?: string | null, title?: string | null, titleBar?: number[] | null, marks?: Mark[] | null): Promise<void>
  shotPart(crop: number[], scale: number): Promise<unknown>
  shotCursor(resize: unknown): Promise<unknown>
}

export type { BundleFiles }
