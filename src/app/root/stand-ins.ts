/**
 * Small stand-ins for the parts of the window that later work builds (the window and
 * page-view stores, the dialogs and the event recorder). Each does only what can be
 * done honestly without its real module, so that the root's routing and wiring have a target;
 * `targets.ts` is the one place that switches each over to the real module when it lands.
 */
import { defineStore } from 'pinia'
import { computed, ref, shallowRef, watch } from 'vue'
import { quietly, tellingFailure } from '@/app/functions/failures'
import { isKnownLanguage, loadLanguage, localeTables, resolveLanguage, setWordsLanguage } from '@/app/functions/words'
import { useEditorStore } from '@/app/stores/editor'
import { useSettingsStore } from '@/app/stores/settings'
import { getPath } from '@/config/document/schema'
import { findActions } from '@/app/toolbar/find/find-state'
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

/** The editor's three views and its two column layouts. */
export type WindowView = 'text' | 'markdown' | 'page'
export type WindowLayout = 'centered' | 'flush'

/**
 * The window's view and layout, the flags the menus and the editor follow, and its language
 * watch; the panels' toggles change nothing yet.
 */
export const useWindowStandIn = defineStore('window', () => {
  const settings = useSettingsStore()
  const isOn = (path: string) => getPath(settings.app, path) !== false
  const isFullscreen = ref(false)
  const systemAccent = ref<string | null>(null)
  const view = ref<WindowView>('text')
  const layout = ref<WindowLayout>('centered')
  const isTextUnderToolbar = ref(false)
  const isLayoutInstant = ref(false)
  // The view the Markdown toggle returns to.
  let viewBeforeMarkdown: WindowView = 'text'
  const none = () => {}
  const editor = useEditorStore()
  const find = findActions(() => editor)
  const isMarkdownButtonShown = computed(() => isOn('functionality.views.markdown'))
  const isPageButtonShown = computed(() => isOn('functionality.views.page'))

  /** Shows a view; one whose button is switched off falls back to the text view. */
  function switchView(next: WindowView): void {
    const isOff = (next === 'markdown' && !isMarkdownButtonShown.value) || (next === 'page' && !isPageButtonShown.value)
    view.value = isOff ? 'text' : next
  }

  function toggleMarkdown(): void {
    if (view.value === 'markdown') return switchView(viewBeforeMarkdown)
    viewBeforeMarkdown = view.value
    switchView('markdown')
  }

  function toggleLayout(name: string): void {
    if (name === 'markdown') return toggleMarkdown()
    if (name === 'page') return switchView(view.value === 'page' ? 'text' : 'page')
    if (name === 'centered' || name === 'flush') {
      if (view.value === 'page') switchView('text')
      layout.value = layout.value === 'centered' && name === 'centered' ? 'flush' : name === 'flush' ? 'flush' : 'centered'
    }
  }

  return {
    isFullscreen,
    systemAccent,
    view,
    layout,
    isTextUnderToolbar,
    isLayoutInstant,
    isPage: computed(() => view.value === 'page'),
    isMarkdownShown: computed(() => view.value === 'markdown'),
    textTheme: computed(() => String(getPath(settings.editor, 'text.theme') ?? 'auto')),
    drawnTheme: computed(() => 'light'),
    shownTheme: computed(() => 'light'),
    isToggleOverText: computed(() => false),
    isLeftShown: computed(() => false),
    handleGap: computed(() => Number(getPath(settings.editor, `text.${layout.value}.handle.gap`) ?? 6)),
    isEnterParagraph: computed(() => getPath(settings.app, 'functionality.editor.newParagraph') !== false),
    isCodeButtonShown: computed(() => getPath(settings.app, 'functionality.editor.code') === true),
    isUnderlineButtonShown: computed(() => getPath(settings.app, 'functionality.editor.underline') === true),
    hasTitleBar: computed(() => false),
    styleVariables: computed<Record<string, string>>(() => ({})),
    isMarkdownButtonShown,
    isPageButtonShown,
    isNoteButtonShown: computed(() => isOn('functionality.window.note')),
    switchView,
    toggleMarkdown,
    toggleOutline: none,
    toggleSettings: none,
    toggleFormat: none,
    searchSidebar: none,
    toggleToolbar: none,
    toggleLayout,
    toggleNote: none,
    ...find,
    watchRules: () => watchLanguage(() => String(getPath(settings.app, 'appearance.language') ?? 'auto')),
  }
})

/**
 * Follows the language setting: the interface's words and the page's `lang` at once, the host's
 * menus two frames later, once the page has drawn in the new language.
 */
function watchLanguage(setting: () => string): () => void {
  const apply = (code: string) => {
    setWordsLanguage(code)
    globalThis.document?.documentElement.setAttribute('lang', code)
    const later = globalThis.requestAnimationFrame ?? ((f: () => void) => setTimeout(f, 16))
    later(() => later(() => void host.setLanguage(code).catch(quietly('language'))))
  }
  return watch(() => resolveLanguage(setting()), (code) => {
    if (Object.hasOwn(localeTables, code) || !isKnownLanguage(code)) return apply(code)
    // A language not loaded yet is applied once its words are in, if it is still the choice.
    loadLanguage(code).then(() => {
      if (resolveLanguage(setting()) === code) apply(code)
    }, quietly('language'))
  }, { immediate: true })
}

const none = () => {}

/** Printing: nothing until the print handling exists. */
export const exportingStandIn = { print: none }

/** The screen's density for the page view. */
export const usePageViewStandIn = defineStore('pageView', () => {
  const pixelRatio = ref(globalThis.devicePixelRatio || 1)
  return { pixelRatio, readScreen: () => void (pixelRatio.value = globalThis.devicePixelRatio || 1) }
})
