import { askImageSizeInApp, questions, setAppDialog } from './ask'
import { hostCommands, hostEvents, listenHere } from './builders'
import { colourBytes } from './colour'
import { asBytes, closeRequestListener, documentReads, openedFileListener, sendBackground } from './early-host'
import type { BundleFiles, Frame, ReadFile, ShrinkResult } from './contract'
import { asHostError } from './errors'
import { documentFilters, markdownFileFilter, pictureFilters } from './filters'
import { fileExtension, fileName, folderOf, isAssetPath, joinRelative } from './paths'
import { isLinux, isMac } from './platform'
import { printPdfInFrame } from './print-frame'
import type { Shell } from './shell'
import type { Bundle, Host, ReadBundle, ReadBytes, ReadDocument, SavedWindow, Scenario } from './types'

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms))

function sameBytes(a: Uint8Array, b: Uint8Array): boolean {
  return a.length === b.length && a.every((byte, i) => byte === b[i])
}

/** Refuses, before anything is written, pictures whose names could reach outside the assets folder. */
function refuseUnsafeAssets(pictures: readonly [string, Uint8Array][]): void {
  const unsafe = pictures.find(([relative]) => !isAssetPath(relative))
  if (unsafe) throw { kind: 'io', message: `The picture name ${JSON.stringify(unsafe[0])} is not allowed.` }
}

/** The host object of a page inside the program, over the shell's script interface. */
export function createAppHost(shell: Shell, shot: Scenario | null = null): Host {
  const invoke = (command: string, args: Record<string, unknown> = {}) => shell.invoke(command, args)
  const isShot = shot !== null
  const asked = questions((text, options) => shell.dialog.message(text, options))

  const always = hostCommands(shell, {
    systemLanguages: ['system_languages'],
    quit: ['quit_app'],
    openWebsite: ['open_website', 'address'],
    newVersion: ['new_version'],
    setUpdateCheck: ['set_update_check', 'isOn'],
    checkUpdate: ['check_update'],
    openReleases: ['open_releases', 'language'],
    canUpdate: ['can_update'],
    updateApp: ['update_app'],
    updateProgress: ['update_progress'],
    relaunchApp: ['relaunch_app'],
    openPaths: ['open_paths', 'paths'],
    closeSpare: ['close_spare'],
    newWindow: ['open_window'],
    recentFiles: ['recent_files'],
    fileModified: ['file_modified', 'path'],
    printPage: ['print_page'],
    listFonts: ['list_fonts'],
    systemFontName: ['system_font'],
    fontWeights: ['font_weights', 'family'],
    ready: ['show_window'],
    setNativeTitleHidden: ['set_title_hidden', 'hidden'],
    screenDensity: ['screen_density'],
    setDocument: ['set_document', 'path', 'untouched'],
    watchImages: ['watch_images', 'paths'],
    takeScreenshot: ['take_screenshot', 'crop', 'error', 'title', 'titleBar', 'marks'],
    shotPart: ['shot_part', 'crop', 'scale'],
    shotCursor: ['shot_cursor', 'resize'],
  })
  // In a screenshot scenario these change neither the native menus, nor the recent files, nor
  // the other windows.
  const unlessShot = hostCommands(shell, {
    setShortcuts: ['set_shortcuts', 'shortcuts'],
    setLanguage: ['set_language', 'language'],
    setRecent: ['set_recent', 'files'],
    setViewItem: ['set_view_item', 'id', 'shown'],
    shareSetting: ['share_setting', 'key', 'value'],
  }, { isSkipped: isShot })
  const events = hostEvents(shell, {
    onMenu: 'menu',
    onNewVersion: 'new-version',
    onUpdateProgress: 'update-progress',
    onRecent: 'recent',
    onFileChanged: 'file-changed',
    onImagesChanged: 'images-changed',
  })

  const { readFile, readBytes, readBundle } = documentReads(shell)
  const writeFile = (path: string, text: string, expected: number | null, encoding: string | null = null) =>
    asHostError(async () => (await invoke('write_file', { path, text, expected, encoding })) as number)
  const writeBytes = (path: string, bytes: Uint8Array, expected: number | null) => asHostError(async () => {
    const headers: Record<string, string> = { path: encodeURIComponent(path) }
    if (expected !== null && expected !== undefined) headers.expected = String(expected)
    return (await shell.invoke('write_bytes', bytes, { headers })) as number
  })
  // One call after another, so the text file and the pictures are written in a fixed order.
  // Without a modification time to trust (Save As, an export, a replacement the user chose),
  // the folder may be another bundle: a picture of the same name there is kept only when it
  // holds the same bytes; one that differs is removed first, so that the new picture never
  // goes through a link that the old name may be.
  const writeBundle = (path: string, bundle: Bundle, expected: number | null, encoding: string | null = null) =>
    asHostError(async () => {
      refuseUnsafeAssets(bundle.images)
      const files = (await invoke('make_bundle', { path, info: bundle.info })) as BundleFiles
      const modified = await writeFile(files.root + files.text, bundle.text, expected, encoding)
      const listed = new Set(files.assets)
      const stale = new Set<string>()
      if (expected === null || expected === undefined) {
        for (const [relative, bytes] of bundle.images) {
          if (listed.has(relative) && !(await holdsBytes(joinRelative(files.root, relative), bytes))) stale.add(relative)
        }
      }
      const keep = bundle.images.map(([relative]) => relative)
      if (stale.size > 0) await invoke('remove_assets', { path, keep: keep.filter((relative) => !stale.has(relative)) })
      for (const [relative, bytes] of bundle.images) {
        if (!listed.has(relative) || stale.has(relative)) await writeBytes(joinRelative(files.root, relative), bytes, null)
      }
      await invoke('remove_assets', { path, keep })
      return modified
    })
  const holdsBytes = async (path: string, bytes: Uint8Array) => {
    try {
      return sameBytes((await readBytes(path)).bytes, bytes)
    } catch {
      return false
    }
  }

  const host: Host = {
    isApp: true,
    hasWindows: true,
    canPlaceWindow: !isLinux,
    hasOverlayTitleBar: isMac && (!shot?.platform || shot.platform === 'macos'),
    printsPdf: isMac || Boolean((globalThis.navigator as { pdfViewerEnabled?: boolean } | undefined)?.pdfViewerEnabled),
    shot,

    ...(always as unknown as Pick<Host, keyof typeof always>),
    ...(unlessShot as unknown as Pick<Host, keyof typeof unlessShot>),
    ...(events as unknown as Pick<Host, keyof typeof events>),

    setAppDialog,
    tell: asked.tell,
    askToSave: asked.askToSave,
    askToOverwrite: asked.askToOverwrite,
    askToReload: asked.askToReload,
    askToReplace: asked.askToReplace,
    askToConvert: asked.askToConvert,
    askToClose: asked.askToClose,
    askToBundle: asked.askToBundle,

    async onFileOpen(handler) {
      if (shot) {
        handler(shot.document, true)
        return
      }
      return openedFileListener(shell)(handler)
    },

    async onFileDrop(onDrop, onDrag = () => {}) {
      let remembered: string[] = []
      // The shell reports physical pixels; the page works in CSS pixels.
      const toPage = (position: { x: number; y: number } | undefined) => {
        if (!position) return null
        const ratio = globalThis.devicePixelRatio || 1
        return { x: position.x / ratio, y: position.y / ratio }
      }
      const unlisten = shell.window.onDragDrop((event) => {
        const position = toPage(event.position)
        if (event.type === 'enter') remembered = event.paths ?? []
        if (event.type === 'enter' || event.type === 'over') {
          onDrag(remembered, position)
          return
        }
        onDrag(null, position)
        if (event.type === 'drop' && event.paths?.length) onDrop(event.paths, position)
      })
      return unlisten
    },

    async pickFile(extra = []) {
      const path = await host.pickPath(extra)
      if (path === null) return null
      const extension = fileExtension(path)
      if (extension === 'textbundle') return readBundle(path)
      if (extra.includes(extension)) return readBytes(path)
      return readFile(path)
    },
    async pickPath(extra = []) {
      const paths = await shell.dialog.open({ filters: documentFilters(extra) })
      return paths?.[0] ?? null
    },
    async pickImages() {
      const paths = await shell.dialog.open({ multiple: true, filters: pictureFilters() })
      if (!paths?.length) return []
      const read = await Promise.all(paths.map(readBytes))
      return read.map(({ name, bytes, path }) => ({ name, bytes, path: path ?? undefined }))
    },
    async fetchUrl(url) {
      return asBytes(await invoke('fetch_url', { url }))
    },
    readFile,
    writeFile,
    keepCopy: (path, name) => asHostError(async () => {
      await invoke('keep_copy', { path, name })
    }),
    readBytes,
    writeBytes,
    readBundle,
    writeBundle,
    heldBeside: (path) => asHostError(async () => (await invoke('assets_beside', { path, make: false })) as string[]),
    writeBeside: (path, pictures) => asHostError(async () => {
      refuseUnsafeAssets(pictures)
      await invoke('assets_beside', { path, make: true })
      const folder = folderOf(path)
      for (const [relative, bytes] of pictures) await writeBytes(joinRelative(folder, relative), bytes, null)
    }),

    // The Save dialog appends the chosen filter's extension itself and asks before replacing
    // a file under that final name, so the path it answers is written as it stands.
    async saveAs(text, name, directory) {
      const path = await shell.dialog.save({ defaultPath: (directory ?? '') + name, filters: [markdownFileFilter()] })
      if (path === null) return null
      const modified = await writeFile(path, text, null)
      return { path, name: fileName(path), modified }
    },
    async saveWithFormat(title, directory, name, formats, extension, build) {
      const chosen = formats.find((format) => format.extensions.includes(extension)) ?? formats[0]
      const main = chosen?.extensions[0] ?? extension
      let stem = name
      if (directory) {
        try {
          stem = (await invoke('free_name', { directory, stem: name, extension: main })) as string
        } catch {
          // A name that could not be checked is offered as given.
        }
      }
      const path = await shell.dialog.save({
        title,
        defaultPath: `${directory ?? ''}${stem}.${main}`,
        filters: chosen ? [chosen, ...formats.filter((format) => format !== chosen)] : [],
      })
      if (path === null) return null
      const typed = fileExtension(path)
      const written = formats.some((format) => format.extensions.includes(typed)) ? typed : main
      const content = await build(written, fileName(path))
      const modified = content instanceof Uint8Array
        ? await writeBytes(path, content, null)
        : await writeBundle(path, content.bundle, null)
      return { path, name: fileName(path), modified, extension: written }
    },

    async printPdf(bytes) {
      await printPdfInFrame(bytes)
    },
    async fontFile(family, weight, italic) {
      return asBytes(await invoke('font_file', { family, weight, italic }))
    },
    async instanceFont(bytes, weight) {
      return asBytes(await shell.invoke('instance_font', bytes, { headers: { weight: String(weight) } }))
    },
    async ownHeif() {
      const bytes = asBytes(await invoke('own_heif'))
      return bytes.length ? bytes : null
    },

    // The page's own clipboard writing stands on this platform.
    async writeClipboard() {},
    askImageSize: askImageSizeInApp,

    async shrinkWindow(width, height, frame = null) {
      const isFullscreen = await shell.window.isFullscreen()
      if (isFullscreen) {
        await shell.window.setFullscreen(false)
        const until = Date.now() + 2000
        while (Date.now() < until && (await shell.window.isFullscreen())) await sleep(50)
        await sleep(300)
      }
      const isMaximized = !isMac && (await shell.window.isMaximized())
      if (isMaximized) await shell.window.unmaximize()
      const answer = (await invoke('shrink_window', { width, height, frame })) as ShrinkResult
      return { frame: answer.from, first: answer.first, isMaximized, isFullscreen }
    },
    async resetNoteWindow(width, height, saved: SavedWindow) {
      return (await invoke('reset_note_window', { width, height, normal: saved.frame })) as Frame
    },
    async restoreWindow(saved) {
      const frame = (await invoke('set_window_frame', { frame: saved.frame })) as Frame
      if (saved.isMaximized) await shell.window.maximize()
      if (saved.isFullscreen) await shell.window.setFullscreen(true)
      return frame
    },

    async setTitle(title) {
      await shell.window.setTitle(title)
    },
    async setTheme(theme) {
      if (isShot) return
      await invoke('set_theme', { theme: theme === 'auto' ? null : theme })
    },
    setBackground: (colour) => sendBackground(shell, colour),
    async setTitleBar(colour, fading) {
      if (isMac || isShot) return
      const bytes = colourBytes(colour)
      if (!bytes) return
      const [red, green, blue] = bytes
      await invoke('set_title_bar', { red, green, blue, fading })
    },
    async onCorners(handler) {
      if (!isLinux || isShot) return
      handler((await invoke('window_corners')) as number)
      listenHere(shell, 'corners', handler)
    },
    async onAccent(handler) {
      const ask = () => {
        invoke('system_accent').then((accent) => handler((accent as string | null) ?? null), () => {})
      }
      ask()
      globalThis.addEventListener?.('focus', ask)
      const unlisten = listenHere(shell, 'accent', handler)
      return () => {
        globalThis.removeEventListener?.('focus', ask)
        unlisten()
      }
    },
    async onFullscreen(handler) {
      const tell = () => {
        shell.window.isFullscreen().then(handler, () => {})
      }
      tell()
      return shell.window.onResized(tell)
    },
    async onScreenChange(handler) {
      let timer: ReturnType<typeof setTimeout> | undefined
      const later = () => {
        clearTimeout(timer)
        timer = setTimeout(handler, 300)
      }
      shell.window.onMoved(later)
      shell.window.onScaleChanged(later)
    },
    onCloseRequested: closeRequestListener(shell),
    async close() {
      await shell.window.close()
    },
    async onSetting(handler) {
      return listenHere(shell, 'setting', (payload) => {
        if (Array.isArray(payload)) handler(String(payload[0]), payload[1])
      })
    },
  }
  return host
}
