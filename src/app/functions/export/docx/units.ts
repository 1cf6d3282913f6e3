/** The measures of WordprocessingML, from points. */

/** Twentieths of a point: spacing, indents, page size and margins, table widths. */
export const twips = (pt: number): number => Math.round(pt * 20)

/** Half-points: font sizes. */
export const halfPoints = (pt: number): number => Math.round(pt * 2)

/** English metric units: drawings. */
export const emu = (pt: number): number => Math.round(pt * 12700)

/** A line height as a multiple (1.2 is single spacing) in 240ths of a line. */
export const lineAuto = (height: number): number => Math.round((height / 1.2) * 240)

/** One list or quote level. */
export const levelTwips = 720
