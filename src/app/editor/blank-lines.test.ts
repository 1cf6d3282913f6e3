import { syntaxTree } from '@codemirror/language'
import { EditorSelection, EditorState, type RangeSet } from '@codemirror/state'
import type { Decoration } from '@codemirror/view'
import { describe, expect, it } from 'vitest'
import { markdownDialect } from '../functions/markdown/dialect'
import { blankLineHandling, blankLinesField, buildBlankLines, type BlankLines } from './blank-lines'
import { parsed } from '@/app/functions/markdown/parsed.test-support'

/** A state from a text with the caret at "|" (or at the end). */
function stateOf(text: string): EditorState {
  const caret = text.includes('|') ? text.indexOf('|') : text.replace('|', '').length
  const doc = text.replace('|', '')
  const state = EditorState.create({ doc, selection: EditorSelection.cursor(caret), extensions: [markdownDialect(), blankLineHandling()] })
  return parsed(state)
}

function ranges(set: RangeSet<Decoration>): string[] {
  const found: string[] = []
  set.between(0, 1e9, (from, to, value) => {
    const name = (value.spec.class as string | undefined) ?? (value.spec.attributes?.class as string | undefined)
    found.push(name ? `${from}:${name}` : `${from}-${to}`)
  })
  return found
}

function described(value: BlankLines): { decorations: string[]; atomic: string[]; kept: number | null } {
  return { decorations: ranges(value.decorations), atomic: ranges(value.atomicRanges), kept: value.kept }
}

/** What each line shows: its class, "hidden" for a hidden blank line, "" for plain text. */
function lineLooks(state: EditorState): string[] {
  const looks = Array.from({ length: state.doc.lines }, () => '')
  const field = state.field(blankLinesField)
  field.decorations.between(0, state.doc.length, (from, to, value) => {
    if (value.spec.class) looks[state.doc.lineAt(from).number - 1] = value.spec.class
    else for (let n = state.doc.lineAt(from).number + 1; n <= state.doc.lineAt(to).number; n++) looks[n - 1] = 'hidden'
  })
  return looks
}

describe('blank-line runs', () => {
  it.each([
    ['one blank line is spacing only', 'p1\n\np2|', ['', 'hidden', '']],
    ['two blank lines show no empty paragraph', 'p1\n\n\np2|', ['', 'hidden', 'hidden', '']],
    ['three blank lines show one empty paragraph', 'p1\n\n\n\np2|', ['', 'hidden', 'cm-empty-paragraph', 'hidden', '']],
    ['five blank lines show two', 'p1\n\n\n\n\n\np2|', ['', 'hidden', 'cm-empty-paragraph', 'hidden', 'cm-empty-paragraph', 'hidden', '']],
    ['at the start every second line from the first counts', '\n\n\n\np|', ['cm-empty-paragraph', 'hidden', 'cm-empty-paragraph', 'hidden', '']],
    ['a lone blank first line collapses', '\np|', ['cm-collapsed-line', '']],
    ['the caret on the single blank line shows a new line', 'p1\n|\np2', ['', 'cm-new-line', '']],
    ['the caret on the second of two shows a new block', 'p1\n\n|\np2', ['', 'hidden', 'cm-new-block', '']],
    ['blank lines in code stay as written', '```\na\n\n\n\nb\n```|', ['', '', '', '', '', '', '']],
    ['a blank line inside an item is no paragraph; the text after it is an item paragraph', '- a\n\n\n\n  b|', ['', 'hidden', 'hidden', 'hidden', 'cm-item-paragraph']],
  ])('%s', (_name, text, looks) => {
    expect(lineLooks(stateOf(text))).toEqual(looks)
  })

  it('keeps the caret line and hides it again once the caret leaves', () => {
    let state = stateOf('p1\n\n\n|\n\n\np2')
    expect(state.field(blankLinesField).kept).toBe(state.doc.line(4).from)
    expect(lineLooks(state)[3]).toBe('cm-new-block')
    state = state.update({ selection: { anchor: state.doc.length } }).state
    expect(state.field(blankLinesField).kept).toBeNull()
    expect(lineLooks(state)[3]).toBe('hidden')
  })

  it('leaving the first of two blank lines after a paragraph adds a third, one empty paragraph', () => {
    let state = stateOf('p1\n|\n\np2')
    state = state.update({ selection: { anchor: state.doc.length } }).state
    expect(state.doc.toString()).toBe('p1\n\n\n\np2')
    expect(lineLooks(state)).toEqual(['', 'hidden', 'cm-empty-paragraph', 'hidden', ''])
  })

  it('after Backspace the caret never rests on a hidden blank line', () => {
    const emptied = stateOf('p1\n\nab|').update({ changes: { from: 4, to: 6 }, userEvent: 'delete.backward' }).state
    expect(emptied.selection.main.head).toBe(4)
    expect(lineLooks(emptied)[2]).toBe('cm-new-block')
    const joined = stateOf('p1\n\n|\n\np2').update({ changes: { from: 3, to: 4 }, userEvent: 'delete.backward' }).state
    expect(joined.selection.main.head).toBe(2)
  })

  it.each([
    ['text\n\n', 4],
    ['text\n\n\n', 6],
    ['text\n\n<!-- note -->\n', 4],
  ])('a caret put below the last text of %j goes to %i', (text, head) => {
    const state = stateOf(text)
    expect(state.update({ selection: { anchor: state.doc.length } }).state.selection.main.head).toBe(head)
  })
})

/** A small deterministic generator, so a failure can be replayed from its seed. */
function random(seed: number): () => number {
  let value = seed >>> 0
  return () => {
    value = (value * 1664525 + 1013904223) >>> 0
    return value / 2 ** 32
  }
}

const pieces = ['\n', '\n\n', '\n\n\n', 'text', '- ', '  ', '> ', '```', '```\n', '# ', '1. ', '<!-- c -->', '---\n', 'x\n']

describe('blankLinesField', () => {
  it.each([1, 2, 3, 4, 5, 6])('equals a full rebuild after every random edit (seed %i)', (seed) => {
    const next = random(seed)
    let state = stateOf('# Title\n\npara\n\n\n\n- a\n\n  b\n- c\n\n```\ncode\n\n\n```\n\n> q\n\n\nend')
    for (let step = 0; step < 150; step++) {
      const length = state.doc.length
      const at = Math.floor(next() * (length + 1))
      const roll = next()
      if (roll < 0.45) {
        const insert = pieces[Math.floor(next() * pieces.length)]
        state = state.update({ changes: { from: at, insert }, selection: { anchor: at + insert.length } }).state
      } else if (roll < 0.75 && length > 0) {
        const to = Math.min(length, at + 1 + Math.floor(next() * 6))
        state = state.update({ changes: { from: Math.min(at, to - 1), to }, userEvent: 'delete.backward' }).state
      } else {
        state = state.update({ selection: { anchor: at } }).state
      }
      // The parser works within a time budget; on a loaded machine it may stop short of the end.
      if (syntaxTree(state).length < state.doc.length) state = parsed(state)
      expect(described(state.field(blankLinesField)), `seed ${seed}, step ${step}`).toEqual(described(buildBlankLines(state)))
    }
  })
})

describe('blankLinesField over a tree that grows', () => {
  it('equals a full rebuild once the parser reaches the end', () => {
    const text = Array.from({ length: 4000 }, (_, index) => (index % 7 === 0 ? '- item\n\n\n  more' : index % 5 === 0 ? '```\ncode\n\n\n```' : `para ${index}\n\n\n`)).join('\n')
    let state = EditorState.create({ doc: text, extensions: [markdownDialect(), blankLineHandling()] })
    expect(syntaxTree(state).length).toBeLessThan(state.doc.length)
    state = parsed(state)
    expect(syntaxTree(state).length).toBe(state.doc.length)
    expect(described(state.field(blankLinesField))).toEqual(described(buildBlankLines(state)))
  })

  it('equals a full rebuild after keys in a long list whose tree is cut short, once it grows', () => {
    const items = Array.from({ length: 6000 }, (_, index) => (index % 9 === 0 ? `- item ${index}\n\n  more` : index % 13 === 0 ? `- item ${index}\n\n\n` : `- item ${index}`))
    const doc = `# List\n\n${items.join('\n')}\n\nafter\n`
    for (const [at, insert] of [[1200, '\n\n'], [1500, 'x'], [2000, '\n- new'], [900, '\n\n\n  lazy'], [2400, '\n\n\nfree'], [doc.length, '\n\n\n- end'], [doc.length - 40, '\n\n']] as const) {
      // A new state's tree stops near the start, as it stops at the screen's end while typing; an
      // edit keeps it cut short, whether the edit lies inside it or past its end, and then it grows.
      let state = EditorState.create({ doc, extensions: [markdownDialect(), blankLineHandling()] })
      const pos = state.doc.lineAt(at).to
      state = state.update({ changes: { from: pos, insert }, selection: { anchor: pos + insert.length } }).state
      expect(syntaxTree(state).length).toBeLessThan(state.doc.length)
      state = parsed(state)
      expect(syntaxTree(state).length).toBe(state.doc.length)
      expect(described(state.field(blankLinesField)), `after ${JSON.stringify(insert)}`).toEqual(described(buildBlankLines(state)))
    }
  })
})
