/** Path helpers on plain strings; both separators are accepted. */

/** The part after the last "/" or "\\": the whole path without one, empty after a trailing one. */
export function fileName(path: string): string {
  const cut = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'))
  return path.slice(cut + 1)
}

/** The lower-cased characters after the last dot of the last component; empty without one. */
export function fileExtension(path: string): string {
  const name = fileName(path)
  const dot = name.lastIndexOf('.')
  return dot < 0 ? '' : name.slice(dot + 1).toLowerCase()
}

/** "\\" when the path holds a backslash, else "/". */
export function pathSeparator(path: string): string {
  return path.includes('\\') ? '\\' : '/'
}

/** The folder part of a path with its trailing separator (empty for a bare name). */
export function folderOf(path: string): string {
  return path.slice(0, path.length - fileName(path).length)
}

/** A relative path with "/" separators joined to a root in the root's own separator. */
export function joinRelative(root: string, relative: string): string {
  const separator = pathSeparator(root)
  return root + (separator === '/' ? relative : relative.split('/').join(separator))
}

/**
 * Whether a picture path is one a bundle may hold: "assets/" and one or more parts separated by
 * "/", none of them empty, starting with "." (so neither "." nor ".."), or holding "\\" or NUL.
 * Every write of a bundle's pictures checks this first, so no picture name can reach outside
 * the document's folder.
 */
export function isAssetPath(path: string): boolean {
  const parts = path.split('/')
  return parts.length >= 2 && parts[0] === 'assets'
    && parts.slice(1).every((part) => part !== '' && !part.startsWith('.') && !/[\\\0]/.test(part))
}
