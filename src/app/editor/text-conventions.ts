/**
 * How the editor keeps a file's byte-order mark and line breaks: the editor's document never
 * holds U+FEFF or carriage returns; both are restored when the text is read for the file.
 */
import { ChangeSet, EditorState, Facet, Text as TextClass, Transaction, type Annotation, type ChangeSpec, type Text } from '@codemirror/state'
import { isolateHistory } from '@codemirror/commands'

const byteOrderMark = '\uFEFF'

/** True when the file's text began with U+FEFF; the mark itself is not in the document. */
export const bomFacet = Facet.define<boolean, boolean>({ combine: (values) => values.some(Boolean) })

/** "\r\n" when the text has at least one line break and every one is CR LF, else null. */
export function lineSeparatorOf(text: string): '\r\n' | null {
  let breaks = 0
  for (let i = 0; i < text.length; i++) {
    const code = text.charCodeAt(i)
    if (code === 13) {
      if (text.charCodeAt(i + 1) !== 10) return null
      breaks++
      i++
    } else if (code === 10) {
      return null
    }
  }
  return breaks > 0 ? '\r\n' : null
}

/** A file text split into what the editor state holds and the conventions to restore. */
export interface PreparedText {
  doc: string
  hasBom: boolean
  separator: '\r\n' | null
}

/** Cuts the byte-order mark off and decides the line separator. */
export function prepareText(text: string): PreparedText {
  const hasBom = text.startsWith(byteOrderMark)
  const body = hasBom ? text.slice(1) : text
  return { doc: body, hasBom, separator: lineSeparatorOf(body) }
}

/**
 * With CR LF as the separator, the library splits inserted text only at CR LF, so an insertion
 * holding a lone LF or CR (a command's or a paste's "\n") would keep it inside its line and the
 * file would come out with mixed breaks. Such breaks are turned into real line breaks in a
 * second, sequential change of the same transaction.
 */
const crLfInsertions = EditorState.transactionFilter.of((tr) => {
  if (!tr.docChanged || tr.startState.lineBreak !== '\r\n') return tr
  const fixes: { from: number; to: number; insert: Text }[] = []
  tr.changes.iterChangedRanges((_fromA, _toA, fromB, toB) => {
    let pos = fromB
    for (const cursor = tr.newDoc.iterRange(fromB, toB); !cursor.next().done; ) {
      if (cursor.lineBreak) {
        pos += 1
        continue
      }
      for (const match of cursor.value.matchAll(/\r\n?|\n/g)) fixes.push({ from: pos + match.index, to: pos + match.index + match[0].length, insert: lineBreakText })
      pos += cursor.value.length
    }
  })
  return fixes.length ? [tr, { changes: fixes, sequential: true }] : tr
})

const lineBreakText = TextClass.of(['', ''])

/** The extensions that keep a prepared text's conventions in a state. */
export function textConventions(prepared: PreparedText) {
  return [
    prepared.hasBom ? bomFacet.of(true) : [],
    prepared.separator ? [EditorState.lineSeparator.of(prepared.separator), crLfInsertions] : [],
  ]
}

/** The document as the file holds it: the mark first when there was one, lines joined by the state's break. */
export function fileTextOf(state: EditorState, doc: Text = state.doc): string {
  return (state.facet(bomFacet) ? byteOrderMark : '') + doc.sliceString(0, doc.length, state.lineBreak)
}

/** The same text cut at a document position (the mark included). */
export function documentTextUpTo(state: EditorState, pos: number): string {
  return (state.facet(bomFacet) ? byteOrderMark : '') + state.doc.sliceString(0, Math.min(pos, state.doc.length), state.lineBreak)
}

/** The length of `fileTextOf` without building it. */
export function fileLengthOf(state: EditorState): number {
  return (state.facet(bomFacet) ? 1 : 0) + state.doc.length + (state.lineBreak.length - 1) * (state.doc.lines - 1)
}

/**
 * What a reload needs: a new state, one change, or nothing. A new state comes with the change
 * from the old document to the new one, through which the caret and the scroll place are kept.
 */
export type ReloadAnswer =
  | { kind: 'load'; changes: ChangeSet }
  | { kind: 'none' }
  | { kind: 'change'; spec: { changes: ChangeSpec; annotations: Annotation<unknown>[] } }

/** Every CR LF and lone CR as LF. */
function normaliseBreaks(text: string): string {
  return text.replace(/\r\n?/g, '\n')
}

/**
 * The smallest change that turns the state's document into `text`, as one step of its own in
 * the undo history; or "load" when the mark or the line-break style differs.
 */
export function reloadChanges(state: EditorState, text: string): ReloadAnswer {
  const prepared = prepareText(text)
  const isCrLf = state.lineBreak === '\r\n'
  const next = normaliseBreaks(prepared.doc)
  const old = state.doc.toString()
  if (prepared.hasBom !== state.facet(bomFacet) || (prepared.separator === '\r\n') !== isCrLf) {
    return { kind: 'load', changes: ChangeSet.of(next === old ? [] : [smallestChange(old, next)], old.length) }
  }
  if (next === old) return { kind: 'none' }
  return {
    kind: 'change',
    spec: {
      changes: smallestChange(old, next),
      annotations: [isolateHistory.of('full'), Transaction.addToHistory.of(true)],
    },
  }
}

/** The one stretch that differs between two texts: what lies between their common start and end. */
function smallestChange(old: string, next: string): { from: number; to: number; insert: string } {
  const shorter = Math.min(next.length, old.length)
  let prefix = 0
  while (prefix < shorter && next.charCodeAt(prefix) === old.charCodeAt(prefix)) prefix++
  let suffix = 0
  while (suffix < shorter - prefix && next.charCodeAt(next.length - 1 - suffix) === old.charCodeAt(old.length - 1 - suffix)) suffix++
  return { from: prefix, to: old.length - suffix, insert: next.slice(prefix, next.length - suffix) }
}
