import { describe, expect, it } from 'vitest'
import { findWidths } from './find-widths'

const measures = { rem: 10, label: 60, queryOuter: 100, replaceOuter: 150, rest: 120 }

describe('the find bar widths', () => {
  it('gives both fields their full widths in a wide row and keeps the start when replace opens', () => {
    const closed = findWidths({ ...measures, row: 1200 }, false)
    const open = findWidths({ ...measures, row: 1200 }, true)
    expect([open.find, open.replace, closed.find]).toEqual([180, 160, 180])
    // The content starts at the same place open or closed: the row is centred.
    const startOf = (w: typeof open, inUse: number) => (1200 - inUse - w.doneMargin) / 2
    expect(startOf(closed, 180 + 100 + 60 + 120)).toBeCloseTo(startOf(open, 180 + 160 + 100 + 150 + 120))
  })

  it('shrinks both fields towards their least width, never below it', () => {
    const narrow = findWidths({ ...measures, row: 600 }, true)
    expect(narrow.find).toBeLessThan(180)
    expect(narrow.replace).toBeLessThan(160)
    expect(narrow.find - 30).toBeCloseTo(((narrow.replace - 30) * 150) / 130)
    expect(findWidths({ ...measures, row: 100 }, true)).toMatchObject({ find: 30, replace: 30 })
    expect(findWidths({ ...measures, row: 100 }, false).find).toBe(30)
  })
})
