/**
 * The window's wiring to the host: the menu, the shortcuts and the View items, and the host's
 * events. The listeners are registered once per page, however often the root is created.
 */
import { effectScope, watch } from 'vue'
import { quietly, tellFailure, tellingFailure } from '@/app/functions/failures'
import type { RootTargets } from './targets'
import { createMenuRouter } from './menu'
import { firstFrameReady, takenOverMark } from './first-frame'
import { knowStartDocument } from './start-document'
import { askOpenedFileEarly, earlyPage } from './early-open'
import { passCloseRequests, passMenuCommands } from './opening/held-requests'
import { takeKeptKeys } from './opening/kept-keys'
import { isOpeningShown } from './opening/opening-start'
import { removeOpeningView } from './opening/opening-view'
import { typeKeptKeys } from '@/app/editor/kept-keys-typing'
import type { Host } from '@/host'

const page = {
  isMenuListening: false,
  isShown: false,
  /** The menu router, once the menus are set up: held menu commands reach it at the take-over. */
  runMenuCommand: null as ((id: string) => void) | null,
  /** The document's close answer, once the host listeners are in: a held close request gets it at the take-over. */
  release: null as (() => Promise<boolean>) | null,
  /** Settles once the document the window was opened for is in the editor, or there is none. */
  openedAtStart: Promise.resolve() as Promise<unknown>,
}

export { askOpenedFileEarly }

/** The opened-file listener: the early one handed `handler`, else one registered now. */
function listenForOpenedFiles(host: Host, handler: (given: unknown, isAtStart: boolean) => void): Promise<void> {
  const early = earlyPage.earlyOpen
  if (!early) return host.onFileOpen(handler)
  early.calls.pass(handler)
  return early.asked
}

/** Forgets the per-page registrations, as a fresh page load does (for tests). */
export function resetPageFlags(): void {
  page.isMenuListening = false
  earlyPage.isHostListening = false
  page.isShown = false
  page.runMenuCommand = null
  page.release = null
  page.openedAtStart = Promise.resolve()
  earlyPage.earlyOpen = null
  earlyPage.earlyRead = null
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
    // Commands held while the opening view showed reach the router once the editor took over.
    if (isOpeningShown()) page.runMenuCommand = runMenuCommand
    else t.host.onMenu(runMenuCommand).catch(tellingFailure('connect'))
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
  void firstFrameReady(page.openedAtStart).then(() => (isOpeningShown() ? takeOverOpening(t) : t.host.ready())).catch(tellingFailure('show'))
}

/**
 * The editor, built and laid out beneath the opening view, takes over: it gets the keys typed
 * meanwhile and the menu commands held, and the opening view goes in the next frame, the one
 * that first paints the editor.
 */
function takeOverOpening(t: RootTargets): void {
  const keys = takeKeptKeys()
  try {
    if (keys.length) typeKeptKeys(t.editor.view(), keys)
  } finally {
    if (page.runMenuCommand) passMenuCommands(page.runMenuCommand)
    // A close asked for meanwhile is answered now, by the document that holds the kept keys.
    passCloseRequests(page.release)
    performance.mark(takenOverMark)
    requestAnimationFrame(() => removeOpeningView())
  }
}

/** Wires the host's events to the stores, once per page. */
export function listenToHost(t: RootTargets, { shoot }: { shoot: () => void }): void {
  if (earlyPage.isHostListening) return
  earlyPage.isHostListening = true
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
    const read = earlyPage.earlyRead
    const early = isAtStart && read && read.path === given ? read.reading : null
    if (isAtStart) earlyPage.earlyRead = null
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
  const release = async () => {
    try {
      return await t.saving.release()
    } catch (failure) {
      tellFailure('close', failure)
      return false
    }
  }
  // While the opening view shows, the close listener is in already; it asks the document once
  // the editor has taken over and holds the keys typed meanwhile.
  if (isOpeningShown()) page.release = release
  else host.onCloseRequested(release).catch(toldOnce)
}
