/**
 * The state of one ODT being written: automatic styles made on demand and shared between equal
 * uses, the own font faces, the pictures in order of first use and the frame counter.
 */
import type { Picture } from '@/app/functions/pictures'
import { Numbered, type WriterSetup } from '../paged'
import { escapeXml } from '../docx/xml'

/** A picture in the package. */
export interface OdtPicture {
  number: number
  picture: Picture
  entry: string
}

/** A family of automatic styles, named by a prefix and a number, one per distinct content. */
export class AutoStyles {
  private readonly byKey = new Map<string, string>()
  private readonly xml: string[] = []

  constructor(
    private readonly prefix: string,
    private readonly family: string,
  ) {}

  /** The name of the style with this parent and content, made on first use. */
  name(parent: string | null, content: string, fixedName?: string): string {
    const key = `${parent ?? ''}\u0000${content}\u0000${fixedName ?? ''}`
    const found = this.byKey.get(key)
    if (found) return found
    const name = fixedName ?? `${this.prefix}${this.xml.length + 1}`
    const parentAttribute = parent ? ` style:parent-style-name="${escapeXml(parent)}"` : ''
    this.xml.push(`<style:style style:name="${escapeXml(name)}" style:family="${this.family}"${parentAttribute}>${content}</style:style>`)
    this.byKey.set(key, name)
    return name
  }

  /** Every style made so far. */
  toXml(): string {
    return this.xml.join('')
  }
}

/** Everything the parts of one package share while they are written. */
export class OdtState {
  readonly text = new AutoStyles('T', 'text')
  readonly paragraphs = new AutoStyles('P', 'paragraph')
  readonly graphics = new AutoStyles('Float', 'graphic')
  /** List styles, tables, columns and cells: whole elements, in order. */
  readonly others: string[] = []
  /** Styles the running rows use, which live in the styles part. */
  readonly runningStyles: string[] = []
  readonly ownFaces = new Numbered<string>()
  readonly ownFaceNames = new Map<string, { name: string; isCode: boolean }>()
  readonly pictures = new Map<string, OdtPicture>()
  lists = 0
  tables = 0
  marks = 0
  private frames = 0

  constructor(readonly setup: WriterSetup) {}

  /** The next frame number, from 1. */
  nextFrame(): number {
    return ++this.frames
  }

  /** The face name of an own font, declared on first use. */
  ownFace(key: string, name: string, isCode: boolean): string {
    const number = this.ownFaces.of(key)
    this.ownFaceNames.set(key, { name, isCode })
    return `Own_${number}`
  }

  /** The picture of a path, numbered on first use, or null when it is missing. */
  picture(path: string): OdtPicture | null {
    const found = this.pictures.get(path)
    if (found) return found
    const picture = this.setup.pictures.get(path)
    if (!picture || picture.kind === 'stand-in' || !(picture.width > 0) || !(picture.height > 0)) return null
    const number = this.pictures.size + 1
    const entry = { number, picture, entry: `Pictures/image${number}.${picture.extension}` }
    this.pictures.set(path, entry)
    return entry
  }
}
