/**
 * The word tables as they ship: English in the page's own script (it is the fallback of every
 * lookup), every other language in a chunk of its own that is loaded when it is chosen, each
 * one plain JSON made from its JSON5 file at build time; and the language codes they give.
 */
import type { WordNode } from './words'
import { languageOfPath } from './paths'

export { languageOfPath }

/** Loaders of the tables other than English, by path. */
export const tableLoaders: Readonly<Record<string, () => Promise<WordNode>>> = import.meta.glob<WordNode>(
  ['./*.json5', '!./en.json5'],
  { import: 'default' },
)

/** Each language's own name for itself, by code, taken out of its table at build time. */
export const ownNames: Readonly<Record<string, string>> = Object.freeze(
  Object.fromEntries(
    Object.entries(
      import.meta.glob<string | null>('./*.json5', { query: '?language', import: 'default', eager: true }),
    ).flatMap(([path, name]) => (typeof name === 'string' ? [[languageOfPath(path) ?? path, name]] : [])),
  ),
)

/** The language codes: "en" first, the others in alphabetical order. */
export const languages: readonly string[] = Object.freeze([
  'en',
  ...Object.keys(tableLoaders)
    .map(languageOfPath)
    .filter((code): code is string => code !== null && code !== 'en')
    .sort(),
])
