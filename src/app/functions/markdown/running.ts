/**
 * Running header and footer rows: one-row tables of two lines (a row of cells and a delimiter
 * line), kept as values of the page settings in the document settings comment.
 */

/** The cells of a running row with one delimiter (":---", ":---:", "---:" or "---") per cell. */
export interface RunningRowParts {
  cells: string[]
  delimiters: string[]
}

export { isRunningRow } from '../../../config/document/schema/running-row'

/** Escapes every "|" that has no backslash before it yet. */
function escapePipes(cell: string): string {
  let written = ''
  for (let index = 0; index < cell.length; index++) {
    if (cell[index] === '|' && cell[index - 1] !== '\\') written += '\\'
    written += cell[index]
  }
  return written
}

/** The text of a running row from its cells and delimiters. */
export function runningRowText(cells: readonly string[], delimiters: readonly string[]): string {
  const written = cells.map((cell) => escapePipes(cell.replace(/\r\n|[\r\n]/g, ' ')).trim())
  return `| ${written.join(' | ')} |\n| ${delimiters.join(' | ')} |`
}

/** Three empty cells aligned left, centre and right. */
export const defaultRunningRow = runningRowText(['', '', ''], [':---', ':---:', '---:'])

/** Splits one line of a row at every pipe without a backslash before it, without its outer pipes. */
function rowPieces(line: string): string[] {
  let body = line.trim()
  if (body.startsWith('|')) body = body.slice(1)
  if (body.endsWith('|') && !body.endsWith('\\|')) body = body.slice(0, -1)
  const pieces: string[] = []
  let start = 0
  for (let index = 0; index < body.length; index++) {
    if (body[index] === '\\') {
      index++
    } else if (body[index] === '|') {
      pieces.push(body.slice(start, index).trim())
      start = index + 1
    }
  }
  pieces.push(body.slice(start).trim())
  return pieces
}

/** The cells and delimiters of a row text; the empty text gives the default row. */
export function parseRunningRow(text: string): RunningRowParts {
  const source = text === '' ? defaultRunningRow : text
  const [first = '', second = ''] = source.split('\n')
  const cells = rowPieces(first)
  const given = rowPieces(second)
  const delimiters = cells.map((_cell, index) => given[index] || '---')
  return { cells, delimiters }
}

/** The page setting that holds a place's row: its first page's own row, or the row of every page. */
export function runningKey(place: 'header' | 'footer', isFirst: boolean): string {
  return `page.${place}.${isFirst ? 'first' : 'content'}`
}

/** The text in force on `page`: its own entry, else the last entry of an earlier page, else empty. */
export function runningTextFor(entries: readonly { page: number; text: string }[], page: number): string {
  const own = entries.find((entry) => entry.page === page)
  if (own) return own.text
  let earlier: string | null = null
  for (const entry of entries) if (entry.page < page) earlier = entry.text
  return earlier ?? ''
}
