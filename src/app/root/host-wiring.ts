/**
 * The window's wiring to the host: the menu, the shortcuts and the View items, and the host's
 * events. The listeners are registered once per page, however often the root is created.
 */
import { effectScope, watch } from 'vue'
import type { RootTargets } from './targets'
import { createMenuRouter } from './menu'

const page = { isMenuListening: false, isHostListening: false, isShown: false }

/** Forgets the per-page registrations, as a fresh page load does (for tests). */
export function resetPageFlags(): void {
  page.isMenuListening = false
  page.isHostListening = false
  page.isShown = false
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
    t.host.onMenu(runMenuCommand).catch(() => {})
  }
  const setViewItem = (id: string, shown: boolean) => void t.host.setViewItem(id, shown).catch(() => {})
  for (const [id, flag] of viewItems) if (!t.window[flag]) setViewItem(id, false)
  const sendShortcuts = () => void t.host.setShortcuts(t.shortcuts.menuAccelerators()).catch(() => {})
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

/** Tells the host once per page that the window may be shown. */
export function showWindowOnce(t: RootTargets): void {
  if (page.isShown) return
  page.isShown = true
  t.host.ready().catch(() => {})
}

/** Wires the host's events to the stores, once per page. */
export function listenToHost(t: RootTargets, { shoot }: { shoot: () => void }): void {
  if (page.isHostListening) return
  page.isHostListening = true
  const { host } = t
  const ignore = () => {}

  host.onSetting((key, value) => t.editor.applySetting(key, value)).catch(ignore)

  if (!host.shot) {
    host.newVersion().then((release) => t.settings.setNewRelease(release ?? null), ignore)
    host.onNewVersion((notice) => t.settings.setNewRelease(notice.release, notice.isAsked)).catch(ignore)
    t.settings.startUpdate()
    host.onUpdateProgress((state) => t.settings.setUpdateProgress(state)).catch(ignore)
  }

  host.onFileDrop((paths, point) => t.document.dropFiles(paths, point), (paths, point) => t.document.dragFiles(paths, point))
    .catch(ignore)

  host.onFileOpen((given, isAtStart) => {
    const shot = host.shot
    if (shot && (shot.isEmpty || (given == null && shot.toolbars))) return shoot()
    if (shot && typeof given !== 'string') {
      const error = given === undefined || given === null ? 'No document' : `Not a document: ${JSON.stringify(given)}`
      host.takeScreenshot(null, error).catch(ignore)
      return
    }
    Promise.resolve(t.files.openGiven(given, isAtStart)).then((isOpened) => {
      if (isOpened && shot) shoot()
    }, ignore)
  }).catch(ignore)

  host.onFileChanged((path) => t.files.fileChanged(path)).catch(ignore)
  host.onImagesChanged((paths) => t.images.filesChanged(paths)).catch(ignore)
  host.onFullscreen((isFullscreen) => void (t.window.isFullscreen = isFullscreen)).catch(ignore)
  host.onCorners((radius) => {
    const root = globalThis.document.documentElement
    root.classList.add('round-corners')
    root.style.setProperty('--window--corners', `${radius}px`)
  }).catch(ignore)
  host.onAccent((accent) => void (t.window.systemAccent = accent)).catch(ignore)
  t.pageView.readScreen()
  host.onScreenChange(() => t.pageView.readScreen()).catch(ignore)
  host.onCloseRequested(() => t.saving.release()).catch(ignore)
}
