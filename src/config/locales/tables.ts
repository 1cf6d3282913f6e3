/**
 * Reading the word tables' JSON5 text. The build does it once (the page receives each table as
 * plain JSON), and so do the tests; the running interface never parses JSON5.
 */
import JSON5 from 'json5'
import { languageOfPath } from './paths.ts'
import type { WordNode } from './words'

function isTable(value: unknown): value is WordNode {
  return typeof value === 'object' && value !== null && !Array.isArray(value)
}

/** One table's text read; a text that does not parse, or is not an object, fails naming the file. */
export function readTable(path: string, text: string): WordNode {
  const code = languageOfPath(path) ?? path
  let table: unknown
  try {
    table = JSON5.parse(text)
  } catch (failure) {
    throw new Error(`${code}.json5: ${failure instanceof Error ? failure.message : String(failure)}`)
  }
  if (!isTable(table)) throw new Error(`${code}.json5: a word table must be an object`)
  return table
}

/** Reads the word tables: language code (the file name without `.json5`) → table. */
export function readTables(texts: Readonly<Record<string, string>>): Record<string, WordNode> {
  const tables: Record<string, WordNode> = {}
  for (const [path, text] of Object.entries(texts)) {
    const code = languageOfPath(path)
    if (code) tables[code] = readTable(path, text)
  }
  return tables
}

/**
 * The module the page imports for a word table: `x.json5` gives the whole table, `x.json5?language`
 * the language's own name alone, both as plain JSON (which the engine parses far faster than
 * a script literal of the same size).
 */
export function wordTableModule(path: string, text: string, query: string): string {
  const table = readTable(path, text)
  const value = query === 'language' ? (typeof table.language === 'string' ? table.language : null) : table
  return `export default JSON.parse(${JSON.stringify(JSON.stringify(value))})\n`
}
