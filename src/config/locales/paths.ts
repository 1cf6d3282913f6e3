/** The language code of a word table's path (its file name without `.json5`), or null. */
export function languageOfPath(path: string): string | null {
  return /([^/\\]+)\.json5(?:\?.*)?$/.exec(path)?.[1] ?? null
}
