/** The built-in families from the interface's own font files. */
import { builtInFontBytes } from '@/app/functions/fonts'
import type { BuiltInFontName } from '@/app/functions/fonts/document-fonts'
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

/** The four faces of a built-in family; fails with the words of the first file that could not be loaded. */
export async function loadBuiltInFamily(family: BuiltInFamily): Promise<BuiltInFiles> {
  const [normal, bold, italics, bolditalics] = await Promise.all(files[family].map((name) => builtInFontBytes(name)))
  return { files: { normal, bold, italics, bolditalics }, has: coverageOf(normal) }
}
