/**
 * Building an editor state: the extensions in their order for the text view and the Markdown
 * view (the page view uses the text view's set), the keymaps and their precedence, and the
 * compartments that settings reconfigure without rebuilding the state.
 */
import { defaultKeymap, history, historyKeymap, indentLess, indentMore, deleteCharBackward } from '@codemirror/commands'
import { Compartment, EditorSelection, EditorState, Prec, type Extension } from '@codemirror/state'
import { EditorView, keymap, type Command, type KeyBinding } from '@codemirror/view'
import { redo, undo } from '@codemirror/commands'
import { headerProtection } from './header-guard'
import { markdownLanguage } from './html-tags-later'
import { commentsCompartment, commentsShownFacet, markdownViewFacet } from './view-facets'
import { keyBindingOf } from '@/config/app/shortcuts'
import { hiddenBlankExit } from './blank-lines'
import { outOfInlineMarks } from './inline-marks'
import { blockClasses } from './block-classes'
import { collapsedCommentsPlugin } from './collapsed-comments'
import { markdownHighlightStyle, textHighlightStyle } from './highlight'
import { previewingSwitch } from './previewing'
import { scrollAnchoring } from './scrolling'
import { settingsCommentKeeper } from './settings-comment-keeper'
import * as slot from './slots'
import { prepareText, textConventions } from './text-conventions'
import { updateHookListener } from './update-hook'
import { visibleHighlighting } from './viewport-highlight'

/** The editor's three views; the page view edits with the text view's extensions. */
export type EditorViewMode = 'text' | 'markdown' | 'page'

/** What the editor asks of the window. */
export interface EditorCallbacks {
  onToggleMarkdown(): void
  onToggleCentered(): void
  isCodeEnabled(): boolean
  isUnderlineEnabled(): boolean
}

/** The spelling attributes' settings. */
export interface Spelling {
  isChecked: boolean
  isCorrected: boolean
}

export interface EditorStateOptions {
  view?: EditorViewMode
  isCommentsShown?: boolean
  spelling?: Spelling
  callbacks?: EditorCallbacks
  /** Appended last. */
  extensions?: Extension
}

/** The view mode's extension set. */
export const viewModeCompartment = new Compartment()
/** The content's `spellcheck` and `autocorrect` attributes. */
export const spellingCompartment = new Compartment()
/** The bindings of the user's shortcut table. */
export const appKeymapCompartment = new Compartment()
/** The table and picture looks handed to the renderers. */
export const tableLookCompartment = new Compartment()
/** The picture theme handed to the renderers. */
export const imageThemeCompartment = new Compartment()

/** Default bindings left free for block moves, which take them through the shortcut table. */
export const freedDefaultKeys = ['Mod-Alt-ArrowUp', 'Mod-Alt-ArrowDown', 'Alt-ArrowUp', 'Alt-ArrowDown', 'Shift-Alt-ArrowUp', 'Shift-Alt-ArrowDown']

const noCallbacks: EditorCallbacks = {
  onToggleMarkdown: () => {},
  onToggleCentered: () => {},
  isCodeEnabled: () => true,
  isUnderlineEnabled: () => true,
}

/** The content attributes of the spelling settings. */
export function spellingAttributes({ isChecked, isCorrected }: Spelling): Extension {
  return EditorView.contentAttributes.of({ spellcheck: isChecked ? 'true' : 'false', autocorrect: isCorrected ? 'on' : 'off' })
}

/** Runs a format command by name and reports the key as handled. */
function runFormat(name: string): Command {
  return (view) => {
    slot.formatCommands[name]?.(view)
    return true
  }
}

/** The bindings built from the user's shortcut table, with high precedence. */
export function appKeymap(callbacks: EditorCallbacks = noCallbacks): Extension {
  const bindings: KeyBinding[] = [
    ...keyBindingOf('undo', undo),
    ...keyBindingOf('redo', redo),
    ...keyBindingOf('moveBlockUp', (view) => slot.formatCommands.moveBlockUp?.(view) ?? false),
    ...keyBindingOf('moveBlockDown', (view) => slot.formatCommands.moveBlockDown?.(view) ?? false),
    ...keyBindingOf('markdown', () => {
      callbacks.onToggleMarkdown()
      return true
    }),
    ...keyBindingOf('centered', () => {
      callbacks.onToggleCentered()
      return true
    }),
    // With the code button off the key is swallowed, so it neither formats nor types.
    ...keyBindingOf('code', (view) => (callbacks.isCodeEnabled() ? runFormat('code')(view) : true)),
  ]
  return [Prec.high(keymap.of(bindings)), slot.tableKeymap(), Prec.high(slot.formatKeymap(callbacks))]
}

const handled: Command = () => true

/** The library's default bindings without the freed keys, then the history keys with undo and redo left to the shortcut table. */
function libraryKeymap(): Extension {
  const defaults = defaultKeymap.filter((binding) => !freedDefaultKeys.includes(binding.key ?? '') && !freedDefaultKeys.includes(binding.mac ?? ''))
  const historyKeys = historyKeymap.map((binding) =>
    binding.run === undo || binding.run === redo ? { ...binding, run: handled, shift: undefined } : binding,
  )
  return keymap.of([...defaults, ...historyKeys])
}

/** Tab indents more and Shift-Tab less in the Markdown view; either is swallowed when it cannot. */
const markdownKeys: KeyBinding[] = [
  { key: 'Backspace', run: deleteCharBackward },
  ...slot.markdownEnterRules,
  { key: 'Tab', run: (view) => indentMore(view) || true },
  { key: 'Shift-Tab', run: (view) => indentLess(view) || true },
]

/** The extensions of a view mode. */
export function viewExtensions(mode: EditorViewMode): Extension {
  if (mode === 'markdown') {
    return [
      markdownViewFacet.of(true),
      EditorView.editorAttributes.of({ class: 'cm-markdown' }),
      collapsedCommentsPlugin,
      headerProtection(),
      settingsCommentKeeper,
      visibleHighlighting(markdownHighlightStyle),
      slot.markdownTableKeys(),
      Prec.highest(keymap.of(markdownKeys)),
    ]
  }
  return [
    EditorView.editorAttributes.of({ class: 'cm-text' }),
    visibleHighlighting(textHighlightStyle),
    slot.textRendering(),
    headerProtection(),
    settingsCommentKeeper,
    slot.blankLineHandling(),
    slot.inlineMarkRules(),
    slot.listIndentGuards(),
    slot.tableEditing(),
    slot.codeEdgeRules(),
    slot.wrappedPictures(),
    Prec.highest(keymap.of(slot.textViewKeyRules)),
  ]
}

/** The base set shared by every view. */
function baseSet(mode: EditorViewMode): Extension {
  return [
    blockClasses(),
    slot.caretRestore(),
    slot.selectedBlankLineMarks(),
    slot.selectedBreaks(),
    slot.dragAndDrop(),
    slot.clipboardHandlers(),
    slot.blockMoveMotion(),
    updateHookListener(),
    slot.sectionFocus(),
    viewModeCompartment.of(viewExtensions(mode)),
  ]
}

/** A new editor state for a file's text. */
export function createEditorState(text: string, options: EditorStateOptions = {}): EditorState {
  const prepared = prepareText(text)
  const callbacks = options.callbacks ?? noCallbacks
  return EditorState.create({
    doc: prepared.doc,
    extensions: [
      textConventions(prepared),
      markdownLanguage(),
      history(),
      previewingSwitch.extension,
      EditorView.lineWrapping,
      slot.pairRules(),
      baseSet(options.view ?? 'text'),
      commentsCompartment.of(commentsShownFacet.of(options.isCommentsShown ?? false)),
      spellingCompartment.of(spellingAttributes(options.spelling ?? { isChecked: true, isCorrected: true })),
      slot.blockWiseSelection(),
      appKeymapCompartment.of(appKeymap(callbacks)),
      slot.pendingMarksInput(),
      libraryKeymap(),
      scrollAnchoring(),
      options.extensions ?? [],
    ],
  })
}

/**
 * Switches the view mode's extensions. Outside the Markdown view a caret inside hidden blank
 * lines moves out of them; the text-view rendering says where (`hiddenBlankLineExit`).
 */
export function switchEditorView(view: EditorView, mode: EditorViewMode): void {
  const effects = viewModeCompartment.reconfigure(viewExtensions(mode))
  let selection = view.state.selection
  if (mode !== 'markdown') {
    const { state } = view
    const moved = EditorSelection.create(selection.ranges.map((range) => {
      const anchor = outOfInlineMarks(state, range.anchor)
      const head = outOfInlineMarks(state, range.head)
      return anchor === range.anchor && head === range.head ? range : EditorSelection.range(anchor, head)
    }), selection.mainIndex)
    if (!moved.eq(selection)) {
      view.dispatch({ effects, selection: moved })
      return
    }
  }
  if (mode !== 'markdown' && selection.main.empty && selection.ranges.length === 1) {
    const exit = hiddenBlankLineExit.find(view.state, selection.main.head)
    if (exit !== null && exit !== selection.main.head) {
      view.dispatch({ effects, selection: EditorSelection.cursor(exit) })
      return
    }
  }
  view.dispatch({ effects })
}

/** Where a caret inside hidden surplus blank lines goes; the blank-line rendering fills it. */
export const hiddenBlankLineExit = { find: hiddenBlankExit }
