/** The measures of the OpenDocument writer. */

const round2 = (value: number) => Math.round(value * 100) / 100

/** A length in points with up to two decimals. */
export const pt = (value: number): string => `${round2(value)}pt`

/** A line height as a multiple (1.2 is single spacing) as a percentage. */
export const linePercent = (height: number): string => `${Math.round((height / 1.2) * 100)}%`

/** One quote level, in points. */
export const quoteStep = 28.8

const alignments: Record<string, string> = { left: 'start', center: 'center', right: 'end', justify: 'justify' }

/** An alignment as `fo:text-align` writes it, or null. */
export function textAlign(align: unknown): string | null {
  return typeof align === 'string' && Object.hasOwn(alignments, align) ? alignments[align] : null
}
