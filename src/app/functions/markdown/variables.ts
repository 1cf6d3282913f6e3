/**
 * Variables: placeholders "{{ name }}" that stand for a value of the document (its front matter
 * entries, its file, and on a page its number, count and heading).
 */

/** What placeholders resolve against; the page fields are known only where pages are laid out. */
export interface VariableValues {
  title?: string | null
  author?: string | null
  meta?: Record<string, string>
  file?: string | null
  date?: string | null
  page?: number | string | null
  pages?: number | string | null
  heading?: string | null
}

const name = '[\\p{L}\\p{N}_-]+(?:\\.[\\p{L}\\p{N}_-]+)?'
const placeholder = `\\{\\{[ \\t]*(${name})[ \\t]*\\}\\}`

/** Finds every placeholder of a text; the variable name is the first capture. */
export const variablePattern = new RegExp(placeholder, 'gu')

const splitPattern = new RegExp(`(\\{\\{[ \\t]*${name}[ \\t]*\\}\\})`, 'u')
const wholePattern = new RegExp(`^${placeholder}$`, 'u')

/** Splits a text into pieces, each whole placeholder a piece of its own; no empty pieces. */
export function variableSplit(text: string): string[] {
  return text.split(splitPattern).filter((piece) => piece !== '')
}

const fixedKeys: Record<string, string> = {
  'page.number': 'page',
  'page.count': 'pages',
  'page.heading': 'heading',
  'file.name': 'file',
  'file.modified': 'date',
  title: 'title',
  author: 'author',
}

/** The key of a variable name in the values record ("meta." + name for entries), or null when it never resolves. */
export function variableKey(variable: string): string | null {
  if (Object.prototype.hasOwnProperty.call(fixedKeys, variable)) return fixedKeys[variable]
  if (variable.includes('.')) return null
  return `meta.${variable}`
}

/** The value key when the whole text is exactly one placeholder, else null. */
export function singleVariable(text: string): string | null {
  const match = wholePattern.exec(text)
  return match ? variableKey(match[1]) : null
}

/** The text of a variable's value, or null when it has no key or no value. */
export function variableValue(variable: string, values: VariableValues): string | null {
  const key = variableKey(variable)
  if (key === null) return null
  let value: unknown
  if (key.startsWith('meta.')) {
    const meta = values.meta ?? {}
    const entry = key.slice(5)
    value = Object.prototype.hasOwnProperty.call(meta, entry) ? meta[entry] : null
  } else {
    value = values[key as keyof VariableValues]
  }
  if (typeof value === 'number') return String(value)
  return typeof value === 'string' ? value : null
}

/** A text with every placeholder whose value is known replaced by it; the others stay as written. */
export function fillVariableText(text: string, values: VariableValues): string {
  if (!text.includes('{{')) return text
  return text.replace(variablePattern, (whole, variable: string) => variableValue(variable, values) ?? whole)
}

/**
 * A copy of a list of runs with placeholders filled in each run's text. Runs without text of
 * their own (breaks, pictures) pass unchanged.
 */
export function fillVariables<T extends { text?: string; image?: unknown }>(runs: readonly T[], values: VariableValues): T[] {
  return runs.map((run) => {
    if (typeof run.text !== 'string' || run.image !== undefined || !run.text.includes('{{')) return run
    const text = fillVariableText(run.text, values)
    return text === run.text ? run : { ...run, text }
  })
}
