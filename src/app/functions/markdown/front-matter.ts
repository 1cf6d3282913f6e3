/**
 * Front matter: the block of "name: value" lines at the very top of a document, between a
 * "---" line and a closing "---" or "..." line. Its entries are the document's variables.
 * Everything here works on plain text and answers plain values or one text change.
 */

/** One line between the opening and the closing line; `text` has no trailing carriage return. */
export interface FrontMatterLine {
  text: string
  from: number
  to: number
}

/** The front matter block: `end` is the start of the closing line, `to` the end of it. */
export interface FrontMatterBlock {
  to: number
  end: number
  lines: FrontMatterLine[]
}

/** One "name: value" entry; `value` is the value as read, `from`/`to` the line's range. */
export interface FrontMatterEntry {
  name: string
  value: string
  from: number
  to: number
}

/** The values the rest of the system reads from front matter. */
export interface FrontMatterValues {
  title: string | null
  author: string | null
  meta: Record<string, string>
}

/** One replacement of the text range [from, to] by `insert`. */
export interface TextChange {
  from: number
  to: number
  insert: string
}

const namePattern = /^[\p{L}\p{N}_-]+$/u
const openingPattern = /^---[ \t]*\r?\n[\p{L}\p{N}_-]+[ \t]*:/u
const closingPattern = /^(?:---|\.\.\.)[ \t]*$/
const entryPattern = /^([\p{L}\p{N}_-]+)[ \t]*:(?:[ \t]+(.*))?$/u
const keyLinePattern = /^([\p{L}\p{N}_-]+)[ \t]*:/u
const blockScalarPattern = /^[|>][-+]?$/

function withoutCarriageReturn(line: string): string {
  return line.endsWith('\r') ? line.slice(0, -1) : line
}

/** The front matter block at the start of `text`, or null when there is none or it is never closed. */
export function findFrontMatter(text: string): FrontMatterBlock | null {
  if (!openingPattern.test(text)) return null
  const lines: FrontMatterLine[] = []
  let from = text.indexOf('\n') + 1
  while (from <= text.length) {
    const next = text.indexOf('\n', from)
    const end = next < 0 ? text.length : next
    const line = withoutCarriageReturn(text.slice(from, end))
    if (closingPattern.test(line)) return { to: from + line.length, end: from, lines }
    lines.push({ text: line, from, to: from + line.length })
    if (next < 0) break
    from = next + 1
  }
  return null
}

/** The line break the front matter uses, so that inserted lines match it. */
function lineBreakOf(text: string): string {
  const first = text.indexOf('\n')
  return first > 0 && text[first - 1] === '\r' ? '\r\n' : '\n'
}

/** Reads a value as written: JSON in double quotes, YAML-style single quotes, else as it stands. */
export function frontMatterValueText(value: string): string {
  if (value.length >= 2 && value.startsWith('"') && value.endsWith('"')) {
    try {
      const read: unknown = JSON.parse(value)
      if (typeof read === 'string') return read
    } catch {
      // An unreadable JSON string still shows what the user wrote inside the quotes.
    }
    return value.slice(1, -1)
  }
  if (value.length >= 2 && value.startsWith("'") && value.endsWith("'")) return value.slice(1, -1).replace(/''/g, "'")
  return value
}

/** The entries of the front matter in line order; nested blocks and block scalars are no entries. */
export function frontMatterEntries(text: string): FrontMatterEntry[] {
  const block = findFrontMatter(text)
  if (!block) return []
  const entries: FrontMatterEntry[] = []
  block.lines.forEach((line, index) => {
    const match = entryPattern.exec(line.text)
    if (!match) return
    const source = (match[2] ?? '').replace(/[ \t]+$/, '')
    if (source === '') {
      const next = block.lines[index + 1]
      if (next && /^[ \t]/.test(next.text)) return
    }
    if (blockScalarPattern.test(source)) return
    entries.push({ name: match[1], value: frontMatterValueText(source), from: line.from, to: line.to })
  })
  return entries
}

/** Title, author and every named entry with a non-empty value; the first entry of a name counts. */
export function frontMatterValues(text: string): FrontMatterValues {
  const values: FrontMatterValues = { title: null, author: null, meta: {} }
  for (const entry of frontMatterEntries(text)) {
    if (entry.value === '' || Object.prototype.hasOwnProperty.call(values.meta, entry.name)) continue
    values.meta[entry.name] = entry.value
    if (entry.name === 'title') values.title = entry.value
    if (entry.name === 'author') values.author = entry.value
  }
  return values
}

const quotedStarts = new Set('-?:,[]{}#&*!|>\'%"`@')

/**
 * A value as it is written into front matter: as a JSON string whenever reading it as written
 * could mean something else. A value holding a line break is always quoted, since written raw
 * its second line could close the front matter early.
 */
export function frontMatterValueSource(value: string): string {
  const isQuoted =
    value !== '' &&
    (quotedStarts.has(value[0]) ||
      value.includes(': ') ||
      value.includes(' #') ||
      value.endsWith(':') ||
      /^\s|\s$/.test(value) ||
      /[\r\n\u2028\u2029]/.test(value))
  return isQuoted ? JSON.stringify(value) : value
}

/** Whether `name` can name a front matter entry. */
export function isFrontMatterName(name: string): boolean {
  return namePattern.test(name)
}

/**
 * The range of the line that heads `name` in the block — an entry, a nested block or a block
 * scalar — with the indented lines that belong to it; null when no line has that name.
 */
function keyRange(block: FrontMatterBlock, name: string): { from: number; to: number } | null {
  for (let index = 0; index < block.lines.length; index++) {
    const line = block.lines[index]
    const match = keyLinePattern.exec(line.text)
    if (!match || match[1] !== name) continue
    let last = index
    while (last + 1 < block.lines.length && /^[ \t]/.test(block.lines[last + 1].text)) last++
    return { from: line.from, to: block.lines[last].to }
  }
  return null
}

/**
 * Sets the entry `name` to `value`: the line that already heads that name is replaced (a nested
 * block with its indented lines, so the key is never written twice), else the line goes before
 * the closing line, else a new front matter block is put at the start. Null for a name that
 * cannot be an entry.
 */
export function setFrontMatterEntry(text: string, name: string, value: string): TextChange | null {
  if (!isFrontMatterName(name)) return null
  const line = value === '' ? `${name}:` : `${name}: ${frontMatterValueSource(value)}`
  const block = findFrontMatter(text)
  const lineBreak = lineBreakOf(text)
  if (!block) return { from: 0, to: 0, insert: `---${lineBreak}${line}${lineBreak}---${lineBreak}` }
  const existing = keyRange(block, name)
  if (existing) {
    if (text.slice(existing.from, existing.to).replace(/\r$/, '') === line) return null
    return { from: existing.from, to: existing.to, insert: line }
  }
  return { from: block.end, to: block.end, insert: line + lineBreak }
}

/** Removes the entry `name`, or the whole block when nothing but blank lines would be left. */
export function removeFrontMatterEntry(text: string, name: string): TextChange | null {
  const block = findFrontMatter(text)
  if (!block) return null
  const entry = frontMatterEntries(text).find((candidate) => candidate.name === name)
  if (!entry) return null
  const others = block.lines.filter((line) => line.from !== entry.from)
  if (others.every((line) => line.text.trim() === '')) {
    let to = block.to
    if (text[to] === '\r') to++
    if (text[to] === '\n') to++
    return { from: 0, to, insert: '' }
  }
  const lineEnd = text.indexOf('\n', entry.to)
  return { from: entry.from, to: lineEnd < 0 ? text.length : lineEnd + 1, insert: '' }
}

/**
 * Renames the entry `name` to `newName`. No change when there is no such entry, when the new
 * name is not a valid name, or when a line already heads the new name (it would be a duplicate).
 */
export function renameFrontMatterEntry(text: string, name: string, newName: string): TextChange | null {
  if (!isFrontMatterName(newName) || newName === name) return null
  const block = findFrontMatter(text)
  if (!block || keyRange(block, newName)) return null
  const entry = frontMatterEntries(text).find((candidate) => candidate.name === name)
  if (!entry) return null
  return { from: entry.from, to: entry.from + name.length, insert: newName }
}

/** Applies one change to a text; a null change leaves it as it is. */
export function applyTextChange(text: string, change: TextChange | null): string {
  return change ? text.slice(0, change.from) + change.insert + text.slice(change.to) : text
}

/** A variable name made from typed text: blanks become "-", other characters that no name holds go. */
export function variableNameOf(text: string): string {
  return text.trim().replace(/\s+/g, '-').replace(/[^\p{L}\p{N}_-]/gu, '')
}
