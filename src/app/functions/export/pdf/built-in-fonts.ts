/**
 * The built-in families from the interface's own font files, with the installed fonts
 * standing in while the interface does not ship those files.
 */
import { builtInFontBytes } from '@/app/functions/fonts'
import type { BuiltInFontName } from '@/app/functions/fonts/document-fonts'
import { host } from '@/host'
import { coverageOf } from '@/app/functions/fonts/tables'
import type { BuiltInFamily, BuiltInFiles } from './fonts'

const files: Record<BuiltInFamily, [BuiltInFontName, BuiltInFontName, BuiltInFontName, BuiltInFontName]> = {
  Inter: ['Inter-Regular', 'Inter-Bold', 'Inter-Italic', 'Inter-BoldItalic'],
  Mono: ['SourceCodePro-Regular', 'SourceCodePro-Bold', 'SourceCodePro-Italic', 'SourceCodePro-BoldItalic'],
  NotoJP: ['NotoSansJP-Regular', 'NotoSansJP-Bold', 'NotoSansJP-Regular', 'NotoSansJP-Bold'],
  NotoSC: ['NotoSansSC-Regular', 'NotoSansSC-Bold', 'NotoSansSC-Regular', 'NotoSansSC-Bold'],
  NotoTC: ['NotoSansTC-Regular', 'NotoSansTC-Bold', 'NotoSansTC-Regular', 'NotoSansTC-Bold'],
  NotoKR: ['NotoSansKR-Regular', 'NotoSansKR-Bold', 'NotoSansKR-Regular', 'NotoSansKR-Bold'],
}

/** The installed families that stand in for the built-in ones. */
const installed: Record<BuiltInFamily, string[]> = {
  Inter: ['Inter'],
  Mono: ['Source Code Pro', 'DejaVu Sans Mono'],
  NotoJP: ['Noto Sans CJK JP', 'Noto Sans JP'],
  NotoSC: ['Noto Sans CJK SC', 'Noto Sans SC'],
  NotoTC: ['Noto Sans CJK TC', 'Noto Sans TC'],
  NotoKR: ['Noto Sans CJK KR', 'Noto Sans KR'],
}

/**
 * The family from the installed fonts, through the host's font commands. A stand-in while the
 * interface ships no font files of its own; remove it once `builtInFontBytes` finds them.
 */
async function installedStandIn(family: BuiltInFamily, failure: unknown): Promise<BuiltInFiles> {
  for (const name of installed[family]) {
    try {
      const [normal, bold, italics, bolditalics] = await Promise.all([
        host.fontFile(name, 400, false),
        host.fontFile(name, 700, false),
        host.fontFile(name, 400, true),
        host.fontFile(name, 700, true),
      ])
      return { files: { normal, bold, italics, bolditalics }, has: coverageOf(normal) }
    } catch {
      // The next installed family may stand in.
    }
  }
  throw failure
}

/** The four faces of a built-in family. */
export async function loadBuiltInFamily(family: BuiltInFamily): Promise<BuiltInFiles> {
  const names = files[family]
  try {
    const [normal, bold, italics, bolditalics] = await Promise.all(names.map((name) => builtInFontBytes(name)))
    return { files: { normal, bold, italics, bolditalics }, has: coverageOf(normal) }
  } catch (failure) {
    return installedStandIn(family, failure)
  }
}
