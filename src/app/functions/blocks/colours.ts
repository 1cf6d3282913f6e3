/**
 * Span highlight colours as the blocks model draws them. `highlightTextColour` and
 * `paleHighlight` belong to the window appearance; until it exports them, they are read here
 * from the document colour table in the same way.
 */
import { documentColors } from '../../../config/document/colors'

const hexPattern = /^#[0-9a-f]{6}$/i

function named(colour: string) {
  return Object.prototype.hasOwnProperty.call(documentColors, colour) ? documentColors[colour] : null
}

/** The text colour drawn on the highlight of a named colour, or null (hex colours have none). */
export function highlightTextColour(colour: string): string | null {
  return named(colour)?.highlightText?.light ?? null
}

/** A highlight mixed with white at 35 %, for highlights drawn transparent; other values unchanged. */
export function paleHighlight(colour: string): string {
  const base = named(colour)?.highlightLight ?? colour
  if (!hexPattern.test(base)) return colour
  const channels = [1, 3, 5].map((at) => parseInt(base.slice(at, at + 2), 16))
  return `#${channels.map((c) => Math.round(255 - (255 - c) * 0.35).toString(16).padStart(2, '0')).join('')}`
}
