/**
 * The document fonts of this page, on the page's host, and the family stacks. The font table
 * reader (`./tables`) is loaded on demand.
 */
import { host, isApp, isMac } from '@/host'
import { createDocumentFonts } from './document-fonts'
import { setInterfaceFamily } from './stacks'

export * from './stacks'
export { builtInFontNames, bundledFontUrl, systemFaceAliases, type FontFiles } from './document-fonts'

const fonts = createDocumentFonts({ host, isApp, isMac })

export const { builtInFontBytes, fontWeightsOf, fontFilesFor, loadDocumentFont, loadSystemFaceAlias } = fonts

/**
 * Registers the key-cap faces, and asks the host once for the desktop's interface family,
 * which the stacks name from then on.
 */
export function loadKeyboardFont(): Promise<void> {
  void host.systemFontName().then(setInterfaceFamily, () => setInterfaceFamily(null))
  return fonts.loadKeyboardFont()
}
