import { describe, expect, it } from 'vitest'
import { Text } from '@codemirror/state'
import { holdsTagStart } from './html-tags-later'

describe('holdsTagStart', () => {
  it.each([
    ['an empty text', '', false],
    ['plain text', '# Notes\n\nPlain text.', false],
    ['settings and block comments only', '<!-- scrivelle v1\ntext:{ size:12 }\n-->\n\n<!-- heading:{ size:20 } -->\n# Title', false],
    ['a tag after a comment on one line', '<!-- note --> a <u>word</u>', true],
    ['a tag on a later line', 'one\n\ntwo <br>', true],
    ['a lone "<" just typed', 'a <', true],
    ['a declaration', '<!DOCTYPE html>', true],
    ['a comparison in prose', 'a < b', true],
  ])('%s', (_name, text, isHeld) => {
    expect(holdsTagStart(Text.of(text.split('\n')))).toBe(isHeld)
  })
})
