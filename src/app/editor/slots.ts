/**
 * The places in the editor's extension order that other editor features fill. Each factory
 * answers the feature's extensions (none until the feature exists), so a feature lands by
 * filling its factory here without touching the order in `state.ts`.
 */
import type { Extension } from '@codemirror/state'
import { blankLineHandling as blankLines } from './blank-lines'
import { formatCommands as commandsByName, formatKeymap as formatKeys } from './format-commands'
import { lookVariables as documentLookVariables, type LookSource, type PageTracking } from './look-variables'
import { markupDecorations } from './markup-decorations'
import { lineMarkKeys } from './line-marks'
import { markNormaliser } from './mark-normaliser'
import { caretLanding } from './mark-keys'
import { codeEdgeRules as codeEdges } from './code-edges'
import { quoteWrapping } from './quote-wrapping'
import { drawnCaret } from './drawn-caret'
import { findScan } from './find'
import { dropCaret } from './drop-caret'
import { dragAndDropLater } from './drag-later'
import { blockMoves } from './block-moves'
import { sectionFocus as focusedSection } from './section-focus'
import { pendingMarksInput as pendingMarks } from './pending-marks'
import { quoteGaps } from './quote-gaps'
import { selectedBlankMarks } from './selected-blank-marks'
import { variableWidgets } from './variable-widgets'
import { tableKeys, tableShortcutKeys, tableSideKeys } from './table-keys'
import { tableDeleteClip, tableInputFilter, tableTypedAtCaret, tableTypedPipes } from './table-filters'
import { blockEdgeDeleteGuard } from './block-edge-deletes'
import { contextMenuStandIn } from './context-menu'
import { tableCaret } from './table-caret'
import { tableCellKeeper } from './table-cell-keeper'
import { caretIntoCells, tableRowSelection } from './table-selection'
import { clipboardCopy, pasteHandler } from './clipboard'
import { pictureRendering } from './picture-widgets'
import { pictureInput } from './picture-input'
import { pictureVersions } from './picture-facets'
import './text-view.css'

const none = (): Extension => []

/** Pair typing rules: a quote over a selection wraps it; Backspace inside a pair deletes both. */
export const pairRules = quoteWrapping
/** Shift-ArrowUp and Shift-ArrowDown over whole blocks. */
export { blockWiseSelection } from './block-selection-extend'
/** Marks switched at an empty caret, applied to the next typed text. */
export const pendingMarksInput = pendingMarks
/** The caret redraw after indenting, heading and list changes. */
export { caretRestore } from './caret-restore'
/** The marks of selected blank lines (text-view rendering). */
export const selectedBlankLineMarks = selectedBlankMarks
/** Selected line breaks drawn as selected. */
export { selectedBreaks } from './selected-breaks'
/** Dragging blocks, rows and columns. */
export const dragAndDrop = (): Extension => dragAndDropLater.extension()
/** Copy, cut and paste. */
export const clipboardHandlers = (): Extension => [pictureInput(), clipboardCopy(), pasteHandler()]
/** Block moves: the slide and the bump at the ends. */
export const blockMoveMotion = blockMoves
/** The section focus field. */
export const sectionFocus = focusedSection
/** The Markdown view's table keys. */
export const markdownTableKeys = tableKeys
/** Text-view rendering: markup decorations with line marks, quote gaps and span looks; variable widgets. */
export const textRendering = (): Extension => [markupDecorations(), lineMarkKeys(), quoteGaps(), variableWidgets(), pictureRendering()]
/** Text-view rendering of blank lines. */
export const blankLineHandling = blankLines
/** Inline mark rules of the text view: caret landing, mark normalising; list indentation guards. */
export const inlineMarkRules = (): Extension => [caretLanding(), markNormaliser()]
/** The list indentation guards of the text view. */
export { listIndentGuards } from './indent-guards'
/** Table editing in the text view, with the guard that keeps tables and rules whole against word deletions. */
export const tableEditing = (): Extension => [tableCaret(), tableKeys(), tableSideKeys(), caretIntoCells(), tableCellKeeper(), tableDeleteClip(), blockEdgeDeleteGuard(), tableInputFilter(), tableTypedAtCaret(), tableTypedPipes(), tableRowSelection()]
/** Code-block edges and the drawn caret. */
export const codeEdgeRules = (): Extension => [codeEdges(), drawnCaret()]
/** Text-wrapped pictures. */
export const wrappedPictures = none
/** The alignment of the caret cell's column. */
export { setCellLook, setColumnAlign } from './table-commands'
/** Table body rows for the block moves: the swap with a neighbouring row, and the row as a block. */
export { moveTableRow, tableRowBlock } from './table-commands'
/** The table keymap. */
export const tableKeymap = (): Extension => [tableShortcutKeys(), contextMenuStandIn()]
/** The format keymap built with the editor's callbacks. */
export const formatKeymap = (callbacks: { isUnderlineEnabled(): boolean }): Extension => formatKeys(callbacks)

/** The text view's Enter, Backspace, Delete, arrow and Tab rules, highest first; the Markdown view's Enter rules around list items. */
export { markdownEnterRules, textViewKeyRules } from './block-keys'

export type { FormatCommand } from './format-commands'
/** The format commands by name (heading, bold, italic, …, table). */
export const formatCommands = commandsByName

/** The look's style variables for the settings, layout and page flag (text-view rendering). */
export const lookVariables = (settings: unknown, layout: string, isPage: boolean, tracking: unknown): Record<string, string> =>
  documentLookVariables(settings as LookSource, layout, isPage, tracking as PageTracking)
/** Extensions handed in by the Editor component: pictures, drop caret, find scan, look CSS. */
export const editorComponentExtensions = (): Extension => [findScan(), dropCaret(), pictureVersions]
