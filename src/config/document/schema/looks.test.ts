import { describe, expect, it } from 'vitest'
import {
  blockRoles,
  breaksBefore,
  cellLook,
  cssVar,
  familiesOf,
  headerLook,
  imageSides,
  isOwnValue,
  ownFaces,
  ownStyle,
  paperLooks,
  points,
  resolve,
  runLook,
  shown,
  tableFrame,
  withOwn,
  markerShape,
  markerRoom,
  markerGlyph,
  groupName,
  paramName,
  groups as sidebarGroups,
  textOf,
} from './looks'
import { getPath } from '.'

const at = (look: unknown, path: string) => getPath(look, path)

describe('resolving settings into looks', () => {
  const factory = resolve({})
  // role, family, weight, size, line height, margin top, margin bottom
  const rows: [string, string, number, number, number, number, number][] = [
    ['text', '', 400, 11, 1.6, 0.45, 0.45],
    ['heading.1', '', 700, 1.6, 1.3, 1.2, 0.4],
    ['heading.2', '', 700, 1.3, 1.3, 1.15, 0.45],
    ['heading.3', '', 700, 1.15, 1.3, 1.25, 0.45],
    ['heading.4', '', 700, 1.05, 1.3, 1.25, 0.45],
    ['heading.5', '', 600, 1, 1.3, 1.2, 0.45],
    ['heading.6', '', 500, 1, 1.3, 1.2, 0.45],
    ['list.number', '', 400, 1, 1.6, 0.45, 0.45],
    ['list.bullet', '', 400, 1, 1.6, 0.45, 0.45],
    ['list.task', '', 400, 1, 1.6, 0.45, 0.45],
    ['quote', '', 400, 1, 1.6, 0.45, 0.45],
    ['table', '', 400, 1, 1.6, 0.45, 0.45],
    ['code.block', 'Source Code Pro', 400, 0.9, 1.75, 0.45, 0.45],
    ['running', '', 400, 0.8, 1.6, 0, 0],
  ]
  it.each(rows)('an empty record gives the factory look of %s', (role, family, weight, size, line, top, bottom) => {
    const look = factory[role]
    expect([at(look, 'font.family'), at(look, 'font.weight'), at(look, 'font.size'), at(look, 'line.height')]).toEqual([family, weight, size, line])
    expect([at(look, 'margin.top'), at(look, 'margin.bottom'), at(look, 'letter.spacing'), at(look, 'color')]).toEqual([top, bottom, 0, null])
    expect([at(look, 'margin.left'), at(look, 'margin.right'), at(look, 'basePt')]).toEqual([0, 0, 11])
  })

  it('fills the factory looks of lists, tables, pictures and inline code', () => {
    expect(factory['heading.1'].sizePt).toBeCloseTo(17.6)
    expect(factory['code.block'].sizePt).toBeCloseTo(9.9)
    expect(at(factory['list.number'], 'gap')).toBe(0.2)
    expect(at(factory['list.bullet'], 'marker')).toEqual({ symbol: 'disc', color: null, size: 1.5 })
    expect(at(factory['list.task'], 'marker.size')).toBe(1.1)
    expect(factory.table).toMatchObject({ align: 'left', border: { style: 'solid' }, padding: { vertical: 3, horizontal: 6 } })
    expect(factory.image).toMatchObject({ align: 'center', shadow: 'none', margin: { top: 0.9, bottom: 0.9, left: null, right: null } })
    expect(factory.image.caption).toMatchObject({ font: { family: '', weight: 400, size: 0.9 }, line: { height: 1.6 } })
    expect(at(factory.image, 'caption.sizePt')).toBeCloseTo(9.9)
    expect(factory['code.inline'].font).toEqual({ family: 'Source Code Pro', weight: 400, size: 0.9 })
    expect(factory.bold.font).toEqual({ family: null, weight: null, size: 1 })
    expect(blockRoles[0]).toBe('text')
  })

  it('layers a group over the factory values of its levels, and a level over its group', () => {
    const group = resolve({ heading: { margin: { top: 2 } } })
    expect([1, 2, 3, 4, 5, 6].map((level) => at(group[`heading.${level}`], 'margin.top'))).toEqual([2, 2, 2, 2, 2, 2])
    const level = resolve({ heading: { margin: { top: 2 }, 2: { margin: { top: 1 } } } })
    expect([at(level['heading.1'], 'margin.top'), at(level['heading.2'], 'margin.top')]).toEqual([2, 1])
  })

  it('reads values the schema refuses as absent', () => {
    const looks = resolve({ text: { font: { size: 'big', weight: 400.5 }, color: 'Blue' }, quote: { align: 'sideways', margin: { top: 9 } }, image: { caption: { line: { height: 2 } } } })
    expect([looks.text.sizePt, at(looks.text, 'font.weight'), at(looks.text, 'color')]).toEqual([11, 400, 'blue'])
    expect([at(looks.quote, 'align'), at(looks.quote, 'margin.top')]).toEqual(['left', 0.45])
    expect(at(looks.image, 'caption.line.height')).toBe(1.6)
    expect(at(resolve({ image: { width: 100, wrap: 'text' } }).image, 'width')).toBeNull()
    expect(at(resolve({ heading: { font: { size: 3 } } })['heading.3'], 'font.size')).toBe(1.15)
    expect(ownStyle(looks, 'image', { width: 100 })).toMatchObject({ width: 100 })
    expect(shown({ markdown: { font: { size: 'x' }, highlight: 'no' } }, 'markdown')).toMatchObject({ font: { size: 0.9 }, highlight: true })
  })

  it('inherits from the text, sizes from the text size, and ignores keys outside the schema', () => {
    const looks = resolve({ text: { font: { size: 14, family: 'Inter' }, color: 'blue', nonsense: 1 }, list: { bullet: { marker: { symbol: 'star' } } }, bogus: { a: 1 } })
    expect(looks.text).not.toHaveProperty('nonsense')
    expect(looks).not.toHaveProperty('bogus')
    expect([at(looks.quote, 'font.family'), at(looks.quote, 'color'), looks.quote.sizePt]).toEqual(['Inter', 'blue', 14])
    expect(at(looks['list.bullet'], 'marker.color')).toBe('blue')
    expect(at(looks['heading.1'], 'sizePt')).toBeCloseTo(22.4)
    expect(at(looks.image, 'caption.font.family')).toBe('Inter')
    expect(at(looks.bold, 'font.family')).toBeNull()
    expect(familiesOf(looks)).toMatchObject({ text: 'Inter', image: 'Inter', 'code.block': 'Source Code Pro', 'code.inline': 'Source Code Pro' })
  })
})

describe('a block with its own settings', () => {
  const looks = resolve({ text: { font: { size: 10 } } })

  it('lays its settings over the role look and works out the sizes again', () => {
    const own = ownStyle(looks, 'heading.2', { font: { size: 2 }, break: { before: 'page' } })
    expect([own.sizePt, own.basePt, at(own, 'font.weight')]).toEqual([20, 10, 700])
    expect(ownStyle(looks, 'text', { font: { size: 12 } })).toMatchObject({ sizePt: 12, basePt: 10 })
    expect(ownStyle(looks, 'table', { column: { 1: { color: 'red' } } })).toBe(looks.table)
    expect(withOwn({ text: { font: { size: 10 } } }, 'quote', { color: 'red', row: { 1: {} } })).toEqual({ text: { font: { size: 10 } }, quote: { color: 'red' } })
    const blocks = [{ type: 'heading', level: 1, settings: { break: { before: 'page' } } }, { type: 'paragraph' }, { type: 'heading', level: 2, settings: { break: { before: 'page' } } }]
    expect([...breaksBefore(blocks, looks)]).toEqual([blocks[2]])
  })

  it('turns multiples into points', () => {
    const look = ownStyle(looks, 'quote', { margin: { left: 2 }, letter: { spacing: 10 }, indent: { first: 1 } })
    expect(points(look)).toEqual({ font: { size: 10 }, letter: { spacing: 1 }, margin: { top: 4.5, bottom: 4.5, left: 20, right: 0 }, gap: 2, indent: { first: 10 } })
  })

  it.each([
    [null, { left: 0, right: 0 }],
    ['left', { left: 0, right: 12 }],
    ['right', { left: 12, right: 0 }],
  ] as const)('gives a picture wrapped at %s its room', (side, room) => {
    expect(imageSides(looks.image, side)).toEqual(room)
    expect(imageSides(ownStyle(looks, 'image', { margin: { right: 0.5 } }), side).right).toBe(5)
  })
})

describe('tables', () => {
  it.each([
    ['a regular table', {}, undefined, 700],
    ['a bold table', { table: { font: { weight: 700 } } }, undefined, 900],
    ['a black table never goes above 900', { table: { font: { weight: 800 } } }, undefined, 900],
    ['the bold role', { bold: { font: { weight: 600 } } }, undefined, 600],
    ['the header part', { table: { header: { font: { weight: 500 } } } }, undefined, 500],
    ['the block', {}, { font: { weight: 500 } }, 800],
  ])('makes the header bold: %s', (_name, settings, own, weight) => {
    expect(at(headerLook(resolve(settings), own), 'font.weight')).toBe(weight)
  })

  it('frames the table and finds the looks of its cells by column and row', () => {
    expect(tableFrame(resolve({ table: { align: 'center', border: { style: 'none' }, margin: { left: 1 } } }))).toEqual({
      place: 'center', borderStyle: 'none', isBorderless: true, marginLeft: 11, marginRight: 0,
    })
    expect(tableFrame(resolve({})).place).toBeNull()
    const table = { column: { 2: { font: { weight: 300, family: 'Inter' }, color: 'red' } }, header: { color: 'blue' }, row: { 3: { color: 'green' } } }
    expect(cellLook(table, 0, 1, true)).toEqual({ font: { family: 'Inter' }, color: 'blue' })
    expect(cellLook(table, 1, 1, false)).toEqual({ font: { weight: 300, family: 'Inter' }, color: 'red' })
    expect(cellLook(table, 2, 1, false)).toMatchObject({ color: 'green' })
    expect(cellLook(table, 1, 0, false)).toBeNull()
  })

  it('lists the faces that block settings add once each', () => {
    const looks = resolve({})
    const blocks = [
      { type: 'paragraph', settings: { font: { family: 'Inter' } } },
      { type: 'quote', blocks: [{ type: 'paragraph', settings: { font: { family: 'Inter' } } }] },
      { type: 'table', hasHeader: true, settings: {}, looks: [[{ font: { weight: 700 } }], [{ font: { family: 'Lora' } }]] },
    ]
    expect(ownFaces(blocks, looks).map((face) => face.key)).toEqual(['own text 400 Inter', 'own table 400 Lora'])
  })
})

describe('inline runs', () => {
  const looks = resolve({ bold: { font: { size: 1.2 } }, link: { color: 'blue', letter: { spacing: 5 }, font: { family: 'Inter' } } })
  it.each([
    ['plain', {}, { fontRole: null, isBold: false, color: null, size: null, letterSpacing: null }],
    ['bold', { isBold: true }, { isBold: true, size: 12 }],
    ['a bold link', { isBold: true, link: 'x' }, { fontRole: 'link', color: 'blue', size: 12, letterSpacing: 0.6 }],
    ['a coloured span wins', { link: 'x', color: 'red' }, { color: 'red', letterSpacing: 0.5 }],
  ])('%s', (_name, run, expected) => {
    expect(runLook(looks, { sizePt: 10, letter: { spacing: 0 } }, run)).toMatchObject(expected)
  })
})

describe('the sidebar', () => {
  it('shows groups, headers and inline roles filled in', () => {
    expect(at(shown({ heading: { font: { weight: 300 }, 1: { font: { weight: 900 } } } }, 'heading'), 'font.weight')).toBe(300)
    expect(at(shown({}, 'table.header'), 'font.weight')).toBe(700)
    expect(shown({}, 'bold').font).toMatchObject({ family: '', weight: 700 })
    expect(shown({ markdown: { font: { size: 1.2 } } }, 'markdown')).toMatchObject({ font: { family: '\0monospace', size: 1.2 }, line: { height: 1.55 } })
  })

  it.each([
    ['text is always its own', {}, 'text', 'color', true],
    ['a level value', { heading: { 2: { color: 'red' } } }, 'heading.2', 'color', true],
    ['a level repeating the group', { heading: { color: 'red', 3: { color: 'red' } } }, 'heading.3', 'color', false],
    ['a group value', { heading: { color: 'red' } }, 'heading.3', 'color', false],
    ['a level factory value', {}, 'heading.2', 'font.size', true],
    ['a group factory value', {}, 'heading.2', 'font.weight', false],
    ['a built-in value of the role', {}, 'list.bullet', 'marker.symbol', true],
    ['a size of 1 is inherited', {}, 'quote', 'font.size', false],
    ['an unset value', {}, 'quote', 'color', false],
  ] as const)('marks own values: %s', (_name, settings, role, key, isOwn) => {
    expect(isOwnValue(settings, role, key)).toBe(isOwn)
  })
})

describe('paper colours', () => {
  it('draws tones on paper only when the document sets them', () => {
    const plain = resolve({})
    expect(paperLooks(plain)).toBe(plain)
    const toned = paperLooks(resolve({ colors: { primary: { light: 'blue' }, secondary: { light: '#123456' } }, text: { color: 'secondary' } }))
    expect([toned.text.color, toned.quote.color, toned['heading.1'].color]).toEqual(['#123456', '#123456', '#123456'])
    const primary = paperLooks(resolve({ colors: { primary: { light: 'blue' } } }))
    expect([primary.text.color, primary.quote.color, primary.bold.color]).toEqual(['#0040dd', null, null])
  })

  it('names CSS variables after group and key', () => {
    expect(cssVar('text', 'font.size')).toBe('--text--font-size')
    expect(cssVar('table.header', 'font.family')).toBe('--table-header--font-family')
  })
})

describe('bullet markers', () => {
  it('cycles through the chosen symbol and two of circle, square and disc', () => {
    const words = (symbol: string) => [0, 1, 2, 3].map((level) => markerShape({ marker: { symbol } }, level).word)
    expect(words('star')).toEqual(['star', 'circle', 'square', 'star'])
    expect(words('disc')).toEqual(['disc', 'circle', 'square', 'disc'])
    expect(words('circle')).toEqual(['circle', 'square', 'disc', 'circle'])
    expect(words('nonsense')[0]).toBe('disc')
  })

  it('sizes shapes and characters alike', () => {
    const look = resolve({})['list.bullet']
    expect(markerShape(look, 0)).toMatchObject({ word: 'disc', width: 0.36, height: 0.36, raise: 0.1, lead: 0.12 })
    expect(markerShape({ marker: { symbol: 'arrow', size: 1 } }, 0)).toMatchObject({ width: 0.38, height: 0.274 })
    expect(markerRoom(look)).toBe(0.9)
    expect(markerRoom({ marker: { symbol: 'arrow', size: 3 } })).toBe(1.46)
    expect(markerGlyph(look, 0)).toEqual({ symbol: '•', size: 1.885, raise: -0.258 })
    const svg = markerShape(look, 1).svg('#123456"/><script>')
    expect(svg).toMatch(/^<svg xmlns="http:\/\/www.w3.org\/2000\/svg" width="20" height="20" viewBox="0 0 20 20"><circle /)
    expect(svg).not.toContain('<script>')
  })
})

describe('words and text parts', () => {
  const words: Record<string, unknown> = {
    'groups.heading': { '': 'Headings' },
    'groups.image.caption.font.size': 'Caption Size',
    'params.font.size': 'Size',
    'params.font.family': 'Font',
  }
  it('names groups and parameters, a group\'s own word first', () => {
    const lookup = (key: string) => words[key]
    expect(groupName(lookup, 'heading')).toBe('Headings')
    expect(paramName(lookup, 'image', 'caption.font.size')).toBe('Caption Size')
    expect(paramName(lookup, 'image', 'caption.font.family')).toBe('Font')
    expect(paramName(lookup, 'text', 'font.size')).toBe('Size')
    expect(sidebarGroups.map((group) => group.key)).toContain('table.header')
  })

  it('sets a picture\'s text through its caption', () => {
    const looks = resolve({})
    expect(textOf('image', looks.image)).toMatchObject({ font: { size: 0.9 }, basePt: 11 })
    expect(at(textOf('image', looks.image), 'sizePt')).toBeCloseTo(9.9)
    expect(textOf('quote', looks.quote)).toBe(looks.quote)
  })
})
