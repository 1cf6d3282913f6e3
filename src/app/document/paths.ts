/**
 * Paths of documents and linked pictures, handled as plain strings in which a slash and a
 * backslash both separate parts.
 */

/** The path up to and including its last separator; null for no path. */
export function folderOf(path: string | null | undefined): string | null {
  if (!path) return null
  return path.slice(0, Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1)
}

/** The name without its last extension; the whole name when that would leave nothing. */
export function withoutExtension(name: string): string {
  const dot = name.lastIndexOf('.')
  return dot > 0 ? name.slice(0, dot) : name
}

/**
 * The file that a document's relative picture links start from: the document's file, or for a
 * TextBundle the text file inside its folder, so that "assets/a.png" lies in the bundle and
 * "../a.png" beside it.
 */
export function linkBase(path: string | null, format: string | null): string | null {
  if (!path) return null
  return format === 'textbundle' ? `${path.replace(/[\\/]+$/, '')}/text.md` : path
}

/** Begins with a slash or backslash, optionally after a drive letter and colon. */
export function isAbsolutePath(path: string): boolean {
  return /^([A-Za-z]:)?[\\/]/.test(path)
}

const scheme = /^[A-Za-z][A-Za-z0-9+.-]*:/

/**
 * The file a picture link names, seen from the document: an absolute link is itself; a relative
 * one is joined to the document's folder with "." and ".." parts resolved (the first part, the
 * drive or root, is never removed). None without a document path or for an address with a
 * scheme (a web or data address).
 */
export function resolvePath(link: string, documentPath: string | null): string | null {
  if (isAbsolutePath(link)) return link
  if (!documentPath || scheme.test(link)) return null
  const joined = (folderOf(documentPath) ?? '').replaceAll('\\', '/') + link.replaceAll('\\', '/')
  const parts: string[] = []
  for (const part of joined.split('/')) {
    if (part === '.') continue
    if (part === '..') {
      if (parts.length > 1) parts.pop()
      continue
    }
    parts.push(part)
  }
  return parts.join('/')
}

/**
 * The link from the document to a file, with "/" separators: the rest of the path inside the
 * document's folder; "../" and the rest when the file lies in a sub-folder of the folder's
 * parent (and that parent is not the drive or root); else the whole path.
 */
export function relativePath(file: string, documentPath: string | null): string {
  const path = file.replaceAll('\\', '/')
  if (!documentPath) return path
  const folder = (folderOf(documentPath) ?? '').replaceAll('\\', '/')
  if (folder && path.startsWith(folder)) return path.slice(folder.length)
  const inner = folder.slice(0, -1)
  const parent = inner.slice(0, inner.lastIndexOf('/') + 1)
  const isUnderRoot = parent === '' || /^([A-Za-z]:)?\/$/.test(parent)
  if (!isUnderRoot && path.startsWith(parent) && path.slice(parent.length).includes('/')) {
    return `../${path.slice(parent.length)}`
  }
  return path
}

const unsafeInNames = /[/\\:?"<>|]/g

/** A copy-name pattern without the characters a file name cannot hold, trimmed. */
export function cleanFileName(pattern: string): string {
  return pattern.replace(unsafeInNames, '').trim()
}

const two = (value: number) => String(value).padStart(2, '0')

/**
 * A backup copy's name (without extension) from its pattern: YYYY, YY, MM, DD, HH, mm and ss
 * are the copy's local date and time, "*" the document's name without its extension.
 */
export function copyName(stem: string, date: Date, pattern: string): string {
  const values: Record<string, string> = {
    YYYY: String(date.getFullYear()).padStart(4, '0'),
    YY: two(date.getFullYear() % 100),
    MM: two(date.getMonth() + 1),
    DD: two(date.getDate()),
    HH: two(date.getHours()),
    mm: two(date.getMinutes()),
    ss: two(date.getSeconds()),
    '*': stem,
  }
  return cleanFileName(pattern).replace(/YYYY|YY|MM|DD|HH|mm|ss|\*/g, (token) => values[token])
}
