/**
 * The window's document: its name and edited state for the title and menus, the text the
 * editor starts with, the recent files, and the helpers that own its file (`saving`) and the
 * way files become documents (`files`).
 */
import type { Tree } from '@lezer/common'
import { defineStore } from 'pinia'
import { computed, markRaw, ref, shallowRef, watch } from 'vue'
import { quietly, tellingFailure } from '@/app/functions/failures'
import { say } from '@/app/functions/words'
import { extensionOf, formatGroups, isBundleFormat, type FileFormat } from '@/app/functions/formats'
import { writerLoaders } from '@/app/functions/export/writers'
import { DocumentFiles, type OpenedDocument } from '@/app/document/files'
import { withoutExtension } from '@/app/document/paths'
import { sampleDocument } from '@/app/document/sample'
import type { PictureStore, PictureThemes } from '@/app/document/pictures'
import { DocumentSaving, type Converted } from '@/app/document/saving'
import { DocumentImages, type ImagesEditor } from '@/app/document/images'
import { textWidth } from '@/config/document/schema/paper'
import { DocumentExporting } from '@/app/document/exporting'
import { useSettingsStore } from '@/app/stores/settings'
import { getPath } from '@/config/document/schema'
import { host, pictureExtensions, type Recent } from '@/host'
import { shortcutLabelOf } from '@/config/app/shortcuts'

/** What the document store needs of the editor facade. */
export interface DocumentEditor {
  fileText(): string | undefined
  getLength(): number
  load(text: string): void
  reload(text: string): void
  focus(): void
  layOutAnew?(): void
  relinkImages?(moved: Map<string, string>): void
  insertImages?(paths: readonly string[], place?: unknown): void
  placeAtPoint?(x: number, y: number): unknown
  showDropCaret?(place: unknown): void
  setImagePath?(pos: number, path: string): void
  picturesChanged?(paths: readonly string[]): void
  /** The editor's finished syntax tree when it is the tree of `text`, else null. */
  modelTree?(text: string): Tree | null
}

/** Where the store finds the editor and the writers that other parts of the program provide. */
export interface DocumentParts {
  editor: () => DocumentEditor | null
  /** Forgets the find bar's query text when another document is shown. */
  forgetFind?: () => void
}

let parts: DocumentParts = { editor: () => null }

/** Gives the store its editor and writers; the application root calls it before `start`. */
export function provideDocumentParts(next: DocumentParts): void {
  parts = next
}

/** The page address's `document` parameter, or null. */
function startParameter(): string | null {
  return new URLSearchParams(globalThis.location?.search ?? '').get('document')
}

/** Whether a path names a picture by its extension. */
export function isPicturePath(path: string): boolean {
  return pictureExtensions.includes(extensionOf(path))
}

/** Runs a callback when the page is idle: at most 150 ms late, or after the next frame. */
function whenIdle(callback: () => void): void {
  const page = globalThis as { requestIdleCallback?: (cb: () => void, options: { timeout: number }) => number }
  if (page.requestIdleCallback) {
    page.requestIdleCallback(callback, { timeout: 150 })
    return
  }
  const frame = globalThis.requestAnimationFrame ?? ((cb: () => void) => setTimeout(cb, 16))
  frame(() => setTimeout(callback, 0))
}

export const useDocumentStore = defineStore('document', () => {
  const settings = useSettingsStore()
  const isShot = host.shot !== null
  const setting = (path: string) => getPath(settings.app, path)

  const name = ref(say('untitled'))
  const isEdited = ref(false)
  const recentFiles = shallowRef<Recent[]>([])
  const text = ref('')
  const sections = ref<{ id: string; title: string; level: number }[]>([])
  const activeSection = ref(-1)
  const focusedSections = ref<{ first: number; last: number } | null>(null)
  const formats = ref<Record<string, unknown>>({})
  const found = ref({ count: 0, current: -1, isDone: false })
  const variables = ref<{ name: string; value: string }[]>([])

  const title = computed(() => (isShot && typeof host.shot?.title === 'string' ? host.shot.title : name.value))
  const isTextBundle = computed(() => setting('functionality.formats.textbundle') === true)
  /** The formats the Save dialog offers: Markdown always, the others while they are on and can be written. */
  const saveFormatGroups = computed<FileFormat[][]>(() => formatGroups(isTextBundle.value)
    .map((group) => group.filter(({ extensions: [extension] }) => extension === 'md'
      || (setting(`functionality.formats.${extension}`) !== false && canWrite(extension))))
    .filter((group) => group.length > 0))
  const saveFormats = computed(() => saveFormatGroups.value.flat())
  /** The document's look as one string, so that two equal looks compare equal. */
  const look = computed(() => JSON.stringify({ styles: settings.looks, page: settings.page, paper: settings.paper }))

  /** Whether a format has a writer in this build. */
  function canWrite(extension: string): boolean {
    return isBundleFormat(extension) || !!writerLoaders[extension]
  }

  /** The document in a format other than Markdown: a TextPack's bytes, a TextBundle's parts or a writer's file. */
  function convert(text: string, format: string, fileName: string, properties: unknown, images: PictureStore): Promise<Converted> {
    return exporting.convert(text, format, fileName, properties, images)
  }

  const imageThemes = () => (setting('functionality.content.images') ?? null) as PictureThemes | null

  const editor = () => parts.editor()
  const fileText = (): string => editor()?.fileText() ?? text.value


  function copies() {
    const isOn = setting('functionality.files.autosave') === true && setting('functionality.files.copies') === true && !isShot
    if (!isOn) return null
    const interval = Number(setting('functionality.files.interval') ?? 5)
    const format = String(setting('functionality.files.copy.format') ?? '* - YYMMDD - HHmmss')
    return { interval: Math.min(240, Math.max(0.01, Number.isFinite(interval) ? interval : 5)), format }
  }

  function setTitle(): void {
    host.setTitle(title.value).catch(quietly('title'))
  }

  // The open flow is built after the file state, which reports to it once both exist.
  let built: DocumentFiles | null = null
  let shownPath: string | null = null
  let keeper: DocumentImages | null = null
  const saving: DocumentSaving = markRaw(new DocumentSaving({
    host,
    isAuto: settings.isAutosave && !isShot,
    getText: fileText,
    getLength: () => {
      const mounted = editor()
      try {
        return mounted ? mounted.getLength() : text.value.length
      } catch {
        return fileText().length
      }
    },
    idle: whenIdle,
    convert,
    getFormats: () => saveFormats.value,
    getLook: () => look.value,
    relink: (moved) => editor()?.relinkImages?.(moved),
    getImageThemes: imageThemes,
    writeStyle: () => settings.writeStyle(),
    getCopies: copies,
    saveKeys: () => shortcutLabelOf('save'),
    onChange: (state) => {
      isEdited.value = state.isEdited
      name.value = state.name
      setTitle()
      built?.addRecent(saving.path)
      built?.report()
      // A Save As gives the pictures linked by path a new place to start from.
      if (saving.path !== shownPath) {
        shownPath = saving.path
        keeper?.rebased()
      }
    },
  }))
  const imagesEditor = (): ImagesEditor | null => {
    const mounted = editor()
    if (!mounted) return null
    return {
      fileText: () => mounted.fileText(),
      insertImages: (paths, place) => mounted.insertImages?.(paths, place),
      setImagePath: (pos, path) => mounted.setImagePath?.(pos, path),
      picturesChanged: (paths) => mounted.picturesChanged?.(paths),
      relinkImages: (moved) => mounted.relinkImages?.(new Map(moved)),
      modelTree: (text) => mounted.modelTree?.(text) ?? null,
    }
  }
  const images: DocumentImages = markRaw(new DocumentImages({
    host,
    saving,
    getEditor: imagesEditor,
    getColumn: () => (textWidth(settings.paper, settings.page as never) * 4) / 3,
    getThemes: imageThemes,
    storage: globalThis.localStorage ?? null,
  }))
  keeper = images
  const files: DocumentFiles = markRaw(new DocumentFiles({
    host,
    saving,
    show,
    reload,
    readTextpack: async (bytes) => (await import('@/app/functions/bundles')).readTextpack(bytes),
    keepWebPictures: () => images.keepWeb(),
    onRecent: (list) => void (recentFiles.value = list),
  }))
  built = files
  const exporting: DocumentExporting = markRaw(new DocumentExporting({
    host,
    saving,
    getTitle: () => withoutExtension(saving.name),
    getText: () => editor()?.fileText() ?? text.value,
    getFileText: fileText,
    getStyledText: () => saving.styled(fileText(), 'md'),
    getTree: (text) => editor()?.modelTree?.(text) ?? null,
    getLook: () => ({
      styles: settings.looks,
      families: settings.roleFamilies,
      isHighlightTransparent: setting('functionality.editor.highlight.transparent') === true,
    }),
    getPage: () => settings.page,
    getPaper: () => settings.paper,
    getImageThemes: imageThemes,
    getFormats: () => saveFormats.value,
    getCopyNaming: () => ({
      date: setting('functionality.files.copy.date') === true,
      format: String(setting('functionality.files.copy.format') ?? '* - YYMMDD - HHmmss'),
    }),
  }))

  /**
   * Takes the start document: in the program an empty, untitled one; in a browser the text of
   * the address's `document` parameter as "test.md", else the sample document. The root calls it once.
   */
  function start(): void {
    const given = host.isApp ? null : startParameter()
    const document = host.isApp
      ? { name: say('untitled'), text: '' }
      : given !== null ? { name: 'test.md', text: given } : { name: 'basic.md', text: sampleDocument }
    name.value = document.name
    text.value = document.text
    saving.load({ path: null, name: document.name, text: document.text })
    setTitle()
  }

  /** Makes an opened document the window's document. */
  function show(document: OpenedDocument): void {
    images.forget()
    shownPath = document.path ?? null
    saving.load(document)
    parts.forgetFind?.()
    files.addRecent(document.path)
    name.value = document.name
    isEdited.value = false
    setTitle()
    text.value = document.text
    editor()?.load(document.text)
    settings.readDocumentSettings()
    saving.opened()
    exporting.opened()
    files.report()
    try {
      editor()?.focus()
      editor()?.layOutAnew?.()
    } catch {
      // An editor that is not mounted yet takes the text when it mounts; there is nothing to focus.
    }
  }

  /** Takes another program's version of the file, as a minimal change of the editor's text. */
  function reload(document: OpenedDocument): void {
    saving.load(document)
    saving.isPaused = true
    try {
      editor()?.reload(document.text)
    } finally {
      saving.isPaused = false
    }
    settings.readDocumentSettings()
    saving.opened()
    const changed = images.reloaded()
    if (changed.length) editor()?.picturesChanged?.(changed)
    // The change may have come with a new folder (a checkout deletes and makes it again), whose
    // file the host then watches anew.
    files.report()
  }

  /** Follows the settings that the file handling depends on; answers the function that stops it. */
  function watchRules(): () => void {
    const stops = [
      watch(look, () => saving.restyled()),
      watch(() => settings.isAutosave, (on) => saving.setAuto(on && !isShot)),
      watch(() => setting('functionality.files.interval'), () => saving.retime()),
    ]
    return () => stops.forEach((stop) => stop())
  }

  /** Only pictures are dragged or dropped: they go into the text; other files open as documents. */
  const isPictureDrag = (paths: readonly string[] | null | undefined): paths is string[] => !!paths?.length && paths.every(isPicturePath)

  /** Files dropped on the window: pictures are added at the drop place, other files open as documents. */
  function dropFiles(paths: string[], point?: { x: number; y: number } | null): void {
    if (paths.length === 0) return
    if (isPictureDrag(paths)) {
      const mounted = editor()
      const place = point ? (mounted?.placeAtPoint?.(point.x, point.y) ?? null) : null
      mounted?.showDropCaret?.(null)
      void images.addPaths(paths, place)
      return
    }
    if (host.hasWindows) host.openPaths(paths).catch(tellingFailure('open'))
    else void files.openPath(paths[0])
  }

  /** Files dragged over the window: the drop caret shows where pictures would land. */
  function dragFiles(paths?: string[] | null, point?: { x: number; y: number } | null): void {
    const mounted = editor()
    if (!mounted?.showDropCaret) return
    const place = isPictureDrag(paths) && point ? (mounted.placeAtPoint?.(point.x, point.y) ?? null) : null
    mounted.showDropCaret(place)
  }

  /** The editor's text changed. */
  function edited(): void {
    saving.edited()
    settings.readDocumentSettings()
  }

  return {
    name,
    isEdited,
    recentFiles,
    text,
    sections,
    activeSection,
    focusedSections,
    formats,
    found,
    variables,
    title,
    isTextBundle,
    saveFormatGroups,
    saveFormats,
    look,
    saving,
    files,
    images,
    exporting,
    start,
    show,
    reload,
    watchRules,
    dropFiles,
    dragFiles,
    edited,
    fileText,
  }
})
