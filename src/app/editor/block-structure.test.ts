import { syntaxTree } from '@codemirror/language'
import { EditorState, StateEffect, Text, type Extension } from '@codemirror/state'
import { describe, expect, it } from 'vitest'
import { markdownDialect } from '../functions/markdown/dialect'
import { markdownViewFacet } from './view-facets'
import {
  blockIndexAt,
  blockRanges,
  emptyBlockCount,
  emptyBlockLines,
  isSameNumberList,
  lastLineOf,
  listContentIndent,
  listItemAt,
  renumberLists,
  shiftBlockHeading,
  shiftHeading,
} from './block-structure'
import { blockLineClasses } from './block-classes'
import { parsed } from '@/app/functions/markdown/parsed.test-support'

describe('empty blocks from blank lines', () => {
  it.each([
    [1, 1, false, []],
    [1, 3, false, [2]],
    [10, 14, false, [11, 13]],
    [1, 1, true, []],
    [1, 2, true, [1]],
    [1, 4, true, [1, 3]],
    [1, 5, true, [1, 3]],
  ])('lines %i to %i (document start %s)', (first, last, isStart, lines) => {
    expect(emptyBlockLines(first, last, isStart)).toEqual(lines)
    expect(emptyBlockCount(last - first + 1, isStart)).toBe(lines.length)
  })

  it('counts nothing for no blank lines', () => {
    expect(emptyBlockCount(0, true)).toBe(0)
    expect(emptyBlockCount(0, false)).toBe(0)
  })
})

describe('shiftHeading', () => {
  it.each([
    ['## A', 2, 1, '### A'],
    ['###### A', 6, 1, '###### A'],
    ['# A', 1, -1, '# A'],
    ['  ## A ##', 2, -1, '  # A ##'],
    ['Title\n===', 1, 1, '## Title'],
    [' Two \n lines\n---\nafter', 2, 1, '### Two lines\nafter'],
    ['plain', 1, 1, 'plain'],
    ['## A', 2, 0, '## A'],
  ])('%j by %i', (text, level, delta, expected) => {
    expect(shiftHeading(text, level, delta)).toBe(expected)
  })

  it('leaves a settings comment line above the heading alone', () => {
    const doc = Text.of(['<!-- align:center -->', '## A', 'next'])
    expect(shiftBlockHeading(doc, { from: 0, to: 26, level: 2, hasOwnLine: true }, 1)).toEqual({ from: 22, to: 26, insert: '### A' })
  })
})

describe('range helpers', () => {
  it.each([
    [5, -1, []],
    [0, 0, [3, 10]],
    [3, 0, [3, 10]],
    [9, 0, [3, 10]],
    [10, 1, [3, 10]],
  ])('blockIndexAt(%i) is %i', (pos, index, starts) => {
    expect(blockIndexAt(starts.map((from) => ({ from })), pos)).toBe(index)
  })

  it('ends a range that stops at a line start on the line before', () => {
    const doc = Text.of(['a', 'b', 'c'])
    expect(lastLineOf(doc, { from: 0, to: 4 })).toBe(2)
    expect(lastLineOf(doc, { from: 0, to: 3 })).toBe(2)
    expect(lastLineOf(doc, { from: 2, to: 2 })).toBe(2)
  })
})

describe('block ranges over the tree', () => {
  const stateOf = (lines: string[], extensions: Extension[] = []) =>
    parsed(EditorState.create({ doc: lines.join('\n'), extensions: [markdownDialect(), ...extensions] }))
  const summary = (state: EditorState) =>
    blockRanges(state, { complete: true }).map((range) => {
      const first = state.doc.lineAt(range.from).number
      const last = state.doc.lineAt(range.to).number
      return `${first}-${last} ${range.type}${range.level ? range.level : ''}${range.kind ? ' ' + range.kind : ''}${range.hasOwnLine ? ' own' : ''}`
    })

  it.each([
    ['a settings comment line opens its block', ['x', '<!-- align:center -->', 'para'], ['1-1 paragraph', '2-3 paragraph own']],
    ['list items with their kinds', ['- a', '- [ ] b', '1. c'], ['1-1 listItem bullet', '2-2 listItem task', '3-3 listItem number']],
    ['a bare mark alone is a paragraph', ['-'], ['1-1 paragraph']],
    ['an empty heading is a paragraph', ['#', '## B'], ['1-1 paragraph', '2-2 heading2']],
    ['loose comments and the settings comment are skipped', ['<!-- scrivelle v1 -->', '<!-- note -->', '', 'a'], ['4-4 paragraph']],
    ['front matter is skipped in the text view', ['---', 'title: A', '---', 'a'], ['4-4 paragraph']],
    ['other kinds', ['```', 'x', '```', '> q', '***', '<div>', '</div>', '', '[r]: u', '', '| a |', '| - |'], ['1-3 code', '4-4 quote', '5-5 rule', '6-7 html', '9-9 reference', '11-12 table']],
  ])('%s', (_name, lines, expected) => {
    expect(summary(stateOf(lines))).toEqual(expected)
  })

  it('keeps front matter in the Markdown view, also for a tree already listed for the text view', () => {
    const text = stateOf(['---', 'title: A', '---', 'a'])
    expect(summary(text)).toEqual(['4-4 paragraph'])
    const markdown = parsed(text.update({ effects: StateEffect.appendConfig.of(markdownViewFacet.of(true)) }).state)
    expect(syntaxTree(markdown)).toBe(syntaxTree(text))
    expect(summary(markdown)).toEqual(['1-3 frontmatter', '4-4 paragraph'])
  })

  it('marks neighbouring items of another list or kind', () => {
    const state = stateOf(['- a', '- [ ] b', '- c'])
    const classes = [...blockLineClasses(state, [{ from: 0, to: state.doc.length }]).values()]
    expect(classes[1]).toBe('cm-block cm-block--listItem cm-list--task cm-block-first cm-after--otherList cm-block-last cm-before--otherList')
  })

  it('gives the lines of a window into a long list the classes that the whole list gives them', () => {
    // Items of two kinds and an own look on the list, so that neighbours and own lines count.
    const lines = ['<!-- indent:1 -->']
    for (let index = 0; index < 40; index++) lines.push(index % 7 === 3 ? `- [ ] task ${index}` : `- item ${index}`, '  more', ...(index % 5 === 0 ? ['  - nested'] : []))
    lines.push('', 'after')
    const state = stateOf(lines)
    const whole = blockLineClasses(state, [{ from: 0, to: state.doc.length }])
    const line = (number: number) => state.doc.line(number)
    for (const [first, last] of [[1, 3], [2, 2], [20, 31], [21, 21], [lines.length - 4, lines.length - 2], [lines.length - 3, lines.length]]) {
      const window = blockLineClasses(state.update({ selection: { anchor: line(first).from } }).state, [{ from: line(first).from, to: line(last).to }])
      for (let number = first; number <= last; number++) expect(window.get(line(number).from), `line ${number} of ${first}-${last}`).toBe(whole.get(line(number).from))
    }
  })

  it('puts no class on a settings comment line but the table keeps it as its first line', () => {
    const state = stateOf(['x', '<!-- align:center -->', 'para', '<!-- column:{ 1:{ color:red } } -->', '| a |', '| - |'])
    const classes = blockLineClasses(state, [{ from: 0, to: state.doc.length }])
    expect(classes.has(state.doc.line(2).from)).toBe(false)
    expect(classes.get(state.doc.line(3).from)).toContain('cm-block-first')
    expect(classes.get(state.doc.line(4).from)).toContain('cm-block--table cm-block-first')
  })
})

describe('lists', () => {
  const stateOf = (text: string) => parsed(EditorState.create({ doc: text, extensions: [markdownDialect()] }))
  const renumber = (text: string, moved: { from: number; to: number; wasSame: boolean } | null = null) => {
    const state = stateOf(text)
    return state.update({ changes: renumberLists(state, 0, state.doc.length, moved) }).state.doc.toString()
  }

  it.each([
    ['3.\ta', '3. a\n4. b\n7. c', '3. a\n4. b\n5. c'],
    ['same numbers stay', '1. a\n1. b\n1. c', '1. a\n1. b\n1. c'],
    ['a nested single item becomes 1', '- x\n\n  5. a', '- x\n\n  1. a'],
    ['nested lists count from 1, delimiters kept', '2) a\n   7) b\n   9) c', '2) a\n   1) b\n   2) c'],
    ['a single top-level item stays', '5. a', '5. a'],
  ])('%s', (_name, text, expected) => {
    expect(renumber(text)).toBe(expected)
  })

  it('gives moved items the number the other items share', () => {
    // "1. b" was moved into a list whose other items all say 1.
    expect(renumber('1. a\n3. b\n1. c', { from: 5, to: 9, wasSame: true })).toBe('1. a\n1. b\n1. c')
    expect(renumber('1. a\n3. b\n2. c', { from: 5, to: 9, wasSame: false })).toBe('1. a\n2. b\n3. c')
  })

  it('tells lists of one repeated number', () => {
    const state = stateOf('1. a\n1. b\n\ntext\n\n1. c\n2. d')
    expect([1, 2, 4, 6].map((line) => isSameNumberList(state, line))).toEqual([true, true, false, false])
  })

  it.each([
    ['- a', 2],
    ['> 10. a', 4],
    ['  * a', 4],
  ])('listContentIndent of %j is %i', (text, indent) => {
    const state = stateOf(text)
    expect(listContentIndent(state.doc, listItemAt(state, 0)!)).toBe(indent)
  })

  it('finds the innermost item of a line', () => {
    const state = stateOf('- a\n  - b\n\n  c')
    expect(listItemAt(state, state.doc.line(2).from)?.from).toBe(6)
    expect(listItemAt(state, state.doc.line(4).from)?.from).toBe(0)
    expect(listItemAt(state, state.doc.line(3).from)).toBeNull()
    expect(listItemAt(stateOf('> - a'), 0)?.from).toBe(2)
  })
})
