/**
 * Searches in sorted lists: the first index of a list whose items run from those that come
 * before a place to those that do not, in about log₂(length) steps.
 */

/** The first index in `0 … length` at which `before(index)` is false (`length` when it never is). */
export function firstIndexNotBefore(length: number, before: (index: number) => boolean): number {
  let low = 0
  let high = length
  while (low < high) {
    const middle = (low + high) >> 1
    if (before(middle)) low = middle + 1
    else high = middle
  }
  return low
}
