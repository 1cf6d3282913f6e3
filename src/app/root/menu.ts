/** Turning menu commands and the window's key presses into actions. */
import { tellFailure, tellingFailure } from '@/app/functions/failures'
import type { KeyPress } from '@/config/app/shortcuts'

/** What the menu routing reaches. */
export interface MenuTargets {
  files: { openFile(): unknown }
  saving: { save(options: { isAsked: boolean }): unknown; saveAs(): unknown }
  exporting: { saveCopy(): unknown; print(): unknown }
  host: { close(): Promise<void> }
  window: {
    toggleMarkdown(): void
    toggleOutline(): void
    toggleSettings(): void
    toggleFormat(): void
    searchSidebar(): void
    toggleToolbar(): void
    toggleLayout(name: string): void
    toggleNote(): void
    openFind(isReplace?: boolean): void
    findNext(isBackwards: boolean): void
    findSelection(): void
  }
  editor: {
    undo(): void
    redo(): void
    stepZoom(direction: number): void
    zoomTo(zoom: string | number): void
    jumpToSelection(): void
  }
  dialogState: { current: unknown; reading: unknown; showAbout(): void }
  legal: { openLegalPage(page: 'terms' | 'privacy'): void }
  recorder: { start(): void; stop(): void; record(id: string): void }
  shortcuts: { comboOfEvent(event: KeyPress): string | null; menuActionOfCombo(combo: string): string | null }
}

/** Whether a text field outside the editor has the focus, so undo and redo belong to it. */
function isFieldFocused(): boolean {
  const active = globalThis.document?.activeElement
  if (!active || active.closest('.cm-editor')) return false
  return active instanceof HTMLTextAreaElement
    || (active instanceof HTMLInputElement && !['checkbox', 'radio', 'button', 'submit', 'range', 'color', 'file'].includes(active.type))
}

function pageCommand(name: 'undo' | 'redo'): void {
  globalThis.document.execCommand(name)
}

type Route = (t: MenuTargets) => unknown

/** Every menu action id the window carries out, with what it does. */
export const menuRoutes: Readonly<Record<string, Route>> = {
  open: (t) => t.files.openFile(),
  save: (t) => t.saving.save({ isAsked: true }),
  saveAs: (t) => t.saving.saveAs(),
  saveCopy: (t) => t.exporting.saveCopy(),
  print: (t) => t.exporting.print(),
  close: (t) => t.host.close(),
  undo: (t) => (isFieldFocused() ? pageCommand('undo') : t.editor.undo()),
  redo: (t) => (isFieldFocused() ? pageCommand('redo') : t.editor.redo()),
  markdown: (t) => t.window.toggleMarkdown(),
  outline: (t) => t.window.toggleOutline(),
  settings: (t) => t.window.toggleSettings(),
  format: (t) => t.window.toggleFormat(),
  searchSidebar: (t) => t.window.searchSidebar(),
  toolbar: (t) => t.window.toggleToolbar(),
  centered: (t) => t.window.toggleLayout('centered'),
  page: (t) => t.window.toggleLayout('page'),
  note: (t) => t.window.toggleNote(),
  zoomIn: (t) => t.editor.stepZoom(1),
  zoomOut: (t) => t.editor.stepZoom(-1),
  zoomEditor: (t) => t.editor.zoomTo('editor'),
  zoomActual: (t) => t.editor.zoomTo(100),
  zoomHeight: (t) => t.editor.zoomTo('height'),
  zoomWidth: (t) => t.editor.zoomTo('width'),
  find: (t) => t.window.openFind(),
  findReplace: (t) => t.window.openFind(true),
  findNext: (t) => t.window.findNext(false),
  findPrevious: (t) => t.window.findNext(true),
  findSelection: (t) => t.window.findSelection(),
  jumpToSelection: (t) => t.editor.jumpToSelection(),
  about: (t) => t.dialogState.showAbout(),
  terms: (t) => t.legal.openLegalPage('terms'),
  privacy: (t) => t.legal.openLegalPage('privacy'),
}

/** Makes the window's menu routing over its targets. */
export function createMenuRouter(targets: MenuTargets) {
  /** Performs one menu action; while a dialog or reader is shown only the recording ids act. */
  function runMenuCommand(id: string): void {
    if (id === 'startRecording') return targets.recorder.start()
    if (id === 'stopRecording') return targets.recorder.stop()
    if (targets.dialogState.current || targets.dialogState.reading) return
    targets.recorder.record(id)
    const route = Object.hasOwn(menuRoutes, id) ? menuRoutes[id] : undefined
    if (!route) return
    // A failing action must not take the menu down; what it did not report itself, the user
    // is told here.
    try {
      const done = route(targets)
      if (done instanceof Promise) done.catch(tellingFailure('menu'))
    } catch (failure) {
      tellFailure('menu', failure)
    }
  }

  /** Runs the menu action bound to a key press among the window's own combinations. */
  function menuKeydown(event: KeyboardEvent): void {
    if (event.defaultPrevented) return
    const combo = targets.shortcuts.comboOfEvent(event)
    if (!combo) return
    let action = targets.shortcuts.menuActionOfCombo(combo)
    // Keyboards that reach "=" only with Shift report Shift+Equal for a combination bound to Equal.
    if (!action && combo.endsWith('+Shift+Equal')) action = targets.shortcuts.menuActionOfCombo(combo.slice(0, -'+Shift+Equal'.length) + '+Equal')
    if (!action) return
    event.preventDefault()
    runMenuCommand(action)
  }

  return { runMenuCommand, menuKeydown }
}
