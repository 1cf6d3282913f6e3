/**
 * The editor facade: the one store through which the rest of the interface reads and loads the
 * document's text and runs formats, undo, styles and the rest on the window's mounted editor.
 * It has no state of its own; it forwards to the mounted `Editor` component and its view.
 */
import { redo as historyRedo, undo as historyUndo } from '@codemirror/commands'
import { Text, Transaction, type EditorState } from '@codemirror/state'
import type { EditorView } from '@codemirror/view'
import type { Tree } from '@lezer/common'
import { defineStore } from 'pinia'
import { replaceBlockSettings, setBlockSetting } from '@/app/editor/block-settings'
import { locateSettingsComment, settingsCommentChange } from '@/app/editor/settings-comment'
import { useSettingsStore } from '@/app/stores/settings'
import type { SettingValue, SettingsRecord } from '@/config/document/schema'
import { previewingSwitch } from '@/app/editor/previewing'
import { drawnRgb } from '@/app/functions/appearance/drawn-colour'
import { anchorEffects, scrollToCaret } from '@/app/editor/scrolling'
import { formatCommands, setCellLook, setColumnAlign } from '@/app/editor/slots'
import { dropPlaceAtPoint, insertPictureLinks, isDropPlace, showDropCaret } from '@/app/editor/drop-caret'
import { fileLengthOf, fileTextOf } from '@/app/editor/text-conventions'
import { finishedTreeOf } from '@/app/editor/model-tree'
import { addVariable, removeVariable, renameVariable, setVariable } from '@/app/editor/variables-editing'
import { relinkImageUrls, setImageField, setImagePathAt } from '@/app/editor/picture-commands'
import { markPicturesChanged } from '@/app/editor/picture-facets'

/** The controllers a mounted editor may carry; each is optional until its feature exists. */
export interface EditorControllers {
  find?: {
    jumpToSelection(): void
    setQuery(query: unknown, mode: unknown): void
    next(isBackward: boolean): void
    replace(text: string): void
    replaceAll(text: string): number
    selectionQuery?(): string | null
  }
  outline?: OutlineController
  pageLayout?: { anew(): void; schedule(isOpening?: boolean): void; hold(): void; force(): void }
  pageZoom?: { zoomTo(zoom: string | number): void; stepZoom(direction: number): void }
}

/** The outline controller's section actions. */
export interface OutlineController {
  select?(index: number, isFocused: boolean): void
  move?(index: number, target: unknown): void
  canDrop?(index: number, target: unknown): boolean
  startRename?(index: number): void
  previewRename?(text: string): void
  finishRename?(text: string | null): void
  focusSection?(index: number | null, isFocused: boolean): void
  setLevel?(index: number, level: number): void
}

/**
 * The editor commands that other features provide (pictures, drop places, tables); each is
 * filled in by its feature, and an action whose command is missing changes nothing.
 */
export const editorParts: {
  placeAtPoint?(view: EditorView, x: number, y: number): unknown
  showDropCaret?(view: EditorView, place: unknown): void
  insertImages?(view: EditorView, names: readonly string[], place?: unknown): void
  setImagePath?(view: EditorView, pos: number, path: string): void
  relinkImages?(view: EditorView, paths: ReadonlyMap<string, string>): void
  setImageText?(view: EditorView, field: 'alt' | 'title', text: string): void
  setColumnAlign?(view: EditorView, align: string): void
  setCellLook?(view: EditorView, part: string, parameter: string, value: unknown): void
} = {
  setColumnAlign,
  setCellLook: (view, part, parameter, value) => void setCellLook(view, part, parameter, (value ?? null) as never),
  placeAtPoint: dropPlaceAtPoint,
  showDropCaret: (view, place) => showDropCaret(view, isDropPlace(place) ? place : null),
  insertImages: insertPictureLinks,
  setImagePath: setImagePathAt,
  relinkImages: (view, paths) => void relinkImageUrls(view, paths),
  setImageText: setImageField,
}

/** What the facade needs of the mounted `Editor` component. */
export interface MountedEditor extends EditorControllers {
  readonly cm: EditorView
  load(text: string): void
  reload(text: string): void
  showWidth(): void
}

let mounted: MountedEditor | null = null
/** The editor component that builds its view with the first text loaded, while it waits for it. */
let waiting: ((text: string) => void) | null = null

/** Forgets the mounted editor (for tests that mount more than one). */
export function forgetMountedEditor(): void {
  mounted = null
  waiting = null
}

function editorView(): EditorView {
  if (!mounted) throw new Error('No editor is mounted.')
  return mounted.cm
}

/**
 * Writes the document settings comment (null removes it), holding the text on screen in place
 * while lines above it come or go; `isRecorded` false keeps it out of the undo history.
 */
export function putSettingsComment(view: EditorView, text: string | null, isRecorded = true): void {
  const spec = settingsCommentChange(view.state.doc, text)
  if (!spec) return
  const changes = view.state.changes(spec)
  if (changes.empty) return
  view.dispatch({
    changes,
    selection: view.state.selection.map(changes),
    userEvent: 'format.document',
    effects: anchorEffects(view, { changes }),
    annotations: isRecorded ? [] : [Transaction.addToHistory.of(false)],
  })
}

/** `text` with the user's default style written in as its settings comment, in the file's own line breaks. */
export function styledText(state: EditorState, styleLine: string | null): string {
  if (styleLine === null || state.doc.length === 0) return fileTextOf(state)
  const spec = settingsCommentChange(state.doc, styleLine) as { from: number; to?: number; insert?: string } | null
  if (!spec) return fileTextOf(state)
  // The comment's own breaks become the document's line breaks, so they are written in the
  // file's style (CR LF stays CR LF) rather than as LF inside one CR LF line.
  const insert = Text.of((spec.insert ?? '').split(/\r\n?|\n/))
  return fileTextOf(state, state.changes({ from: spec.from, to: spec.to, insert }).apply(state.doc))
}

export const useEditorStore = defineStore('editor', () => {
  const settings = useSettingsStore()

  function documentSettings(): string | null {
    return mounted ? (locateSettingsComment(mounted.cm.state.doc)?.text ?? null) : null
  }

  function connect(editor: MountedEditor): void {
    mounted = editor
    waiting = null
    settings.connect({
      read: documentSettings,
      write: (text, { isRecorded = true } = {}) => putSettingsComment(editorView(), text, isRecorded),
    })
  }

  function focus(): void {
    editorView().focus()
  }

  function format(name: string, value?: unknown): void {
    const view = editorView()
    formatCommands[name]?.(view, value)
    view.focus()
  }

  function getText(): string | undefined {
    return mounted ? fileTextOf(mounted.cm.state) : undefined
  }

  function styledFileText(): string | undefined {
    if (!mounted) return undefined
    return styledText(mounted.cm.state, settings.styleLine)
  }

  function showWidth(): void {
    mounted?.showWidth()
  }

  function setLayoutWidth(key: string): void {
    if (key.startsWith('page.') || key === 'editor.text.centered.width') showWidth()
  }

  function setLayout(key: string, value: unknown): void {
    if (key === 'editor.page.zoom') return void mounted?.pageZoom?.zoomTo(value as string | number)
    settings.setLayout(key, value)
    setLayoutWidth(key)
  }

  function setStyle(group: string, parameter: string, value: unknown): void {
    setStyleHeld(() => settings.setStyle(group, parameter, value), parameter)
  }

  function outline(): OutlineController | undefined {
    return mounted?.outline
  }

  function setStyleHeld(run: () => void, parameter: string): void {
    const layout = mounted?.pageLayout
    const isHeld = parameter === 'break.before' && layout !== undefined
    if (isHeld) layout.hold()
    run()
    if (isHeld) layout.force()
  }

  const store = {
    connect,
    view: editorView,
    format,
    focus,
    undo: () => void historyUndo(editorView()),
    redo: () => void historyRedo(editorView()),
    zoomTo: (zoom: string | number) => mounted?.pageZoom?.zoomTo(zoom),
    stepZoom: (direction: number) => mounted?.pageZoom?.stepZoom(direction),
    jumpToSelection: () => mounted?.find?.jumpToSelection(),
    getText,
    fileText: getText,
    /** The editor's finished syntax tree when it is the tree of `text`, for building the blocks model without a parse. */
    modelTree: (text: string): Tree | null => (mounted ? finishedTreeOf(mounted.cm.state, text) : null),
    styledFileText,
    getLength: (): number => fileLengthOf(editorView().state),
    documentSettings,
    setDocumentSettings: (text: string | null) => putSettingsComment(editorView(), text, true),
    /** Registers an editor component that builds its view with the first text loaded. */
    awaitFirstText: (load: (text: string) => void) => void (waiting = load),
    load: (text: string) => (mounted ? mounted.load(text) : waiting?.(text)),
    reload: (text: string) => mounted?.reload(text),
    layOutAnew: () => mounted?.pageLayout?.anew(),
    picturesChanged: (paths: readonly string[]) => {
      if (paths.length === 0) return
      if (mounted) markPicturesChanged(mounted.cm, paths)
      mounted?.pageLayout?.schedule()
    },
    setFindQuery: (query: unknown, mode: unknown = null) => mounted?.find?.setQuery(query, mode),
    findNext: (isBackward: boolean) => mounted?.find?.next(isBackward),
    replace: (text: string) => mounted?.find?.replace(text),
    replaceAll: (text: string): number => mounted?.find?.replaceAll(text) ?? 0,
    selectionQuery: (): string | null => {
      if (mounted?.find?.selectionQuery) return mounted.find.selectionQuery()
      const state = editorView().state
      const range = state.selection.main
      return range.empty ? null : state.sliceDoc(range.from, range.to)
    },
    /** The page's background as red, green and blue, for the window behind it. */
    background: (): string => {
      // Before the editor is built (it waits for the window's document) the page's own shows.
      const color = mounted ? getComputedStyle(mounted.cm.dom).backgroundColor : 'transparent'
      const isClear = color === 'transparent' || /rgba\(.*,\s*0\)$/.test(color)
      return drawnRgb(isClear ? 'var(--color--background--primary)' : color) ?? 'rgb(255, 255, 255)'
    },
    setPreviewing: (isOn: boolean) => void (previewingSwitch.isOn = isOn),
    setSpan: (which: string, value: unknown) => format(which === 'color' ? 'color' : 'background', value),
    setOwnStyles: (own: SettingsRecord) => replaceBlockSettings(editorView(), own),
    setVariable: (name: string, value: string) => setVariable(editorView(), name, value),
    addVariable: (name: string) => addVariable(editorView(), name),
    removeVariable: (name: string) => removeVariable(editorView(), name),
    renameVariable: (oldName: string, newName: string) => renameVariable(editorView(), oldName, newName),
    setStyle,
    setOwnStyle: (parameter: string, value: SettingValue | null) =>
      setStyleHeld(() => setBlockSetting(editorView(), parameter, value), parameter),
    setLayout,
    setPageSetting: (key: string, value: unknown) => {
      settings.setPageSetting(key, value)
      showWidth()
    },
    setPaper: (paper: Parameters<typeof settings.setPaper>[0]) => {
      settings.setPaper(paper)
      showWidth()
    },
    resetLayoutToFactory: (key: string) => {
      settings.resetLayoutDefault(key)
      if (documentSettings() !== null || !key.startsWith('page.')) setLayout(key, null)
    },
    resetStyleToFactory: (group: string, parameter: string) => {
      settings.resetStyleDefault(group, parameter)
      if (documentSettings() !== null || group === 'markdown') setStyle(group, parameter, null)
    },
    scrollToCaret: () => scrollToCaret(editorView()),
    placeAtPoint: (x: number, y: number): unknown => editorParts.placeAtPoint?.(editorView(), x, y) ?? null,
    showDropCaret: (place: unknown) => {
      if (mounted) editorParts.showDropCaret?.(mounted.cm, place)
    },
    insertImages: (names: readonly string[], place?: unknown) => {
      const view = editorView()
      editorParts.insertImages?.(view, names, place)
      view.focus()
    },
    setImagePath: (pos: number, path: string) => editorParts.setImagePath?.(editorView(), pos, path),
    relinkImages: (paths: ReadonlyMap<string, string>) => editorParts.relinkImages?.(editorView(), paths),
    setImageText: (field: 'alt' | 'title', text: string) => editorParts.setImageText?.(editorView(), field, text),
    setColumnAlign: (align: string) => editorParts.setColumnAlign?.(editorView(), align),
    setCellLook: (part: string, parameter: string, value: unknown) => editorParts.setCellLook?.(editorView(), part, parameter, value),
    selectSection: (index: number) => outline()?.select?.(index, false),
    moveSection: (index: number, target: unknown) => outline()?.move?.(index, target),
    canDropSection: (index: number, target: unknown): boolean => Boolean(outline()?.canDrop?.(index, target)),
    startRename: (index: number) => outline()?.startRename?.(index),
    previewRename: (text: string) => outline()?.previewRename?.(text),
    finishRename: (text: string | null) => outline()?.finishRename?.(text),
    focusSection: (index: number | null) => outline()?.focusSection?.(index, true),
    setSectionLevel: (index: number, level: number) => outline()?.setLevel?.(index, level),
    applySetting: (key: string, value: unknown) => {
      const width = () => JSON.stringify((settings.editor as { text?: { centered?: { width?: unknown } } }).text?.centered?.width)
      const before = width()
      settings.applySetting(key, value)
      if (key === 'editor.settings' && width() !== before) showWidth()
    },
    showWidth,
  }
  return store
})
