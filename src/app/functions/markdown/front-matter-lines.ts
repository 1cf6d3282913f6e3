/** The lines that open, begin and close front matter, read without the parser. */

const openingLine = /^---[ \t]*$/
const firstEntryLine = /^[\p{L}\p{N}_-]+[ \t]*:/u
const closingLine = /^(?:---|\.\.\.)[ \t]*$/

/** True for the line that opens front matter: "---" with optional trailing blanks. */
export function isFrontMatterOpening(line: string): boolean {
  return openingLine.test(line)
}

/** True for the line that must follow the opening one: a name of letters, digits, "_" or "-", then ":". */
export function isFrontMatterFirstEntry(line: string): boolean {
  return firstEntryLine.test(line)
}

/** True for a line that closes front matter: "---" or "..." with optional trailing blanks. */
export function isFrontMatterClosing(line: string): boolean {
  return closingLine.test(line)
}

/**
 * The 0-based index of the line that closes the front matter at the start of a text given by
 * its lines, -1 when the front matter is never closed, or null when the text does not begin
 * with front matter.
 */
export function frontMatterClosingLine(lineCount: number, lineText: (index: number) => string): number | null {
  if (lineCount < 2 || !isFrontMatterOpening(lineText(0)) || !isFrontMatterFirstEntry(lineText(1))) return null
  for (let index = 2; index < lineCount; index++) if (isFrontMatterClosing(lineText(index))) return index
  return -1
}
