/** Reading a document's path by its kind, light enough for the page's first script. */
import { isImportExtension, extensionOf } from '@/app/functions/formats/extensions'
import type { Host, ReadBundle, ReadBytes, ReadDocument } from '@/host'

/** What reading a path answers: a text, a bundle or bytes. */
export type ReadAnswer = ReadDocument | ReadBundle | ReadBytes

/** Reads a path by its kind: a TextBundle folder, bytes to import or unpack, or text. */
export function readByPath(host: Pick<Host, 'readFile' | 'readBytes' | 'readBundle'>, path: string): Promise<ReadAnswer> {
  const extension = extensionOf(path)
  if (extension === 'textbundle') return host.readBundle(path)
  if (extension === 'textpack' || isImportExtension(path)) return host.readBytes(path)
  return host.readFile(path)
}
