/** The document settings comment in the editor: finding it and the change that rewrites it. */
import { type ChangeSpec, type Text } from '@codemirror/state'
import { findSettingsComment, settingsCommentStart, type TextLines } from '@/app/functions/markdown/settings'

/** How many lines of the document the editor searches for the document settings comment. */
export const editorCommentLines = 200

function linesOfDoc(doc: Text, limit = Infinity): TextLines {
  return { count: Math.min(doc.lines, limit), line: (index) => doc.line(index + 1).text }
}

/** The document settings comment in the editor: first line start, last line end, line numbers, text. */
export interface SettingsCommentRange {
  from: number
  to: number
  number: number
  last: number
  text: string
}

/** The document settings comment within the first 200 lines (or `searchLines`), or null. */
export function locateSettingsComment(doc: Text, searchLines = editorCommentLines): SettingsCommentRange | null {
  const place = findSettingsComment(linesOfDoc(doc, searchLines))
  if (!place) return null
  return {
    from: doc.line(place.first + 1).from,
    to: doc.line(place.last + 1).to,
    number: place.first + 1,
    last: place.last + 1,
    text: place.text,
  }
}

/**
 * The change that writes `text` as the document settings comment, or removes the comment for
 * null; null when nothing changes. A new comment goes where the comment must start, with a
 * blank line after it; a removed one takes one blank line after it along.
 */
export function settingsCommentChange(doc: Text, text: string | null): ChangeSpec | null {
  // The whole text is searched, so that a comment below very long front matter (beyond the
  // lines the editor reads) is replaced rather than written a second time.
  const found = locateSettingsComment(doc, Infinity)
  if (found) {
    const after = found.last < doc.lines ? doc.line(found.last + 1) : null
    if (text !== null) {
      const insert = after && after.text.trim() !== '' ? text + '\n' : text
      return insert === found.text ? null : { from: found.from, to: found.to, insert }
    }
    if (!after) return { from: Math.max(0, found.from - 1), to: found.to }
    if (after.text.trim() !== '') return { from: found.from, to: found.to + 1 }
    return { from: found.from, to: after.number < doc.lines ? after.to + 1 : after.to }
  }
  if (text === null) return null
  const start = settingsCommentStart(linesOfDoc(doc))
  if (start >= doc.lines) {
    const last = doc.line(doc.lines)
    return { from: doc.length, insert: (last.length ? '\n' : '') + text }
  }
  const line = doc.line(start + 1)
  return { from: line.from, insert: text + (line.text.trim() === '' ? '\n' : '\n\n') }
}
