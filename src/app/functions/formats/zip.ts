/** Reading the ZIP packages of foreign documents within a size budget. */
import { unzipSync, type UnzipFileInfo } from 'fflate'

/**
 * The most a package may hold once unzipped. Far beyond any real document, it keeps a small
 * archive that claims to unpack into gigabytes from filling the page's memory.
 */
export const unzippedBudget = 512 * 1024 * 1024

/** A package's size budget was exceeded. */
export class TooLargeArchive extends Error {}

/**
 * The entries of a ZIP package that `wanted` accepts. Fails when the package is damaged, or when
 * the entries taken would unpack into more than `budget` bytes (as their sizes declare; the
 * inflater never writes beyond a declared size).
 */
export function unzipWithin(bytes: Uint8Array, wanted: (name: string) => boolean, budget = unzippedBudget): Record<string, Uint8Array> {
  let total = 0
  return unzipSync(bytes, {
    filter: (file: UnzipFileInfo) => {
      if (!wanted(file.name)) return false
      total += file.originalSize
      if (total > budget) throw new TooLargeArchive(`The archive unpacks into more than ${budget} bytes.`)
      return true
    },
  })
}
