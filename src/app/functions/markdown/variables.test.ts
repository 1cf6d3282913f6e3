import { describe, expect, it } from 'vitest'
import { fillVariables, singleVariable, variableKey, variablePattern, variableSplit, variableValue } from './variables'

describe('variable keys and values', () => {
  it.each([
    ['page.number', 'page'],
    ['page.count', 'pages'],
    ['page.heading', 'heading'],
    ['file.name', 'file'],
    ['file.modified', 'date'],
    ['title', 'title'],
    ['author', 'author'],
    ['x.y', null],
    ['status', 'meta.status'],
  ])('%s has the key %s', (name, key) => {
    expect(variableKey(name)).toBe(key)
  })

  const values = { title: 'T', author: null, meta: { status: 'draft', author: '' }, page: 3 }
  it.each([
    ['page.number', '3'],
    ['status', 'draft'],
    ['author', null],
    ['x.y', null],
    ['missing', null],
    ['constructor', null],
  ])('%s resolves to %j', (name, value) => {
    expect(variableValue(name, values)).toBe(value)
  })
})

describe('placeholders', () => {
  it('finds names with blanks around them, Unicode letters included', () => {
    expect([...'{{ title }} {{größe}} {{a.b}} {{a.b.c}} {{ }}'.matchAll(variablePattern)].map((m) => m[1])).toEqual([
      'title',
      'größe',
      'a.b',
    ])
  })

  it('splits keeping each placeholder whole', () => {
    expect(variableSplit('Page {{page.number}} of {{ page.count }}')).toEqual(['Page ', '{{page.number}}', ' of ', '{{ page.count }}'])
  })

  it.each([
    ['{{ page.number }}', 'page'],
    ['{{x.y}}', null],
    ['a {{title}}', null],
  ])('singleVariable(%j) is %j', (text, key) => {
    expect(singleVariable(text)).toBe(key)
  })

  it('fills known placeholders in text runs only', () => {
    const runs = [
      { text: '{{title}} by {{author}} {{ x.y }}' },
      { isBreak: true },
      { text: '{{title}}', image: { path: 'p.png' } },
    ]
    expect(fillVariables(runs, { title: 'T', meta: { author: '' } })).toEqual([
      { text: 'T by {{author}} {{ x.y }}' },
      { isBreak: true },
      { text: '{{title}}', image: { path: 'p.png' } },
    ])
  })
})
