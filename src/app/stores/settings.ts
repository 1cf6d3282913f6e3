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
import {
  checkValue,
  clonePlain,
  deletePath,
  factoryDocumentStyle,
  factoryPageSettings,
  factoryPaperValue,
  getPath,
  groupOf,
  mergeSettings,
  orientationOf,
  pageDescriptor,
  pageOfPaper,
  paperOfPage,
  paperOfSize,
  paperSizeKey,
  paperFromSize,
  paramDescriptor,
  samePaper,
  setPath,
  styleGroups,
  type Paper,
  type SettingsRecord,
} from '@/config/document/schema'
import { familiesOf, resolve, shown } from '@/config/document/schema/looks'
import { checkEditorValue, editorSettingsDefaults, layoutParams } from '@/config/editor'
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

/** The factory value of a style or layout key: `editor.<path>` from the editor view, others from the default document style. */
export function factoryValue(key: string): unknown {
  if (key.startsWith('editor.')) return getPath(editorSettingsDefaults, key.slice('editor.'.length))
  return getPath(factoryDocumentStyle, key)
}

/**
 * A copy of the settings without `page.size` and `page.orientation`, and with the keys that
 * store the paper unless it is the factory paper (which needs none).
 */
export function withPaper(settings: Plain, paper: Paper): Plain {
  const copy = clonePlain(settings)
  deletePath(copy, 'page.size')
  deletePath(copy, 'page.orientation')
  // A custom paper is stored in whole points within the limits that the comment accepts, and
  // one that equals a listed size is stored as that size.
  const stored = paper.format === 'custom' ? paperFromSize(paper, 0) : paper
  if (!samePaper(stored, factoryPaperValue)) for (const [key, value] of Object.entries(pageOfPaper(stored))) setPath(copy, `page.${key}`, value)
  return copy
}

/** The descriptor a Markdown view style value is checked with: that of a block role's parameter. */
const markdownTaker = groupOf('code.block')
/** The style parameters of the Markdown view; its other settings are editor view settings. */
const markdownStyleParams = ['font.family', 'font.weight', 'font.size', 'letter.spacing', 'line.height']

/**
 * A style value as it may be stored, or null when the schema refuses it or does not know the
 * key (a group's parts included: `caption.font.size`, `column.2.color`).
 */
function checkedStyleValue(group: string, key: string, value: unknown): unknown {
  if (group === 'markdown') {
    if (!markdownStyleParams.includes(key)) return checkEditorValue(`markdown.${key}`, value)
    return checkValue(paramDescriptor(markdownTaker, key), value as string)
  }
  const owner = groupOf(group)
  if (!owner) return null
  const [first, ...rest] = key.split('.')
  const part = owner.parts[first]
  if (part?.isNumbered && !/^[1-9]\d{0,3}$/.test(rest[0] ?? '')) return null
  const param = part ? rest.slice(part.isNumbered ? 1 : 0).join('.') : key
  const spec = paramDescriptor(part ?? owner, param)
  return spec && !spec.isBlockOnly ? checkValue(spec, value as string) : null
}

const groupsByLength = [...styleGroups].sort((a, b) => b.path.length - a.path.length)

/** A value of the user's default style by its whole path, checked as `checkedStyleValue` does; page keys by their descriptor. */
function checkedSettingValue(path: string, value: unknown): unknown {
  if (value === null || value === undefined) return null
  if (path.startsWith('page.')) return checkValue(pageDescriptor(path), value as string)
  const group = groupsByLength.find((candidate) => path.startsWith(candidate.path + '.'))
  return group ? checkedStyleValue(group.path, path.slice(group.path.length + 1), value) : null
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
  // ---- Style and layout ----
  const page = computed<Plain>(() => mergeSettings(factoryPageSettings as Plain, getPath(ownSettings.value, 'page')))
  const paper = computed<Paper>(() => paperOfPage(getPath(ownSettings.value, 'page') as Plain | undefined))
  const defaultPaper = computed<Paper>(() => paperOfPage(getPath(userDefaults.value, 'page') as Plain | undefined))
  const paperSize = computed(() => paperSizeKey(paper.value))
  const orientation = computed(() => orientationOf(paper.value))
  const looks = computed(() => resolve(applied.value))
  const markdownLook = computed(() => shown(applied.value, 'markdown'))
  const roleFamilies = computed(() => familiesOf(looks.value))
  const formatOwnSettings = computed<Plain>(() =>
    Object.keys(markdownStyle.value).length ? { ...ownSettings.value, markdown: markdownStyle.value } : ownSettings.value,
  )
  const formatDefaults = computed<Plain>(() =>
    Object.keys(markdownDefaults.value).length ? { ...userDefaults.value, markdown: markdownDefaults.value } : userDefaults.value,
  )
  const layoutParamDefaults = computed(() =>
    Object.fromEntries(layoutParams.map((key) => [key, { value: layoutValue(key), default: defaultOf(key), factory: factoryValue(key) }])),
  )
  const termsQuestion = computed(() => (isShot ? null : termsQuestionOf(termsAccepted.value, termsLater.value, buildInfo.version)))

  /**
   * The default a setting path falls back to: the paper's size and orientation from the user's
   * default paper, other keys from the user's default style (or editor defaults), else the factory.
   */
  function defaultOf(path: string): unknown {
    if (path === 'page.size') return paperSizeKey(defaultPaper.value)
    if (path === 'page.orientation') return orientationOf(defaultPaper.value)
    if (path.startsWith('editor.')) {
      const rest = path.slice('editor.'.length)
      return getPath(editorDefaults.value, rest) ?? getPath(editorSettingsDefaults, rest)
    }
    return getPath(userDefaults.value, path) ?? factoryValue(path)
  }

  /** The value a layout key has now: the paper's, the effective editor setting, or the document's own over the factory. */
  function layoutValue(key: string): unknown {
    if (key === 'page.size') return paperSize.value
    if (key === 'page.orientation') return orientation.value
    if (key.startsWith('editor.')) return getPath(editor.value, key.slice('editor.'.length))
    return getPath(ownSettings.value, key) ?? factoryValue(key)
  }

  /** True for the keys stored in the document (its page settings). */
  function isDocumentParam(key: string): boolean {
    return key.startsWith('page.')
  }

  /**
   * Sets a page value in the document's settings comment; null puts back the default, and the
   * factory value needs no key. A value the page settings refuse changes nothing.
   */
  function setPageSetting(key: string, value: unknown): void {
    const wanted = value ?? defaultOf(key)
    const checked = wanted === null || wanted === undefined ? null : checkValue(pageDescriptor(key), wanted as string)
    if (wanted !== null && wanted !== undefined && checked === null) return
    setDocumentSettings(withSetting(ownSettings.value, key, checked, factoryValue(key)))
  }

  /** Writes the paper into the document (none: the user's default paper). */
  function setPaper(next: Paper | null): void {
    setDocumentSettings(withPaper(ownSettings.value, next ?? defaultPaper.value))
  }

  /** The paper of a size key in the current orientation (none: the default size). */
  function setPaperSize(size: string | null): void {
    setPaper(paperOfSize(size ?? paperSizeKey(defaultPaper.value), orientation.value))
  }

  /** The current size turned to an orientation (none: the default orientation). */
  function setOrientation(next: string | null): void {
    setPaper(paperOfSize(paperSize.value, next ?? orientationOf(defaultPaper.value)))
  }

  /** Sets a layout value where it belongs: the paper, the page settings, or the editor view. */
  function setLayout(key: string, value: unknown): void {
    if (key === 'page.size') setPaperSize((value as string | null) ?? null)
    else if (key === 'page.orientation') setOrientation((value as string | null) ?? null)
    else if (key.startsWith('page.')) setPageSetting(key, value)
    else if (key.startsWith('editor.')) {
      const path = key.slice('editor.'.length)
      const checked = value === null || value === undefined ? null : checkEditorValue(path, value)
      if (checked !== null || value === null || value === undefined) setEditor(path, checked)
    }
  }

  /** Sets a value of the user's default style; the factory value needs no key, a refused value changes nothing. */
  function setDocumentDefault(key: string, value: unknown): void {
    const checked = value === null || value === undefined ? null : checkedSettingValue(key, value)
    if (checked === null && value !== null && value !== undefined) return
    value = checked
    let next = clonePlain(userDefaults.value)
    const base = defaultPaper.value
    if (key === 'page.size') next = withPaper(next, paperOfSize((value as string | null) ?? null, orientationOf(base)))
    else if (key === 'page.orientation') next = withPaper(next, paperOfSize(paperSizeKey(base), (value as string | null) ?? null))
    else next = withSetting(next, key, value, factoryValue(key))
    setUserDefaults(next)
  }

  /** Makes the current layout value the user's default. */
  function redefineLayoutDefault(key: string): void {
    const value = layoutValue(key)
    if (isDocumentParam(key)) setDocumentDefault(key, value)
    else if (key.startsWith('editor.')) {
      const path = key.slice('editor.'.length)
      setEditorDefault(path, value)
      setEditor(path, value)
    }
  }

  /** Puts the user's default of a layout key back to the factory value. */
  function resetLayoutDefault(key: string): void {
    if (isDocumentParam(key)) setDocumentDefault(key, factoryValue(key))
    else if (key.startsWith('editor.')) setEditorDefault(key.slice('editor.'.length), null)
  }

  /**
   * Replaces a style group's node: the Markdown view's in the editor settings (its `comments`
   * choice kept), any other in the document's settings comment, where the group's level
   * sub-trees survive.
   */
  function setGroupNode(group: string, node: Plain): void {
    if (group === 'markdown') {
      const next = clonePlain(editorOwn.value)
      const markdown = clonePlain(node)
      const comments = getPath(editorOwn.value, 'markdown.comments')
      if (comments !== undefined) markdown.comments = comments
      if (Object.keys(markdown).length) next.markdown = markdown
      else delete next.markdown
      editorOwn.value = next
      writeStored('editor.settings', next)
      return
    }
    const next = clonePlain(ownSettings.value)
    const old = getPath(next, group)
    const levels: Plain = {}
    for (const level of groupOf(group)?.levels ?? []) {
      const name = level.slice(group.length + 1)
      const kept = getPath(old, name)
      if (kept !== undefined) levels[name] = kept
    }
    const replaced = { ...levels, ...clonePlain(node) }
    if (Object.keys(replaced).length) setPath(next, group, replaced)
    else deletePath(next, group)
    setDocumentSettings(next)
  }

  /** Sets one style value of a group (null removes it); a value the schema refuses changes nothing. */
  function setStyle(group: string, key: string, value: unknown): void {
    const checked = value === null || value === undefined ? null : checkedStyleValue(group, key, value)
    if (value !== null && value !== undefined && checked === null) return
    const source = group === 'markdown' ? markdownStyle.value : getPath(ownSettings.value, group)
    const node = clonePlain((source && typeof source === 'object' ? source : {}) as Plain)
    if (checked === null) deletePath(node, key)
    else setPath(node, key, checked)
    setGroupNode(group, node)
  }

  /** Makes the value shown as own the user's default: the Markdown view's moves to its defaults, a document's stays. */
  function redefineStyleDefault(group: string, key: string): void {
    const value = getPath(formatOwnSettings.value, `${group}.${key}`)
    if (group === 'markdown') {
      setEditorDefault(`markdown.${key}`, value ?? null)
      setEditor(`markdown.${key}`, null)
      return
    }
    const next = clonePlain(userDefaults.value)
    if (value === null || value === undefined) deletePath(next, `${group}.${key}`)
    else setPath(next, `${group}.${key}`, clonePlain({ value }).value)
    setUserDefaults(next)
  }

  /** Removes a value from the user's default style (or Markdown view defaults). */
  function resetStyleDefault(group: string, key: string): void {
    if (group === 'markdown') setEditorDefault(`markdown.${key}`, null)
    else setUserDefaults(deletePath(clonePlain(userDefaults.value), `${group}.${key}`))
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
    page,
    paper,
    defaultPaper,
    paperSize,
    orientation,
    layoutParamDefaults,
    looks,
    markdownLook,
    roleFamilies,
    formatOwnSettings,
    formatDefaults,
    layoutValue,
    isDocumentParam,
    setPageSetting,
    setPaper,
    withPaper,
    setPaperSize,
    setOrientation,
    setLayout,
    setDocumentDefault,
    redefineLayoutDefault,
    resetLayoutDefault,
    setGroupNode,
    setStyle,
    redefineStyleDefault,
    resetStyleDefault,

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
