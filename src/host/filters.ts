import type { FileFilter } from './shell'
import { say } from './words'

/** The Markdown extensions, in the order the dialogs offer them. */
export const markdownExtensions = ['md', 'markdown', 'txt']

/** The picture extensions the Open dialog offers. */
export const pictureExtensions = ['png', 'jpg', 'jpeg', 'gif', 'webp', 'svg', 'heic', 'avif', 'bmp', 'tif', 'tiff']

/** The Markdown filter of the Save As dialog. */
export function markdownFileFilter(): FileFilter {
  return { name: say('formats.md'), extensions: [...markdownExtensions] }
}

/** One filter of documents: the Markdown extensions followed by the extra ones. */
export function documentFilters(extra: string[] = []): FileFilter[] {
  return [{ name: say('panels.documents'), extensions: [...markdownExtensions, ...extra] }]
}

/** The one filter of pictures. */
export function pictureFilters(): FileFilter[] {
  return [{ name: say('panels.images'), extensions: [...pictureExtensions] }]
}
