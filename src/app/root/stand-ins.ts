/**
 * Small stand-ins for the parts of the window that later work builds (the window, document,
 * editor and page-view stores, the dialogs and the event recorder). Each does only what can be
 * done honestly without its real module, so that the root's routing and wiring have a target;
 * `targets.ts` is the one place that switches each over to the real module when it lands.
 */
import { defineStore } from 'pinia'
import { computed, ref, shallowRef, watch } from 'vue'
import { quietly, tellingFailure } from '@/app/functions/failures'
import { resolveLanguage, setWordsLanguage } from '@/app/functions/words'
import { useSettingsStore } from '@/app/stores/settings'
import { getPath } from '@/config/document/schema'
import { host } from '@/host'

/** The in-app dialog and reader shown, if any; while either is set, menu commands are ignored. */
export const useDialogState = defineStore('dialogState', () => {
  const current = shallowRef<string | null>(null)
  const reading = shallowRef<string | null>(null)
  return {
    current,
    reading,
    showAbout: () => void (current.value = 'about'),
    close: () => void (current.value = null),
  }
})

/** The maker's web pages. */
export const makerSite = 'https://scrivelle.app'

/** Opens the terms of use or the privacy page in the browser. */
export function openLegalPage(page: 'terms' | 'privacy'): void {
  host.openWebsite(`${makerSite}/${page}`).catch(tellingFailure('website'))
}

/** The event recorder: while it records, it keeps every routed menu command. */
export const eventRecorder = {
  isRecording: false,
  entries: [] as string[],
  start() {
    this.isRecording = true
    this.entries = []
  },
  stop(): string[] {
    this.isRecording = false
    return this.entries
  },
  recordMenuCommand(id: string) {
    if (this.isRecording) this.entries.push(`menu ${id}`)
  },
}

/**
 * The window's layout flags that the menus follow, and its language watch; its layout actions
 * change nothing yet.
 */
export const useWindowStandIn = defineStore('window', () => {
  const settings = useSettingsStore()
  const isOn = (path: string) => getPath(settings.app, path) !== false
  const isFullscreen = ref(false)
  const systemAccent = ref<string | null>(null)
  const none = () => {}
  return {
    isFullscreen,
    systemAccent,
    hasTitleBar: computed(() => false),
    styleVariables: computed<Record<string, string>>(() => ({})),
    isMarkdownButtonShown: computed(() => isOn('functionality.views.markdown')),
    isPageButtonShown: computed(() => isOn('functionality.views.page')),
    isNoteButtonShown: computed(() => isOn('functionality.window.note')),
    toggleMarkdown: none,
    toggleOutline: none,
    toggleSettings: none,
    toggleFormat: none,
    searchSidebar: none,
    toggleToolbar: none,
    toggleLayout: none as (name: string) => void,
    toggleNote: none,
    openFind: none as (isReplace?: boolean) => void,
    findNext: none as (isBackwards: boolean) => void,
    findSelection: none,
    watchRules: () => watchLanguage(() => String(getPath(settings.app, 'appearance.language') ?? 'auto')),
  }
})

/**
 * Follows the language setting: the interface's words and the page's `lang` at once, the host's
 * menus two frames later, once the page has drawn in the new language.
 */
function watchLanguage(setting: () => string): () => void {
  return watch(() => resolveLanguage(setting()), (code) => {
    setWordsLanguage(code)
    globalThis.document?.documentElement.setAttribute('lang', code)
    const later = globalThis.requestAnimationFrame ?? ((f: () => void) => setTimeout(f, 16))
    later(() => later(() => void host.setLanguage(code).catch(quietly('language'))))
  }, { immediate: true })
}

/** The open document: what the host handed over, and no unsaved edits to keep a window open. */
export const useDocumentStandIn = defineStore('document', () => {
  const given = ref<{ path: unknown; isAtStart: boolean }[]>([])
  const none = () => {}
  return {
    given,
    start: none,
    watchRules: () => none,
    dropFiles: none as (paths: string[], point: unknown) => void,
    dragFiles: none as (paths: string[] | null, point: unknown) => void,
    files: {
      openFile: none,
      async openGiven(path: unknown, isAtStart: boolean): Promise<boolean> {
        given.value = [...given.value, { path, isAtStart }]
        return false
      },
      fileChanged: none as (path: string) => void,
    },
    saving: {
      save: none as (options: { isAsked: boolean }) => void,
      saveAs: none,
      release: async (): Promise<boolean> => true,
    },
    exporting: { saveCopy: none, print: none },
    images: { filesChanged: none as (paths: string[]) => void },
  }
})

/** The editor facade: settings from other windows reach the settings store through it. */
export const useEditorStandIn = defineStore('editor', () => {
  const settings = useSettingsStore()
  const none = () => {}
  return {
    applySetting: (key: string, value: unknown) => settings.applySetting(key, value),
    layOutAnew: none,
    undo: none,
    redo: none,
    stepZoom: none as (direction: number) => void,
    zoomTo: none as (zoom: string | number) => void,
    jumpToSelection: none,
  }
})

/** The screen's density for the page view. */
export const usePageViewStandIn = defineStore('pageView', () => {
  const pixelRatio = ref(globalThis.devicePixelRatio || 1)
  return { pixelRatio, readScreen: () => void (pixelRatio.value = globalThis.devicePixelRatio || 1) }
})
