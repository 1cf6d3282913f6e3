/**
 * The shape of a running header or footer row as a page setting holds it: a one-row table of
 * two lines, a row of cells and a delimiter line.
 */

const delimiterLinePattern = /^[ \t]*\|?(?:[ \t]*:?-+:?[ \t]*\|)*[ \t]*:?-+:?[ \t]*\|?[ \t]*$/

/** True for the empty text (no row) and for a text of exactly a row line and a delimiter line. */
export function isRunningRow(text: string): boolean {
  if (text === '') return true
  const lines = text.split('\n')
  if (lines.length !== 2) return false
  return lines[0].includes('|') && lines[1].includes('|') && delimiterLinePattern.test(lines[1])
}
