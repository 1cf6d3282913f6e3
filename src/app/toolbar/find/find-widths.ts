/**
 * The find bar's field widths: both fields shrink together towards their least width when the
 * row is too narrow, and the row's content starts where it will also fit once the replace row
 * opens, so the bar does not jump.
 */

/** What the bar measures, in pixels. */
export interface FindMeasures {
  row: number
  rem: number
  /** The replace label beside the check box while replace mode is off. */
  label: number
  /** The query part outside its field (options, count, arrows). */
  queryOuter: number
  /** The replace part outside its field (its buttons). */
  replaceOuter: number
  /** Everything else: the gaps, the check box and "Done". */
  rest: number
}

/** The find field's and replace field's widths, and the right margin of "Done". */
export interface FindWidths {
  find: number
  replace: number
  doneMargin: number
}

const findRem = 18
const replaceRem = 16
const leastRem = 3

export function findWidths(m: FindMeasures, isReplace: boolean): FindWidths {
  const F = findRem * m.rem
  const R = replaceRem * m.rem
  const M = leastRem * m.rem
  const overflow = Math.max(0, F + R + m.queryOuter + m.replaceOuter + m.rest - m.row)
  const share = Math.min(1, overflow / (F + R - 2 * M))
  const openFind = F - share * (F - M)
  const openReplace = R - share * (R - M)
  const closedFind = Math.min(F, Math.max(M, m.row - m.label - m.queryOuter - m.rest))
  const roomClosed = m.row - (closedFind + m.queryOuter + m.label + m.rest)
  const roomOpen = m.row - (openFind + openReplace + m.queryOuter + m.replaceOuter + m.rest)
  const start = Math.max(0, Math.min(roomClosed / 2, roomOpen))
  const inUse = isReplace ? openFind + openReplace + m.queryOuter + m.replaceOuter + m.rest : closedFind + m.queryOuter + m.label + m.rest
  return {
    find: isReplace ? openFind : closedFind,
    replace: openReplace,
    // May be negative: centring then still puts the content at `start`.
    doneMargin: m.row - inUse - 2 * start,
  }
}
