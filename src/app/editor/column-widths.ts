/**
 * Column widths in dashes while a table's column border is dragged: the widths read from the
 * drawn columns, an inner border shared between its two columns, an outer border over all
 * columns, and the share-out of a number of dashes in proportion. Sixty dashes fill the text
 * width; no column gets fewer than four, which wins over the sixty when there are many columns.
 */

/** The narrowest column, in dashes. */
export const minimumDashes = 4
/** The dashes that fill the text width. */
export const fullDashes = 60

/**
 * Shares `n` dashes in proportion to `weights`: each share rounded down but at least the
 * minimum, then one more dash at a time to the largest remainders, in turn, until `n` is reached.
 */
export function shareDashes(n: number, weights: readonly number[], minimum = minimumDashes): number[] {
  const total = weights.reduce((sum, weight) => sum + Math.max(0, weight), 0)
  const exact = weights.map((weight) => (total > 0 ? (n * Math.max(0, weight)) / total : n / Math.max(1, weights.length)))
  const shares = exact.map((share) => Math.max(minimum, Math.floor(share)))
  const order = exact.map((share, index) => ({ index, rest: share - Math.floor(share) })).sort((a, b) => b.rest - a.rest || a.index - b.index)
  let sum = shares.reduce((a, b) => a + b, 0)
  for (let i = 0; sum < n && order.length > 0; i = (i + 1) % order.length) {
    shares[order[i].index]++
    sum++
  }
  return shares
}

/**
 * The widths in dashes at the start of a resize, from the drawn widths in pixels. An untouched
 * fit column (one dash) stays one; any other keeps its dashes while its drawn width matches them
 * within half a pixel, else gets its drawn width in dashes. When those need more than the room
 * left beside the untouched fit columns, they are shared out anew in proportion to their widths.
 */
export function startingDashes(drawn: readonly number[], dashes: readonly number[], dash: number, touched: ReadonlySet<number>): number[] {
  const isFit = (index: number) => dashes[index] === 1 && !touched.has(index)
  const widths = drawn.map((width, index) => {
    if (isFit(index)) return 1
    const given = dashes[index] ?? 0
    if (given > 1 && Math.abs(given * dash - width) <= 0.5) return given
    return Math.max(minimumDashes, Math.round(width / dash))
  })
  const fitRoom = drawn.reduce((sum, width, index) => (isFit(index) ? sum + width / dash : sum), 0)
  const others = widths.map((_, index) => index).filter((index) => !isFit(index))
  const room = Math.floor(fullDashes - fitRoom)
  if (others.reduce((sum, index) => sum + widths[index], 0) > room) {
    const shared = shareDashes(room, others.map((index) => drawn[index]))
    others.forEach((index, i) => (widths[index] = shared[i]))
  }
  return widths
}

/** An inner border moved: the left column gets the pointer's distance from its left edge, the right one the rest. */
export function innerBorderDashes(widths: readonly number[], left: number, distance: number, dash: number): number[] {
  const next = [...widths]
  const sum = widths[left] + widths[left + 1]
  const first = Math.min(sum - minimumDashes, Math.max(minimumDashes, Math.round(distance / dash)))
  next[left] = first
  next[left + 1] = sum - first
  return next
}

/**
 * An outer border moved: the touched columns share the table's new width (in dashes) less what
 * the untouched ones take, kept between four per touched column and what sixty dashes leave;
 * a total near it that keeps their proportions in whole dashes is preferred.
 */
export function outerBorderDashes(widths: readonly number[], touched: readonly number[], tableDashes: number): number[] {
  const untouched = widths.reduce((sum, width, index) => (touched.includes(index) ? sum : sum + width), 0)
  const lowest = minimumDashes * touched.length
  const total = Math.max(lowest, Math.min(fullDashes - untouched, Math.round(tableDashes) - untouched))
  const present = touched.map((index) => widths[index])
  const presentSum = present.reduce((a, b) => a + b, 0)
  const isWhole = (n: number) => present.every((width) => Math.abs((n * width) / presentSum - Math.round((n * width) / presentSum)) <= 0.02)
  const chosen = [total, total - 1, total + 1, total - 2, total + 2].find((n) => n >= lowest && isWhole(n)) ?? total
  const shared = shareDashes(chosen, present)
  const next = [...widths]
  touched.forEach((index, i) => (next[index] = shared[i]))
  return next
}
