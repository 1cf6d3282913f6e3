/**
 * Family keys and CSS font stacks. Besides real family names a style setting may hold the
 * empty name (the system's interface font), the serif key (the system's serif font) or the
 * monospace key (the system's monospace font). On Linux the desktop's interface family stands
 * where the stacks name the Windows one, so the text on screen is set in the font the host
 * embeds in a PDF for the empty family.
 */
import { systemMonospaceFamily } from '../../../config/document/schema/looks'

export { systemMonospaceFamily }

/** The family key of the system's serif font. */
export const serifFamilyKey = '\0serif'

/** The built-in text and code families. */
export const textFamily = 'Inter'
export const codeFamily = 'Source Code Pro'

/** The key-cap family that shortcut symbols take. */
export const keysFamily = 'Keys'

let interfaceFamily: string | null = null

/** Tells the stacks the desktop's interface family, as the host names it; null when unknown. */
export function setInterfaceFamily(family: string | null): void {
  interfaceFamily = family === '' ? null : family
}

/** A family name as a CSS string: single quotes, backslashes doubled, single quotes escaped. */
export function quotedFamily(family: string): string {
  return `'${family.replace(/\\/g, '\\\\').replace(/'/g, "\\'")}'`
}

/** The family named where the Windows interface family stands: the desktop's once known. */
const interfaceName = (): string => (interfaceFamily === null ? "'Segoe UI'" : quotedFamily(interfaceFamily))

/** The interface stack, with the key-cap faces before the system's. */
export function interfaceStack(): string {
  return `-apple-system, BlinkMacSystemFont, ${quotedFamily(keysFamily)}, ${interfaceName()}, system-ui, sans-serif`
}

export const serifStack = "ui-serif, 'New York', Georgia, serif"
export const monospaceStack = "ui-monospace, 'SF Mono', Menlo, Consolas, monospace"

/**
 * The CSS font stack of a document family in the editor: the monospace key gives the monospace
 * stack, the empty name the system face (the page view's alias first), the serif key the serif
 * face, any other family itself quoted before the stack (the monospace stack for code).
 */
export function editorFamilyStack(family: string, isCode = false): string {
  if (family === systemMonospaceFamily) return monospaceStack
  if (isCode) return `${quotedFamily(family)}, ${monospaceStack}`
  if (family === '') return `var(--page-system-face, ) ${interfaceStack()}`
  if (family === serifFamilyKey) return `var(--page-serif-face, ) ${serifStack}`
  return `${quotedFamily(family)}, ${interfaceStack()}`
}

/** The CSS font stack of a document family when printing. */
export function cssFamilyStack(family: string): string {
  if (family === '') return `-apple-system, BlinkMacSystemFont, ${interfaceName()}, system-ui`
  if (family === serifFamilyKey) return "ui-serif, 'New York', Georgia"
  return quotedFamily(family)
}

/** The family name the writers put into DOCX, ODT, RTF and HTML files; null for none. */
export function exportFamilyName(family: string): string | null {
  if (family === '') return null
  if (family === serifFamilyKey) return 'Georgia'
  return family
}

/**
 * The families of a font menu: the given ones and the built-in family of the list (the code
 * family for code lists), each once, sorted by their lower-case forms in the locale's order.
 */
export function familyChoices(families: readonly string[], isCode = false): string[] {
  const all = [...new Set([...families, isCode ? codeFamily : textFamily])]
  const collator = new Intl.Collator()
  return all.sort((a, b) => collator.compare(a.toLowerCase(), b.toLowerCase()))
}
