/**
 * Picture links in Markdown text: `![alt](path …)`, with the path in angle brackets or as a
 * run without blanks and ")". Paths are compared decoded: brackets removed, then URI-decoded.
 */

// Groups: 1 everything up to the path, 2 a path in angle brackets, 3 a bare path.
const pictureLink = /(!\[[^\]\r\n]*\]\(\s*)(?:<([^>\r\n]*)>|([^\s)]+))/g

/** A link path as the file system sees it: URI-decoded when it decodes, else as written. */
export function decodeLinkPath(path: string): string {
  try {
    return decodeURIComponent(path)
  } catch {
    return path
  }
}

/** The distinct decoded paths of all picture links, in order of first appearance. */
export function imageLinks(text: string): string[] {
  const paths = new Set<string>()
  for (const match of text.matchAll(pictureLink)) paths.add(decodeLinkPath(match[2] ?? match[3]))
  return [...paths]
}

/** A path written so that it reads back as itself in a picture link. */
function writtenPath(path: string, hadBrackets: boolean): string {
  const needsBrackets = hadBrackets || /[\s()<>]/.test(path)
  if (!needsBrackets) return path
  return `<${path.replace(/[<>\r\n]/g, (c) => encodeURIComponent(c))}>`
}

/** The text with each picture link whose decoded path is a key of the map pointed at its value. */
export function replaceImageLinks(text: string, map: ReadonlyMap<string, string>): string {
  return text.replace(pictureLink, (whole, start: string, bracketed?: string, bare?: string) => {
    const next = map.get(decodeLinkPath(bracketed ?? bare ?? ''))
    return next === undefined ? whole : start + writtenPath(next, bracketed !== undefined)
  })
}
