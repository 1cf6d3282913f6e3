/** File extensions and what they name, without the formats' words: light enough for the page's first script. */

/** The extensions of each import format, the first its own, in the order the dispatcher knows them. */
export const importExtensionGroups: readonly (readonly string[])[] = Object.freeze([['rtf'], ['docx'], ['odt'], ['pdf'], ['html', 'htm']])

/** The lower-cased text after the last dot of the path's final part, or the empty text. */
export function extensionOf(path: string): string {
  const name = path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1)
  const dot = name.lastIndexOf('.')
  return dot < 0 ? '' : name.slice(dot + 1).toLowerCase()
}

/** Whether the path's extension belongs to an import format. */
export function isImportExtension(path: string): boolean {
  const extension = extensionOf(path)
  return importExtensionGroups.some((group) => group.includes(extension))
}
