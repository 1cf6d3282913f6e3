/**
 * The named document colours: a `color` setting may name one of these instead of giving a
 * "#rrggbb" value. Each has a tone for the light and the dark theme, a highlight tone for each
 * and, where the highlight needs one, the text colour drawn on it.
 */
export interface DocumentColor {
  light: string
  dark: string
  highlightLight: string
  highlightDark: string
  highlightText?: { light: string; dark: string }
}

/** The palette in the order the interface offers it. */
export const documentColors: Readonly<Record<string, DocumentColor>> = {
  primary: { light: '#1d1d1f', dark: '#f5f5f7', highlightLight: '#1d1d1f', highlightDark: '#f5f5f7', highlightText: { light: '#ffffff', dark: '#1d1d1f' } },
  secondary: { light: '#86868b', dark: '#98989d', highlightLight: '#e1e1e2', highlightDark: '#434345' },
  blue: { light: '#0040dd', dark: '#409cff', highlightLight: '#2f7bff', highlightDark: '#2f7bff', highlightText: { light: '#ffffff', dark: '#ffffff' } },
  purple: { light: '#8944ab', dark: '#da8fff', highlightLight: '#a550e8', highlightDark: '#a550e8', highlightText: { light: '#ffffff', dark: '#ffffff' } },
  pink: { light: '#d30f45', dark: '#ff6482', highlightLight: '#ff2d55', highlightDark: '#ff2d55', highlightText: { light: '#ffffff', dark: '#ffffff' } },
  red: { light: '#d70015', dark: '#ff6961', highlightLight: '#ff3b30', highlightDark: '#ff3b30', highlightText: { light: '#ffffff', dark: '#ffffff' } },
  orange: { light: '#c93400', dark: '#ffb340', highlightLight: '#ff9f0a', highlightDark: '#ff9f0a', highlightText: { light: '#1d1d1f', dark: '#1d1d1f' } },
  yellow: { light: '#b25000', dark: '#ffd426', highlightLight: '#ffd60a', highlightDark: '#ffd60a', highlightText: { light: '#1d1d1f', dark: '#1d1d1f' } },
  green: { light: '#248a3d', dark: '#30db5b', highlightLight: '#28a745', highlightDark: '#28a745', highlightText: { light: '#ffffff', dark: '#ffffff' } },
  grey: { light: '#6c6c70', dark: '#aeaeb2', highlightLight: '#8e8e93', highlightDark: '#8e8e93', highlightText: { light: '#ffffff', dark: '#ffffff' } },
}

/** The colour names, in palette order. */
export const colorNames: readonly string[] = Object.keys(documentColors)
