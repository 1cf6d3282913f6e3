/**
 * The settings store of one window: the application settings over their defaults, the editor
 * settings, the user's default document style, the open document's settings comment, the terms
 * of use and the update state. It reads local storage once, when it is created; afterwards it
 * changes only through its actions, and through `applySetting` for another window's writes.
 */
import { defineStore } from 'pinia'
import { computed, readonly, ref, shallowRef, watch } from 'vue'
import { quietly } from '@/app/functions/failures'
import { buildInfo } from '@/app/functions/words'
import { parseSettingsComment, writeSettingsComment, type DocumentSettings } from '@/app/settings/comment-format'
import { readStored, writeStored } from '@/app/settings/storage'
import { termsQuestionOf, termsRecord, type TermsAccepted, type TermsLater } from '@/app/settings/terms'
import { appSettingsDefaults } from '@/config/app/schema'
import { clonePlain, deletePath, getPath, mergeSettings, setPath, type SettingsRecord } from '@/config/document/schema'
import { factoryStyle } from '@/config/document/schema'
import { editorSettingsDefaults } from '@/config/editor'
import { host, type Release, type UpdateState } from '@/host'

type Plain = Record<string, unknown>

/** How the editor reads and writes the document's settings comment. */
export interface SettingsConnector {
  /** The comment's text, or null when the document has none. */
  read(): string | null
  /** Writes the comment (null removes it); `isRecorded` false keeps it out of the undo history. */
  write(text: string | null, options?: { isRecorded?: boolean }): void
}

export type TermsFake = 'off' | 'first' | 'changed'

const emptyCommentText = writeSettingsComment({ version: 1, settings: {}, rest: [] })

function isEqualJson(a: unknown, b: unknown): boolean {
  return JSON.stringify(a) === JSON.stringify(b)
}

/** A copy of `own` with the path set, or removed (with emptied parents) for null or the default. */
function withSetting(own: Plain, path: string, value: unknown, fallback: unknown): Plain {
  const copy = clonePlain(own)
  if (value === null || value === undefined || isEqualJson(value, fallback)) deletePath(copy, path)
  else setPath(copy, path, clonePlain({ value }).value)
  return copy
}

/** A computed that keeps the same object while its JSON text is unchanged. */
function stableComputed<T>(make: () => T) {
  let last: { json: string; value: T } | null = null
  return computed(() => {
    const value = make()
    const json = JSON.stringify(value)
    if (last && last.json === json) return last.value
    last = { json, value }
    return value
  })
}

function withoutComments(markdown: unknown): Plain {
  const copy = clonePlain((markdown ?? {}) as Plain)
  delete copy.comments
  return copy
}

function readObject(key: string): Plain {
  const value = readStored<unknown>(key, {})
  return typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as Plain) : {}
}

export const useSettingsStore = defineStore('settings', () => {
  const isShot = host.shot !== null

  const appOwn = shallowRef<Plain>(readObject('app.settings'))
  const editorOwn = shallowRef<Plain>(readObject('editor.settings'))
  const editorDefaults = shallowRef<Plain>(readObject('editor.defaults'))
  const userDefaults = shallowRef<Plain>(readObject('defaults.settings'))
  const documentSettings = shallowRef<DocumentSettings | null>(null)
  const documentSettingsText = ref<string | null>(null)
  const isExperimental = ref(false)
  const termsAccepted = shallowRef<TermsAccepted | null>(isShot ? null : readStored<TermsAccepted | null>('terms.accepted', null))
  const termsLater = shallowRef<TermsLater | null>(isShot ? null : readStored<TermsLater | null>('terms.later', null))
  const termsFake = ref<TermsFake>('off')
  let connector: SettingsConnector | null = null

  // The update part: the newer release known, the version the user skipped, the download's state.
  const newRelease = shallowRef<Release | null>(null)
  const isReleaseAsked = ref(false)
  const skippedVersion = ref<string | null>(readStored<string | null>('update.quiet', null))
  const updateProgress = shallowRef<UpdateState | null>(null)

  const app = computed(() => mergeSettings(appSettingsDefaults as Plain, appOwn.value))
  const isAutosave = computed(() => getPath(app.value, 'functionality.files.autosave') === true)
  const editor = computed(() => mergeSettings(editorSettingsDefaults as unknown as Plain, editorDefaults.value, editorOwn.value))
  const isGuidelines = computed(() => getPath(editor.value, 'text.centered.guidelines') === true)
  const isCommentsShown = computed(() => getPath(editor.value, 'markdown.comments') === 'shown')
  const defaultSettings = computed(() => userDefaults.value)
  const ownSettings = computed<Plain>(() => (documentSettings.value?.settings as Plain | undefined) ?? defaultSettings.value)
  const markdownDefaults = stableComputed(() => withoutComments(editorDefaults.value.markdown))
  const markdownStyle = stableComputed(() => withoutComments(editorOwn.value.markdown))
  const applied = computed<Plain>(() => {
    const markdown = mergeSettings(markdownDefaults.value, markdownStyle.value)
    return Object.keys(markdown).length ? { ...ownSettings.value, markdown } : ownSettings.value
  })
  const styleLine = computed<string | null>(() => {
    if (documentSettings.value) return null
    const text = writeSettingsComment({ version: 1, settings: userDefaults.value as SettingsRecord, rest: [] })
    return text === emptyCommentText ? null : text
  })
  const termsQuestion = computed(() => (isShot ? null : termsQuestionOf(termsAccepted.value, termsLater.value, buildInfo.version)))

  /** The default a setting path falls back to. */
  function defaultOf(path: string): unknown {
    if (path.startsWith('editor.')) {
      const rest = path.slice('editor.'.length)
      return getPath(editorDefaults.value, rest) ?? getPath(editorSettingsDefaults, rest)
    }
    return getPath(userDefaults.value, path) ?? getPath(factoryStyle, path)
  }

  function setApp(path: string, value: unknown): void {
    appOwn.value = withSetting(appOwn.value, path, value, getPath(appSettingsDefaults, path))
    writeStored('app.settings', appOwn.value)
  }

  function setEditor(path: string, value: unknown, isStored = true): void {
    editorOwn.value = withSetting(editorOwn.value, path, value, defaultOf(`editor.${path}`))
    if (isStored) writeStored('editor.settings', editorOwn.value)
  }

  function setEditorDefault(path: string, value: unknown): void {
    editorDefaults.value = withSetting(editorDefaults.value, path, value, getPath(editorSettingsDefaults, path))
    writeStored('editor.defaults', editorDefaults.value)
  }

  function setUserDefaults(settings: Plain): void {
    userDefaults.value = clonePlain(settings)
    writeStored('defaults.settings', userDefaults.value)
  }

  function connect(next: SettingsConnector): void {
    connector = next
  }

  function readDocumentSettings(): void {
    const text = connector?.read() ?? null
    if (text === documentSettingsText.value) return
    documentSettingsText.value = text
    documentSettings.value = text === null ? null : parseSettingsComment(text)
  }

  function setDocumentSettings(settings: Plain): void {
    const rest = documentSettings.value?.rest ?? []
    const isEmpty = Object.keys(settings).length === 0 && rest.length === 0 && Object.keys(userDefaults.value).length === 0
    const text = isEmpty ? null : writeSettingsComment({ version: 1, settings: settings as SettingsRecord, rest })
    if (text === documentSettingsText.value) return
    connector?.write(text)
    readDocumentSettings()
  }

  function writeStyle(): void {
    const line = styleLine.value
    if (line === null) return
    connector?.write(line, { isRecorded: false })
    readDocumentSettings()
  }

  const takers: Record<string, (value: unknown) => void> = {
    'defaults.settings': (value) => (userDefaults.value = (value ?? {}) as Plain),
    'editor.defaults': (value) => (editorDefaults.value = (value ?? {}) as Plain),
    'editor.settings': (value) => (editorOwn.value = (value ?? {}) as Plain),
    'app.settings': (value) => (appOwn.value = (value ?? {}) as Plain),
    'app.isExperimental': (value) => (isExperimental.value = value === true),
    'update.quiet': (value) => (skippedVersion.value = typeof value === 'string' ? value : null),
    'terms.accepted': (value) => (termsAccepted.value = (value ?? null) as TermsAccepted | null),
    'terms.later': (value) => (termsLater.value = (value ?? null) as TermsLater | null),
  }

  /** Takes over a shared key that another window wrote; other keys are ignored. */
  function applySetting(key: string, value: unknown): void {
    if (Object.hasOwn(takers, key)) takers[key](value)
  }

  function setExperimental(on: boolean): void {
    isExperimental.value = on
    writeStored('app.isExperimental', on)
  }

  function toggleGuidelines(): void {
    setEditor('text.centered.guidelines', !isGuidelines.value)
  }

  function toggleComments(): void {
    setEditor('markdown.comments', isCommentsShown.value ? 'hidden' : 'shown')
  }

  function acceptTerms(): void {
    termsAccepted.value = { version: termsRecord.date, at: new Date().toISOString() }
    writeStored('terms.accepted', termsAccepted.value)
  }

  function postponeTerms(): void {
    termsLater.value = { version: termsRecord.date, app: buildInfo.version, at: new Date().toISOString() }
    writeStored('terms.later', termsLater.value)
  }

  function setTermsFake(question: TermsFake): void {
    termsFake.value = question
    writeStored('terms.fake', question)
  }

  function setNewRelease(release: Release | null, isAsked = false): void {
    newRelease.value = release
    isReleaseAsked.value = isAsked
  }

  function setUpdateProgress(state: UpdateState | null): void {
    updateProgress.value = state
  }

  let isUpdateStarted = false
  /** Tells the host the update-check switch now and whenever the user changes it. */
  function startUpdate(): void {
    if (isUpdateStarted) return
    isUpdateStarted = true
    watch(() => getPath(app.value, 'about.updates') === true, (isOn) => {
      host.setUpdateCheck(isOn).catch(quietly('updates'))
    }, { immediate: true })
  }

  return {
    appOwn: readonly(appOwn),
    editorOwn: readonly(editorOwn),
    editorDefaults: readonly(editorDefaults),
    userDefaults: readonly(userDefaults),
    documentSettings: readonly(documentSettings),
    documentSettingsText: readonly(documentSettingsText),
    isExperimental: readonly(isExperimental),
    termsAccepted: readonly(termsAccepted),
    termsLater: readonly(termsLater),
    termsFake: readonly(termsFake),
    newRelease: readonly(newRelease),
    isReleaseAsked: readonly(isReleaseAsked),
    skippedVersion: readonly(skippedVersion),
    updateProgress: readonly(updateProgress),

    app,
    isAutosave,
    editor,
    isGuidelines,
    isCommentsShown,
    defaultSettings,
    ownSettings,
    markdownDefaults,
    markdownStyle,
    applied,
    styleLine,
    termsQuestion,
    defaultOf,

    setApp,
    setEditor,
    setEditorDefault,
    toggleGuidelines,
    toggleComments,
    setUserDefaults,
    setExperimental,
    connect,
    readDocumentSettings,
    setDocumentSettings,
    writeStyle,
    applySetting,
    acceptTerms,
    postponeTerms,
    setTermsFake,
    setNewRelease,
    startUpdate,
    setUpdateProgress,
  }
})
