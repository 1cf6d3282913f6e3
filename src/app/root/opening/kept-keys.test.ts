// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest'
import { hasKeptKeys, keepKeys, keptKeyOf, takeKeptKeys } from './kept-keys'

const event = (key: string, extra: Partial<KeyboardEvent> = {}) =>
  ({ key, ctrlKey: false, metaKey: false, altKey: false, shiftKey: false, isComposing: false, defaultPrevented: false, ...extra }) as KeyboardEvent

describe('keptKeyOf', () => {
  it.each([
    ['a', { text: 'a' }],
    ['ä', { text: 'ä' }],
    ['😀', { text: '😀' }],
    ['Enter', { key: 'Enter', shiftKey: false }],
    ['Backspace', { key: 'Backspace', shiftKey: false }],
    ['Tab', { key: 'Tab', shiftKey: false }],
    ['ArrowLeft', null],
    ['Escape', null],
    ['Shift', null],
  ])('%s gives %j', (key, kept) => {
    expect(keptKeyOf(event(key))).toEqual(kept)
  })

  it('leaves combinations, compositions and handled keys to their handlers', () => {
    expect(keptKeyOf(event('s', { ctrlKey: true }))).toBeNull()
    expect(keptKeyOf(event('s', { metaKey: true }))).toBeNull()
    expect(keptKeyOf(event('a', { isComposing: true }))).toBeNull()
    expect(keptKeyOf(event('a', { defaultPrevented: true }))).toBeNull()
    expect(keptKeyOf(event('Tab', { shiftKey: true }))).toEqual({ key: 'Tab', shiftKey: true })
  })
})

describe('keepKeys', () => {
  afterEach(() => void takeKeptKeys())

  it('keeps the keys in order, typed text in one piece, until they are taken', () => {
    const target = new EventTarget()
    keepKeys(target as unknown as Window)
    const send = (key: string) => {
      const keydown = new KeyboardEvent('keydown', { key, cancelable: true })
      target.dispatchEvent(keydown)
      return keydown.defaultPrevented
    }
    expect(send('H')).toBe(true)
    send('i')
    expect(send('ArrowDown')).toBe(false)
    send('Enter')
    send('!')
    expect(hasKeptKeys()).toBe(true)
    expect(takeKeptKeys()).toEqual([{ text: 'Hi' }, { key: 'Enter', shiftKey: false }, { text: '!' }])
    expect(hasKeptKeys()).toBe(false)
    expect(send('x')).toBe(false)
    expect(takeKeptKeys()).toEqual([])
  })
})
