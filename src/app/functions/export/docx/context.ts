/**
 * The state of one DOCX being written: the document's setup, links and pictures numbered in
 * order of first use, the drawing counter, and the relationships each part uses.
 */
import type { Picture } from '@/app/functions/pictures'
import { Numbered, type WriterSetup } from '../paged'

/** A picture in the package: its number and what is written for it. */
export interface MediaEntry {
  number: number
  picture: Picture
  /** The blip Word shows: the PNG copy of an SVG, else the picture itself. */
  shown: { extension: string; bytes: Uint8Array }
}

/** The relationships one part (the body, a header or footer) refers to. */
export class PartRelations {
  readonly links = new Set<number>()
  readonly images = new Set<number>()
}

/** Everything the parts of one package share while they are written. */
export class DocxContext {
  readonly links = new Numbered<string>()
  readonly media = new Map<string, MediaEntry>()
  private drawings = 0

  constructor(readonly setup: WriterSetup) {}

  /** The next drawing id, from 1. */
  nextDrawing(): number {
    return ++this.drawings
  }

  /** The relationship id of a link target, noted as used by the part. */
  linkId(part: PartRelations, url: string): string {
    const number = this.links.of(url)
    part.links.add(number)
    return `rIdLink${number}`
  }

  /** The picture of a path, numbered on first use, or null when it is missing. */
  picture(path: string): MediaEntry | null {
    const found = this.media.get(path)
    if (found) return found
    const picture = this.setup.pictures.get(path)
    if (!picture || picture.kind === 'stand-in' || !(picture.width > 0) || !(picture.height > 0)) return null
    if (picture.kind === 'svg' && !picture.png) return null
    const shown = picture.kind === 'svg' && picture.png ? { extension: 'png', bytes: picture.png.bytes } : { extension: picture.extension, bytes: picture.bytes }
    const entry = { number: this.media.size + 1, picture, shown }
    this.media.set(path, entry)
    return entry
  }

  /** Notes that the part uses the picture. */
  useImage(part: PartRelations, entry: MediaEntry): void {
    part.images.add(entry.number)
  }
}
