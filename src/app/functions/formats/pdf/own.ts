/**
 * The program's own PDFs: their Markdown text and pictures come back from the attachments the
 * writer put in them.
 */
import { isAssetPath } from '@/app/functions/bundles'
import type { PdfDocument } from './library'

/** Creators whose PDFs carry their document as attachments: this product and its older name. */
const ownCreators = new Set(['Scrivelle', 'Quillora', 'quillora'])

interface Attachment {
  filename?: string
  rawFilename?: string
  content?: Uint8Array
}

/** Whether the document information names the program as the creator. */
export async function isOwnPdf(doc: PdfDocument): Promise<boolean> {
  try {
    const { info } = await doc.getMetadata()
    const creator = (info as { Creator?: unknown } | null)?.Creator
    return typeof creator === 'string' && ownCreators.has(creator)
  } catch {
    return false
  }
}

/**
 * The Markdown and pictures of the program's own PDF, or null without a Markdown attachment.
 * A picture's name comes from the file and is outside input: only names inside the assets
 * folder are kept, so that no later save writes a picture outside the document's folder.
 */
export async function ownDocument(doc: PdfDocument): Promise<{ markdown: string; images: [string, Uint8Array][] } | null> {
  let attachments: Record<string, Attachment> | null
  try {
    attachments = (await doc.getAttachments()) as Record<string, Attachment> | null
  } catch {
    return null
  }
  const entries = Object.values(attachments ?? {})
  const text = entries.find((entry) => (entry.filename ?? '').toLowerCase().endsWith('.md') && entry.content)
  if (!text?.content) return null
  const markdown = new TextDecoder('utf-8').decode(text.content)
  const images: [string, Uint8Array][] = []
  for (const entry of entries) {
    if (entry === text || !entry.content) continue
    const name = entry.rawFilename || entry.filename || ''
    if (name === '' || !markdown.includes(name) || !isAssetPath(name)) continue
    images.push([name, entry.content])
  }
  return { markdown, images }
}
