/**
 * The window's wiring to the host: the menu, the shortcuts and the View items, and the host's
 * events. The listeners are registered once per page, however often the root is created.
 */
import { effectScope, watch } from 'vue'
import { quietly, tellFailure, tellingFailure } from '@/app/functions/failures'
import type { RootTargets } from './targets'
import { createMenuRouter } from './menu'
import { firstFrameReady } from './first-frame'
import { heldCalls, type HeldCalls } from './held-calls'
import { awaitStartDocument, knowStartDocument } from './start-document'
import type { Host } from '@/host'
import { readByPath, type ReadAnswer } from '@/app/document/files'

const page = {
  isMenuListening: false,
  isHostListening: false,
  isShown: false,
  /** Settles once the document the window was opened for is in the editor, or there is none. */
  openedAtStart: Promise.resolve() as Promise<unknown>,
  /** The opened-file listener registered before the root mounted, with its calls held. */
  earlyOpen: null as { asked: Promise<void>; calls: HeldCalls<[unknown, boolean]> } | null,
  /** The read of the window's own file, started as soon as its path came in. */
  earlyRead: null as { path: string; reading: Promise<ReadAnswer> } | null,
}

/**
 * Starts listening for opened files and asks for the window's own document while the page is
 * still loading its words and mounting, so the answer is in by the time the editor is; what
 * arrives before the root takes it is held. Screenshot scenarios hand their document over at
 * mount instead.
 */
export function askOpenedFileEarly(host: Host): void {
  if (page.earlyOpen || page.isHostListening || host.shot) return
  const calls = heldCalls<[unknown, boolean]>()
  let isFileGiven = false
  awaitStartDocument()
  const asked = host.onFileOpen((given, isAtStart) => {
    if (isAtStart && typeof given === 'string' && given !== '') {
      isFileGiven = true
      // The file is read while the page mounts; its answer (or failure) is taken by the open.
      const reading = readByPath(host, given)
      reading.catch(() => {})
      page.earlyRead = { path: given, reading }
    }
    calls.hold(given, isAtStart)
  })
  // Without a file the start document is the empty one; with one, its opening says when it is
  // in. A failure of the question is told once the root listens, with the others of its kind.
  asked.then(() => {
    if (!isFileGiven) knowStartDocument()
  }, knowStartDocument)
  page.earlyOpen = { asked, calls }
}

/** The opened-file listener: the early one handed `handler`, else one registered now. */
function listenForOpenedFiles(host: Host, handler: (given: unknown, isAtStart: boolean) => void): Promise<void> {
  const early = page.earlyOpen
  if (!early) return host.onFileOpen(handler)
  early.calls.pass(handler)
  return early.asked
}

/** Forgets the per-page registrations, as a fresh page load does (for tests). */
export function resetPageFlags(): void {
  page.isMenuListening = false
  page.isHostListening = false
  page.isShown = false
  page.openedAtStart = Promise.resolve()
  page.earlyOpen = null
  page.earlyRead = null
  knowStartDocument()
}

const viewItems = [
  ['markdown', 'isMarkdownButtonShown'],
  ['page', 'isPageButtonShown'],
  ['note', 'isNoteButtonShown'],
] as const

/** The menu listener, the View items, the user's shortcuts and the keydown listener. */
export function setUpMenus(t: RootTargets): () => void {
  const { runMenuCommand, menuKeydown } = createMenuRouter(t)
  const overrides = () => (t.settings.appOwn as { shortcuts?: unknown }).shortcuts
  t.shortcuts.setUserShortcuts(overrides() ?? {})
  if (!page.isMenuListening) {
    page.isMenuListening = true
    t.host.onMenu(runMenuCommand).catch(tellingFailure('connect'))
  }
  const setViewItem = (id: string, shown: boolean) => void t.host.setViewItem(id, shown).catch(quietly('viewItems'))
  for (const [id, flag] of viewItems) if (!t.window[flag]) setViewItem(id, false)
  const sendShortcuts = () => void t.host.setShortcuts(t.shortcuts.menuAccelerators()).catch(quietly('viewItems'))
  if (overrides()) sendShortcuts()

  const scope = effectScope()
  scope.run(() => {
    for (const [id, flag] of viewItems) watch(() => t.window[flag], (shown) => setViewItem(id, shown))
    watch(overrides, (next) => {
      if (t.shortcuts.setUserShortcuts(next ?? {})) sendShortcuts()
    }, { deep: true })
  })
  globalThis.addEventListener('keydown', menuKeydown)
  return () => {
    scope.stop()
    globalThis.removeEventListener('keydown', menuKeydown)
  }
}

/** Tells the host once per page that the window may be shown, when its first frame is ready. */
export function showWindowOnce(t: RootTargets): void {
  if (page.isShown) return
  page.isShown = true
  void firstFrameReady(page.openedAtStart).then(() => t.host.ready()).catch(tellingFailure('show'))
}

/** Wires the host's events to the stores, once per page. */
export function listenToHost(t: RootTargets, { shoot }: { shoot: () => void }): void {
  if (page.isHostListening) return
  page.isHostListening = true
  const { host } = t
  // Without its listeners the window hears nothing from the host: said once, not per listener.
  let isToldOfListening = false
  const toldOnce = (failure: unknown) => {
    if (isToldOfListening) return
    isToldOfListening = true
    tellFailure('connect', failure)
  }

  host.onSetting((key, value) => t.editor.applySetting(key, value)).catch(toldOnce)

  if (!host.shot) {
    host.newVersion().then((release) => t.settings.setNewRelease(release ?? null), quietly('updates'))
    host.onNewVersion((notice) => t.settings.setNewRelease(notice.release, notice.isAsked)).catch(toldOnce)
    t.settings.startUpdate()
    host.onUpdateProgress((state) => t.settings.setUpdateProgress(state)).catch(toldOnce)
  }

  host.onFileDrop((paths, point) => t.document.dropFiles(paths, point), (paths, point) => t.document.dragFiles(paths, point))
    .catch(toldOnce)

  let opening: Promise<unknown> = Promise.resolve()
  const asked = listenForOpenedFiles(host, (given, isAtStart) => {
    const shot = host.shot
    if (shot && (shot.isEmpty || (given == null && shot.toolbars))) return shoot()
    if (shot && typeof given !== 'string') {
      const error = given === undefined || given === null ? 'No document' : `Not a document: ${JSON.stringify(given)}`
      host.takeScreenshot(null, error).catch(quietly('screenshot'))
      return
    }
    const read = page.earlyRead
    const early = isAtStart && read && read.path === given ? read.reading : null
    if (isAtStart) page.earlyRead = null
    const opened = Promise.resolve(t.files.openGiven(given, isAtStart, early)).then((isOpened) => {
      if (isOpened && shot) shoot()
    }, shot ? quietly('screenshot') : tellingFailure('open'))
    if (isAtStart) opening = opened
  })
  asked.catch(toldOnce)
  page.openedAtStart = asked.then(() => opening, () => {})
  void page.openedAtStart.then(knowStartDocument)

  host.onFileChanged((path) => t.files.fileChanged(path)).catch(toldOnce)
  host.onImagesChanged((paths) => t.images.filesChanged(paths)).catch(toldOnce)
  host.onFullscreen((isFullscreen) => void (t.window.isFullscreen = isFullscreen)).catch(toldOnce)
  host.onCorners((radius) => {
    const root = globalThis.document.documentElement
    root.classList.add('round-corners')
    root.style.setProperty('--window--corners', `${radius}px`)
  }).catch(toldOnce)
  host.onAccent((accent) => void (t.window.systemAccent = accent)).catch(toldOnce)
  t.pageView.readScreen()
  host.onScreenChange(() => t.pageView.readScreen()).catch(toldOnce)
  // A release that fails keeps the window and its document open; the user is told why.
  host.onCloseRequested(async () => {
    try {
      return await t.saving.release()
    } catch (failure) {
      tellFailure('close', failure)
      return false
    }
  }).catch(toldOnce)
}
