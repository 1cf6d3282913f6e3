/**
 * Pictures that a text links from the web, fetched into the document's store so that the
 * document keeps them (after an HTML file was opened).
 */
import type { Tree } from '@lezer/common'
import { imagePaths, toBlocksFromTree } from '@/app/functions/blocks'
import { convertibleKind } from './convertible'
import { pictureOf } from './kinds'
import type { ImageStore } from './store'

/** Downloads of one opening at a time. */
const downloadsAtOnce = 6

/**
 * The most bytes the web pictures of one opened file may take together (200 MiB): a page that
 * links thousands of large pictures must not fill the memory of the window.
 */
export const webPictureBudget = 200 * 1024 * 1024

const extensions: Record<string, string> = { png: 'png', jpeg: 'jpg', gif: 'gif', bmp: 'bmp', webp: 'webp', svg: 'svg' }

/** The store name a web picture gets: its address's last path segment without its extension, else "image". */
export function webPictureName(url: string, extension: string): string {
  let stem = ''
  try {
    const segments = new URL(url).pathname.split('/').filter((segment) => segment !== '')
    const last = segments.at(-1) ?? ''
    let decoded = last
    try {
      decoded = decodeURIComponent(last)
    } catch {
      // A segment that does not decode is used as it is written.
    }
    const dot = decoded.lastIndexOf('.')
    stem = dot > 0 ? decoded.slice(0, dot) : decoded
  } catch {
    // An address that does not parse gets the plain name.
  }
  return `${stem || 'image'}.${extension}`
}

/** The extension of fetched bytes: their picture kind, else HEIC or TIFF, else none. */
function extensionOf(bytes: Uint8Array): string | null {
  const picture = pictureOf(bytes)
  if (picture) return extensions[picture.kind] ?? null
  return convertibleKind(bytes)
}

/** What became of the web pictures of a text. */
export interface WebPictureOptions {
  /** The most bytes kept in all. */
  budget?: number
  /** Told of every picture left out because the budget was spent. */
  onOverBudget?: (url: string) => void
  /** The editor's finished syntax tree of the text, if it has one, so that the text is not parsed again. */
  tree?: Tree | null
}

/**
 * Fetches the text's web pictures, six at a time, and adds each that is a known kind of picture
 * to the store; answers each kept address with its store path. A failed fetch or bytes that are
 * no picture are skipped in silence; pictures past the budget are skipped and told of.
 */
export async function keepWebPictures(
  text: string,
  fetch: (url: string) => Promise<Uint8Array>,
  store: ImageStore,
  { budget = webPictureBudget, onOverBudget, tree = null }: WebPictureOptions = {},
): Promise<Map<string, string>> {
  const urls = imagePaths(toBlocksFromTree(text, tree, { images: true })).filter((path) => /^https?:\/\//i.test(path))
  const kept = new Map<string, string>()
  let left = budget
  let next = 0
  const work = async (): Promise<void> => {
    while (next < urls.length) {
      const url = urls[next++]
      let bytes: Uint8Array
      try {
        bytes = await fetch(url)
      } catch {
        continue
      }
      const extension = extensionOf(bytes)
      if (!extension) continue
      if (bytes.length > left) {
        onOverBudget?.(url)
        continue
      }
      left -= bytes.length
      kept.set(url, store.add(bytes, webPictureName(url, extension)))
    }
  }
  await Promise.all(Array.from({ length: Math.min(downloadsAtOnce, urls.length) }, work))
  return kept
}
