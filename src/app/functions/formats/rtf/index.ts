/** Reads an RTF file into an HTML body with the pictures it holds and what it could not keep. */
import type { ReaderResult } from '../import'
import { latin1 } from '../bytes'
import { rtfBody } from './body'
import { readRtfDocument } from './read'

/** The body of an RTF file; fails with a `notDocument` record when the bytes are no RTF. */
export function readRtf(bytes: Uint8Array): ReaderResult {
  const text = latin1(bytes)
  if (!text.startsWith('{\\rtf')) throw { kind: 'notDocument', message: 'It is not an RTF file.' }
  const read = readRtfDocument(text)
  const body = rtfBody(read, document.implementation.createHTMLDocument(''))
  return { body, lost: read.lost, images: read.images.entries() }
}
