import { askImageSizeInApp, questions, setAppDialog } from './ask'
import { ioError } from './errors'
import { markdownExtensions } from './filters'
import { fileExtension } from './paths'
import { printPdfInFrame } from './print-frame'
import type { Host, PickedImage } from './types'
import { say } from './words'

const nothing = async (): Promise<any> => undefined // eslint-disable-line @typescript-eslint/no-explicit-any
const constant = <T>(value: T) => async (): Promise<any> => structuredClone(value) // eslint-disable-line @typescript-eslint/no-explicit-any
// Listening methods answer a stop function that does nothing, so callers can always call it.
const listenNowhere = async () => () => {}
const refuse = (message: string) => async (): Promise<never> => {
  throw ioError(message)
}
const cannotRead = 'A browser cannot read files by path.'
const cannotWrite = 'A browser cannot write files.'

/** Offers content as a download under a file name. */
export function downloadBlob(content: BlobPart, type: string, fileName: string): void {
  const address = URL.createObjectURL(new Blob([content], { type }))
  const link = document.createElement('a')
  link.href = address
  link.download = fileName
  link.style.display = 'none'
  document.body.append(link)
  link.click()
  link.remove()
  setTimeout(() => URL.revokeObjectURL(address), 0)
}

/** Asks for files with a hidden file input; answers an empty list when nothing was chosen. */
function pickWithInput(accept: string, multiple: boolean): Promise<File[]> {
  return new Promise((resolve) => {
    const input = document.createElement('input')
    input.type = 'file'
    input.accept = accept
    input.multiple = multiple
    input.style.display = 'none'
    const done = (files: File[]) => {
      input.remove()
      resolve(files)
    }
    input.addEventListener('change', () => done([...(input.files ?? [])]), { once: true })
    input.addEventListener('cancel', () => done([]), { once: true })
    document.body.append(input)
    input.click()
  })
}

/** The host object of a page in a plain browser: no file access by path, no native windows. */
export function createBrowserHost(): Host {
  const asked = questions(async (text, { title }) => {
    globalThis.alert?.(title ? `${title}\n\n${text}` : text)
    return null
  })
  return {
    isApp: false,
    hasWindows: false,
    canPlaceWindow: true,
    hasOverlayTitleBar: new URLSearchParams(globalThis.location?.search ?? '').has('overlay-title-bar'),
    printsPdf: Boolean((globalThis.navigator as { pdfViewerEnabled?: boolean } | undefined)?.pdfViewerEnabled),
    shot: null,

    onMenu: listenNowhere, onNewVersion: listenNowhere, onUpdateProgress: listenNowhere, onFileDrop: listenNowhere,
    onRecent: listenNowhere, onFileChanged: listenNowhere, onImagesChanged: listenNowhere, onAccent: listenNowhere,
    onCloseRequested: listenNowhere, onSetting: listenNowhere,
    setShortcuts: nothing, setLanguage: nothing, quit: nothing, setUpdateCheck: nothing, openReleases: nothing,
    updateApp: nothing, relaunchApp: nothing, newWindow: nothing, openPaths: nothing, onFileOpen: nothing,
    closeSpare: nothing, setRecent: nothing, writeBeside: nothing, writeClipboard: nothing, setViewItem: nothing,
    ready: nothing, setNativeTitleHidden: nothing, setTheme: nothing, setBackground: nothing, setTitleBar: nothing,
    onCorners: nothing, onScreenChange: nothing, close: nothing, setDocument: nothing, watchImages: nothing,
    shareSetting: nothing, takeScreenshot: nothing,

    newVersion: constant(null), checkUpdate: constant('latest'), canUpdate: constant(false),
    updateProgress: constant(null), recentFiles: constant(null), fileModified: constant(null),
    pickPath: constant(null), heldBeside: constant([]), askToOverwrite: constant(false),
    askToReload: constant(false), askToConvert: constant(false), askToClose: constant(false),
    listFonts: constant([]), systemFontName: constant(null), fontWeights: constant([]), ownHeif: constant(null),
    screenDensity: constant(null), shotPart: constant(null), shotCursor: constant(null),

    readFile: refuse(cannotRead),
    readBytes: refuse(cannotRead),
    writeFile: refuse(cannotWrite),
    keepCopy: refuse(cannotWrite),
    writeBytes: refuse(cannotWrite),
    writeBundle: refuse(cannotWrite),
    readBundle: refuse('A browser cannot read folders.'),

    async fontFile(family) {
      throw new Error(say('messages.fonts.browser', { family }))
    },
    async instanceFont() {
      throw new Error(say('messages.fonts.variable'))
    },

    askToReplace: constant('cancel'),
    askToBundle: constant('markdown'),
    async askToSave(name) {
      return globalThis.confirm?.(say('messages.save.browser', { name })) ? 'discard' : 'cancel'
    },

    async systemLanguages() {
      return [...(globalThis.navigator?.languages ?? [])]
    },
    tell: asked.tell,
    async openWebsite(address) {
      globalThis.open?.(address, '_blank', 'noopener,noreferrer')
    },
    async printPage() {
      globalThis.print?.()
    },
    async printPdf(bytes) {
      await printPdfInFrame(bytes)
    },
    async setTitle(title) {
      document.title = title
    },
    async onFullscreen(handler) {
      handler(false)
      return () => {}
    },
    askImageSize: askImageSizeInApp,
    setAppDialog,

    async fetchUrl(url) {
      const response = await fetch(url)
      if (!response.ok) throw new Error(String(response.status))
      return new Uint8Array(await response.arrayBuffer())
    },

    async pickFile(extra = []) {
      const accept = [...markdownExtensions.map((e) => `.${e}`), 'text/markdown', 'text/plain', ...extra.map((e) => `.${e}`)]
      const [file] = await pickWithInput(accept.join(','), false)
      if (!file) return null
      const bytes = new Uint8Array(await file.arrayBuffer())
      if (extra.includes(fileExtension(file.name))) return { path: null, name: file.name, bytes }
      // A leading byte-order mark stays in the text, as it does for a file read by path.
      const text = new TextDecoder('utf-8', { ignoreBOM: true }).decode(bytes)
      return { path: null, name: file.name, text, modified: null }
    },
    async pickImages() {
      const files = await pickWithInput('image/*,.heic', true)
      return Promise.all(files.map(async (file): Promise<PickedImage> =>
        ({ name: file.name, bytes: new Uint8Array(await file.arrayBuffer()) })))
    },

    async saveAs(text, name) {
      downloadBlob(text, 'text/markdown', name)
      return { path: null, name, modified: null }
    },
    async saveWithFormat(_title, _directory, name, _formats, extension, build) {
      const file = `${name}.${extension}`
      const content = await build(extension, file)
      if (!(content instanceof Uint8Array)) throw ioError('A browser cannot save folders.')
      downloadBlob(content as BlobPart, 'application/octet-stream', file)
      return { path: null, name: file, modified: null, extension }
    },

    shrinkWindow: constant(null),
    resetNoteWindow: constant(null),
    restoreWindow: constant(null),
  }
}
