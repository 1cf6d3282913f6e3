/**
 * The light-theme highlight colours of the named document colours, as the blocks model needs
 * them for span backgrounds. The document colour table proper belongs to the style
 * configuration; this copy holds only the two columns read here and goes once that table
 * exports `highlightTextColour` and `paleHighlight`.
 */

const highlights: Record<string, { highlight: string; text: string | null }> = {
  primary: { highlight: '#1d1d1f', text: '#ffffff' },
  secondary: { highlight: '#e1e1e2', text: null },
  blue: { highlight: '#2f7bff', text: '#ffffff' },
  purple: { highlight: '#a550e8', text: '#ffffff' },
  pink: { highlight: '#ff2d55', text: '#ffffff' },
  red: { highlight: '#ff3b30', text: '#ffffff' },
  orange: { highlight: '#ff9f0a', text: '#1d1d1f' },
  yellow: { highlight: '#ffd60a', text: '#1d1d1f' },
  green: { highlight: '#28a745', text: '#ffffff' },
  grey: { highlight: '#8e8e93', text: '#ffffff' },
}

const hexPattern = /^#[0-9a-f]{6}$/i

/** The text colour drawn on the highlight of a named colour, or null (hex colours have none). */
export function highlightTextColour(colour: string): string | null {
  return Object.prototype.hasOwnProperty.call(highlights, colour) ? highlights[colour].text : null
}

/** A highlight mixed with white at 35 %, for highlights drawn transparent; other values unchanged. */
export function paleHighlight(colour: string): string {
  const base = Object.prototype.hasOwnProperty.call(highlights, colour) ? highlights[colour].highlight : colour
  if (!hexPattern.test(base)) return colour
  const channels = [1, 3, 5].map((at) => parseInt(base.slice(at, at + 2), 16))
  return `#${channels.map((c) => Math.round(255 - (255 - c) * 0.35).toString(16).padStart(2, '0')).join('')}`
}
