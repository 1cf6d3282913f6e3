import { describe, expect, it } from 'vitest'
import { defaultRunningRow, isRunningRow, parseRunningRow, runningKey, runningRowText, runningTextFor } from './running'

describe('running rows', () => {
  it.each([
    ['', true],
    ['| a | b |\n| --- | :-: |', true],
    ['a | b\n--|--', true],
    ['| a |\n| --- |\n| c |', false],
    ['| a |', false],
    ['| a |\n| x |', false],
    ['a\n---', false],
  ])('isRunningRow(%j) is %s', (text, expected) => {
    expect(isRunningRow(text)).toBe(expected)
  })

  it('writes cells trimmed, one line each, with their pipes escaped once', () => {
    expect(runningRowText([' a|b ', 'a\\|b', 'two\nlines'], [':---', '---', '---:'])).toBe(
      '| a\\|b | a\\|b | two lines |\n| :--- | --- | ---: |',
    )
  })

  it('reads the empty text as three empty cells aligned left, centre and right', () => {
    expect(parseRunningRow('')).toEqual({ cells: ['', '', ''], delimiters: [':---', ':---:', '---:'] })
    expect(parseRunningRow(defaultRunningRow)).toEqual(parseRunningRow(''))
  })

  it('reads cells split at unescaped pipes, with a delimiter for each cell', () => {
    expect(parseRunningRow('| {{title}} | a\\|b | c |\n| :-: |')).toEqual({
      cells: ['{{title}}', 'a\\|b', 'c'],
      delimiters: [':-:', '---', '---'],
    })
    expect(parseRunningRow('| a\\| |\n| --- |').cells).toEqual(['a\\|'])
  })

  it('names the page settings', () => {
    expect([runningKey('header', false), runningKey('footer', true)]).toEqual(['page.header.content', 'page.footer.first'])
  })

  it.each([
    [2, 'two'],
    [4, 'two'],
    [1, ''],
  ])('runningTextFor page %i is %j (the last earlier entry in list order)', (page, text) => {
    const entries = [
      { page: 3, text: 'three' },
      { page: 2, text: 'two' },
    ]
    expect(runningTextFor(entries, page)).toBe(text)
  })
})
