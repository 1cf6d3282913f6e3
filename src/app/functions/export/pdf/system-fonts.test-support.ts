/**
 * Built-in families for tests, from Debian's font packages (fonts-inter-variable,
 * fonts-dejavu-core, fonts-noto-cjk) read from disk.
 */
import { readFileSync } from 'node:fs'
import { coverageOf } from '@/app/functions/fonts/tables'
import type { BuiltInFontLoader } from './fonts'

const read = (path: string) => new Uint8Array(readFileSync(path))

const cjkFaces: Record<string, string> = { JP: 'jp', SC: 'sc', TC: 'tc', KR: 'kr' }

/** Loads the built-in families from the installed font files; counts the loads. */
export function systemFonts(): BuiltInFontLoader & { loads: string[] } {
  const loads: string[] = []
  const cache = new Map<string, Uint8Array>()
  const file = (path: string) => {
    let bytes = cache.get(path)
    if (!bytes) cache.set(path, (bytes = read(path)))
    return bytes
  }
  const loader = (async (family) => {
    loads.push(family)
    if (family === 'Inter') {
      const bytes = file('/usr/share/fonts/truetype/inter-vf/Inter.var.ttf')
      return { files: { normal: bytes, bold: bytes, italics: bytes, bolditalics: bytes }, has: coverageOf(bytes) }
    }
    if (family === 'Mono') {
      const regular = file('/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf')
      const bold = file('/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf')
      return { files: { normal: regular, bold, italics: regular, bolditalics: bold }, has: coverageOf(regular) }
    }
    const region = cjkFaces[family.slice(4)]
    const regular = { bytes: file('/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc'), face: `NotoSansCJK${region}-Regular` }
    const bold = { bytes: file('/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc'), face: `NotoSansCJK${region}-Bold` }
    return { files: { normal: regular, bold, italics: regular, bolditalics: bold }, has: () => true }
  }) as BuiltInFontLoader & { loads: string[] }
  loader.loads = loads
  return loader
}
