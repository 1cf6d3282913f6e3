/**
 * The word tables as they ship: the text of each language's table by file path, and the
 * language codes they give. Reading the tables is the localisation's business; this is the
 * list that the settings schema and the localisation share.
 */

/** The raw text of every word table, by its path. */
export const localeTexts: Readonly<Record<string, string>> = import.meta.glob<string>('./*.json5', {
  query: '?raw',
  import: 'default',
  eager: true,
})

/** The language code of a word table's path (its file name without `.json5`), or null. */
export function languageOfPath(path: string): string | null {
  return /([^/\\]+)\.json5$/.exec(path)?.[1] ?? null
}

/** The language codes: "en" first, the others in alphabetical order. */
export const languages: readonly string[] = Object.freeze(
  Object.keys(localeTexts)
    .map(languageOfPath)
    .filter((code): code is string => code !== null)
    .sort((a, b) => (a === 'en' ? -1 : b === 'en' ? 1 : a < b ? -1 : a > b ? 1 : 0)),
)
