import { describe, expect, it } from 'vitest'
import { nameForType, shrinkChoice, shrinkOptions, shrinkSteps, shrinkThreshold, shrinkType } from './shrink'

describe('the shrink offer', () => {
  it.each([
    [undefined, 1],
    ['2', 2],
    [2.6, 3],
    [-4, 0],
    [9, 3],
    ['many', 1],
  ])('stored %s is choice %i', (stored, choice) => {
    expect(shrinkChoice(stored)).toBe(choice)
  })

  it.each([
    // column, choice, asked, threshold
    [600, 1, false, 1200],
    [600, 0, false, 600],
    [600, 2, false, 1800],
    // "Original size" still offers beyond three columns.
    [600, 3, false, 1800],
    [600, 1, true, 600],
  ])('column %i, choice %i, asked %s: wider than %i', (column, choice, isAsked, threshold) => {
    expect(shrinkThreshold(column, choice, isAsked)).toBe(threshold)
  })

  it('offers one, two and three columns wide', () => {
    expect(shrinkOptions(640)).toEqual([{ scale: 1, width: 640 }, { scale: 2, width: 1280 }, { scale: 3, width: 1920 }])
  })
})

describe('shrinking', () => {
  it('halves a 4,000-pixel picture to 2,000 and 1,000 before drawing it at 500', () => {
    expect(shrinkSteps({ width: 4000, height: 3000 }, 500)).toEqual([
      { width: 2000, height: 1500 },
      { width: 1000, height: 750 },
      { width: 500, height: 375 },
    ])
  })

  it('draws a picture less than four times the target at once, never below one pixel high', () => {
    expect(shrinkSteps({ width: 1999, height: 2 }, 500)).toEqual([{ width: 500, height: 1 }])
  })

  it.each([
    ['image/png', 'image/png'],
    ['image/webp', 'image/webp'],
    ['image/bmp', 'image/jpeg'],
    ['image/tiff', 'image/jpeg'],
  ])('%s is written as %s', (type, written) => {
    expect(shrinkType(type)).toBe(written)
  })

  it.each([
    ['photo.bmp', 'image/jpeg', 'photo.jpg'],
    ['assets/photo.PNG', 'image/png', 'assets/photo.png'],
    ['photo', 'image/webp', 'photo.webp'],
    ['.profile', 'image/jpeg', '.profile.jpg'],
  ])('%s as %s is named %s', (name, type, named) => {
    expect(nameForType(name, type)).toBe(named)
  })
})
