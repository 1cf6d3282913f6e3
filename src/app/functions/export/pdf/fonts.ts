/**
 * The writer's fonts: the built-in families (Inter, Mono and the four Noto regions), the
 * document's own fonts, and their registration with the library.
 */
import type { FontFiles } from '@/app/functions/fonts/document-fonts'
import type { CjkRegion } from './cjk'
import { covers as cjkCovers } from './cjk'
import { storedFile, type FontDescriptor, type PdfLibrary } from './library'
import type { RoleFonts } from './roles'

export type BuiltInFamily = 'Inter' | 'Mono' | `Noto${CjkRegion}`

/** A face as bytes, or a face of a font collection by its PostScript name. */
export type FaceSource = Uint8Array | { bytes: Uint8Array; face: string }

/** The four faces of a built-in family and what its regular face covers. */
export interface BuiltInFiles {
  files: Record<'normal' | 'bold' | 'italics' | 'bolditalics', FaceSource>
  has: (codePoint: number) => boolean
}

/** Loads a built-in family; fails with the words of the font that could not be loaded. */
export type BuiltInFontLoader = (family: BuiltInFamily) => Promise<BuiltInFiles>

const faceNames = ['normal', 'bold', 'italics', 'bolditalics'] as const

function describe(library: PdfLibrary, key: string, files: Record<(typeof faceNames)[number], FaceSource>): FontDescriptor {
  const descriptor = {} as FontDescriptor
  for (const face of faceNames) {
    const source = files[face]
    descriptor[face] = source instanceof Uint8Array ? storedFile(library, source, `${key}-${face}`) : [storedFile(library, source.bytes, `${key}-${face}`), source.face]
  }
  return descriptor
}

/** The built-in families a set of used families needs. */
export function builtInsOf(used: Iterable<string>): BuiltInFamily[] {
  const families: BuiltInFamily[] = []
  for (const family of used) if (family === 'Inter' || family === 'Mono' || /^Noto(JP|SC|TC|KR)$/.test(family)) families.push(family as BuiltInFamily)
  return families
}

/** Whether a family's files cover a code point: the role fonts' test, the built-ins' own, the Noto bitmaps. */
export function coverage(fonts: RoleFonts, builtIns: Partial<Record<BuiltInFamily, BuiltInFiles>>): (family: string, codePoint: number) => boolean {
  return (family, codePoint) => {
    if (family.startsWith('Font-')) return fonts[family.slice(5)]?.has(codePoint) ?? false
    if (family.startsWith('Noto')) return cjkCovers(family.slice(4) as CjkRegion, codePoint)
    return builtIns[family as BuiltInFamily]?.has(codePoint) ?? false
  }
}

/** The library's font table for the used families: the document's fonts under "Font-" and their key, the built-ins by name. */
export function fontTable(library: PdfLibrary, used: Iterable<string>, fonts: RoleFonts, builtIns: Partial<Record<BuiltInFamily, BuiltInFiles>>): Record<string, FontDescriptor> {
  const table: Record<string, FontDescriptor> = {}
  for (const family of used) {
    if (family.startsWith('Font-')) {
      const files: FontFiles | undefined = fonts[family.slice(5)]
      if (files) table[family] = describe(library, family, files.files)
    } else {
      const files = builtIns[family as BuiltInFamily]
      if (files) table[family] = describe(library, family, files.files)
    }
  }
  return table
}
