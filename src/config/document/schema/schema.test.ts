import { readdirSync, readFileSync } from 'node:fs'
import { join } from 'node:path'
import { describe, expect, it } from 'vitest'
import {
  blockKeys,
  checkValue,
  deletePath,
  groupOf,
  groupParams,
  mergeSettings,
  pageDescriptor,
  pageParams,
  pageParamSpec,
  paramSpec,
  roundToStep,
  styleGroups,
  valueText,
} from '.'

describe('style groups', () => {
  it('lists the groups in schema order with their levels and parts', () => {
    expect(styleGroups.map((group) => group.path)).toEqual([
      'colors', 'text', 'heading', 'heading.1', 'heading.2', 'heading.3', 'heading.4', 'heading.5', 'heading.6',
      'list', 'list.number', 'list.bullet', 'list.task', 'quote', 'table', 'image', 'code.block', 'code.inline',
      'running', 'bold', 'italic', 'strikethrough', 'link',
    ])
    expect(groupOf('heading')?.levels).toEqual(['heading.1', 'heading.2', 'heading.3', 'heading.4', 'heading.5', 'heading.6'])
    expect(Object.keys(groupOf('table')!.parts)).toEqual(['header', 'column', 'row'])
    expect(groupOf('table.header')).toMatchObject({ isInline: false, parts: {}, levels: [] })
    expect(groupOf('table.column')).toBeNull()
    expect(groupOf('bold')?.isInline).toBe(true)
    expect(blockKeys.every((key) => groupOf(key) && !groupOf(key)!.isInline)).toBe(true)
  })

  it('gives each group its parameters in parameter order', () => {
    expect(groupParams(groupOf('list.task')!)).toEqual([
      'font.family', 'font.weight', 'font.size', 'letter.spacing', 'color', 'line.height',
      'margin.top', 'margin.bottom', 'margin.left', 'margin.right', 'gap', 'marker.size', 'align', 'break.before',
    ])
    expect(groupParams(groupOf('image')!.parts.caption)).toEqual(['font.family', 'font.weight', 'font.size', 'color'])
    expect(groupParams(groupOf('colors')!)).toEqual(['primary.light', 'primary.dark', 'secondary.light', 'secondary.dark'])
    expect(paramSpec(groupOf('heading')!, 'font.size')).toBeNull()
    expect(paramSpec(groupOf('text')!, 'font.size')).toMatchObject({ unit: 'pt', min: 8, max: 24 })
    expect(paramSpec(groupOf('image')!, 'width')).toMatchObject({ isBlockOnly: true, min: 8 })
    expect(paramSpec(groupOf('table')!, 'align')?.words).toEqual(['left', 'center', 'right'])
    expect(pageParams).toHaveLength(12)
    expect(pageParamSpec('page.margin.left')?.factory).toBe(64)
  })
})

describe('checking and writing values', () => {
  const margin = paramSpec(groupOf('text')!, 'margin.top')
  const cases: [string, ReturnType<typeof paramSpec>, string | number, unknown][] = [
    ['a multiple rounds to its step', margin, '0.47', 0.45],
    ['out of range is refused, not clamped', margin, '4.5', null],
    ['a number needs digits before its point', margin, '.5', null],
    ['a negative letter spacing', paramSpec(groupOf('text')!, 'letter.spacing'), '-2.25', -2.5],
    ['a colour is lower-cased', paramSpec(groupOf('text')!, 'color'), '#ABCDEF', '#abcdef'],
    ['a palette colour', paramSpec(groupOf('text')!, 'color'), 'Blue', 'blue'],
    ['a short hex colour is refused', paramSpec(groupOf('text')!, 'color'), '#abc', null],
    ['a name every object has is no colour', paramSpec(groupOf('text')!, 'color'), 'constructor', null],
    ['a prototype name is no colour', paramSpec(groupOf('text')!, 'color'), '__proto__', null],
    ['a weight above 1000', paramSpec(groupOf('text')!, 'font.weight'), '1001', null],
    ['a fractional weight', paramSpec(groupOf('text')!, 'font.weight'), '400.5', null],
    ['a weight', paramSpec(groupOf('text')!, 'font.weight'), 700, 700],
    ['a word of the list', paramSpec(groupOf('text')!, 'align'), 'justify', 'justify'],
    ['a word of another group', paramSpec(groupOf('image')!, 'align'), 'justify', null],
    ['a paper size', pageParamSpec('page.size'), '700x500', '700x500'],
    ['a paper too small', pageParamSpec('page.size'), '100x500', null],
    ['a listed paper', pageParamSpec('page.size'), 'letter', 'letter'],
    ['a running row', pageParamSpec('page.header.content'), '| a | b |\n| --- | --- |', '| a | b |\n| --- | --- |'],
    ['not a running row', pageParamSpec('page.header.content'), 'just text', null],
    ['a picture pattern is cleaned', paramSpec(groupOf('image')!, 'theme.dark'), ' <*-dark>? ', '*-dark'],
    ['a pattern needs one star', paramSpec(groupOf('image')!, 'theme.dark'), '*-*', null],
    ['any family', paramSpec(groupOf('text')!, 'font.family'), 'Source Code Pro', 'Source Code Pro'],
    ['no definition', null, 'x', null],
  ]
  it.each(cases)('%s', (_name, spec, value, stored) => expect(checkValue(spec, value)).toBe(stored))

  it('writes families bare only when they are plain, rows and patterns always quoted', () => {
    const family = paramSpec(groupOf('text')!, 'font.family')
    expect(valueText(family, 'Inter')).toBe('Inter')
    expect(valueText(family, 'Helvetica Neue')).toBe('"Helvetica Neue"')
    expect(valueText(family, '')).toBe('""')
    expect(valueText(pageParamSpec('page.footer.first'), '| a > b |\n|---|')).toBe('"| a \\u003e b |\\n|---|"')
    expect(valueText(paramSpec(groupOf('image')!, 'theme.light'), '*-light')).toBe('"*-light"')
    expect(valueText(margin, 0.45)).toBe('0.45')
  })

  it('rounds typed numbers to the typed step within range', () => {
    const width = paramSpec(groupOf('image')!, 'width')!
    expect(roundToStep(width, ' 12,6 pt')).toBe(13)
    expect(roundToStep(width, '99999')).toBe(2000)
    expect(roundToStep(width, 'pt')).toBeNull()
  })
})

describe('path helpers', () => {
  it('removes parents left empty and merges leaves over a copy', () => {
    expect(deletePath({ a: { b: { c: 1 } }, d: 2 }, 'a.b.c')).toEqual({ d: 2 })
    expect(deletePath({ a: { b: { c: 1, e: 1 } } }, 'a.b.c')).toEqual({ a: { b: { e: 1 } } })
    const base = { text: { font: { size: 11 } } }
    expect(mergeSettings(base, { text: { font: { size: 12, family: null } } }, { list: [1] })).toEqual({ text: { font: { size: 12 } }, list: [1] })
    expect(base.text.font.size).toBe(11)
  })
})

describe('ranges of every kind', () => {
  const text = groupOf('text')!
  const spec = (group: string, param: string) => (group === 'page' ? pageDescriptor(param) : paramSpec(groupOf(group)!, param))
  // group, parameter, lowest accepted, highest accepted, refused below, refused above, a typed value and where it rounds to
  const cases: [string, string, number, number, number, number, string, number][] = [
    ['text', 'font.size', 8, 24, 7.5, 24.5, '11.3', 11.5],
    ['heading.1', 'font.size', 0.5, 4, 0.45, 4.05, '1.62', 1.6],
    ['text', 'letter.spacing', -9.5, 999, -10, 999.5, '1.2', 1],
    ['text', 'line.height', 0.8, 3, 0.75, 3.05, '1.58', 1.6],
    ['text', 'margin.top', 0, 4, -0.05, 4.05, '0.47', 0.45],
    ['quote', 'margin.left', 0, 9, -1, 9.05, '8.98', 9],
    ['list.number', 'gap', 0, 4, -0.05, 4.05, '0.22', 0.2],
    ['list.bullet', 'marker.size', 0.5, 3, 0.45, 3.05, '1.52', 1.5],
    ['image', 'width', 8, 2000, 7, 2001, '99.5', 100],
    ['table', 'padding.vertical', 0, 24, -0.5, 24.5, '3.2', 3],
    ['page', 'page.margin.top', 0, 144, -4, 148, '50', 52],
    ['page', 'page.header.margin', 0, 144, -4, 148, '21', 20],
  ]
  it.each(cases)('%s %s', (group, param, low, high, below, above, typed, rounded) => {
    const definition = spec(group, param)
    expect([checkValue(definition, String(low)), checkValue(definition, String(high))]).toEqual([low, high])
    expect([checkValue(definition, String(below)), checkValue(definition, String(above))]).toEqual([null, null])
    expect(checkValue(definition, typed)).toBe(rounded)
  })

  it('offers the words of each list and refuses the rest', () => {
    expect(paramSpec(text, 'break.before')?.words).toEqual(['page', 'auto'])
    expect(paramSpec(groupOf('list.bullet')!, 'marker.symbol')?.words).toEqual(['disc', 'circle', 'square', 'dash', 'triangle', 'arrow', 'star', 'check'])
    expect(paramSpec(groupOf('list.number')!, 'marker.symbol')).toBeNull()
    expect(checkValue(paramSpec(groupOf('table')!, 'border.style'), 'double')).toBe('double')
    expect(checkValue(paramSpec(groupOf('image')!, 'shadow'), 'huge')).toBeNull()
    expect(checkValue(pageDescriptor('page.orientation'), 'Landscape')).toBeNull()
    expect(checkValue(pageDescriptor('page.size'), '595.5x842')).toBeNull()
  })
})

describe('the built-in data stands below the application', () => {
  it('imports nothing from the application', () => {
    const root = join(import.meta.dirname, '../..')
    const sources = (readdirSync(root, { recursive: true }) as string[]).filter((path) => /\.ts$/.test(path) && !/\.test\.ts$/.test(path))
    const offending = sources.filter((path) => /from '(?:@\/app\/|(?:\.\.\/)+app\/)/.test(readFileSync(join(root, path), 'utf8')))
    expect(sources.length).toBeGreaterThan(3)
    expect(offending).toEqual([])
  })
})
