import { EditorSelection, EditorState, Text, type Extension, type TransactionSpec } from '@codemirror/state'
import { history, undo } from '@codemirror/commands'
import { syntaxTree } from '@codemirror/language'
import { describe, expect, it } from 'vitest'
import { markdownDialect } from '@/app/functions/markdown/dialect'
import { blockLook, blockLookFacet } from './block-look'
import { blockAt, isBlockSettingsLine, replaceBlockSettings, setBlockSetting } from './block-settings'
import { headerGuard } from './header-guard'
import { isLooseComment } from './loose-comments'
import { locateSettingsComment, settingsCommentChange } from './settings-comment'
import { commentsShownFacet, markdownViewFacet } from './view-facets'
import { parsed } from '@/app/functions/markdown/parsed.test-support'

/** A state from a text in which "|" marks the caret (or two of them a selection). */
function stateOf(marked: string, ...extensions: Extension[]): EditorState {
  const first = marked.indexOf('|')
  const second = first < 0 ? -1 : marked.indexOf('|', first + 1)
  const doc = marked.replace(/\|/g, '')
  const selection = first < 0 ? undefined : second < 0 ? EditorSelection.single(first) : EditorSelection.single(first, second - 1)
  return parsed(EditorState.create({ doc, selection, extensions: [markdownDialect(), ...extensions] }))
}

/** A state from a text that holds pipes of its own, with the caret at `caret`. */
function plainStateOf(doc: string, caret = 0, ...extensions: Extension[]): EditorState {
  return parsed(EditorState.create({ doc, selection: { anchor: caret }, extensions: [markdownDialect(), ...extensions] }))
}

/** The text with "|" at the main selection's ends. */
function marked(state: EditorState): string {
  const { from, to } = state.selection.main
  const doc = state.doc.toString()
  return from === to ? doc.slice(0, from) + '|' + doc.slice(from) : doc.slice(0, from) + '|' + doc.slice(from, to) + '|' + doc.slice(to)
}

/** A stand-in for an editor view. */
function viewOf(state: EditorState) {
  const view = { state, dispatch: (spec: TransactionSpec) => void (view.state = parsed(view.state.update(spec).state)) }
  return view
}

const header = '---\ntitle: A\n---\n<!-- scrivelle v1 -->\n'

describe('the document settings comment in the editor', () => {
  it('locates it within the first 200 lines', () => {
    expect(locateSettingsComment(Text.of(['---', 'title: A', '---', '<!-- scrivelle v1', 'text:{ }', '-->', '']))).toEqual({
      from: 17, to: 47, number: 4, last: 6, text: '<!-- scrivelle v1\ntext:{ }\n-->',
    })
    const lines = ['<!-- scrivelle v1', ...Array.from({ length: 199 }, () => ''), '-->']
    expect(locateSettingsComment(Text.of(lines))).toBeNull()
    expect(locateSettingsComment(Text.of(lines.slice(1, -1).concat(['<!-- scrivelle v1 -->'])))).toBeNull()
  })

  it('writes, replaces and removes the comment', () => {
    const comment = '<!-- scrivelle v1 -->'
    const cases: [string, string | null, string][] = [
      ['Body', comment, `${comment}\n\nBody`],
      ['\nBody', comment, `${comment}\n\nBody`],
      ['', comment, `${comment}\n`],
      ['---\ntitle: A\n---\nBody', comment, `---\ntitle: A\n---\n${comment}\n\nBody`],
      ['---\ntitle: A\n---', comment, `---\ntitle: A\n---\n${comment}`],
      ['---\ntitle: A\n---\n', comment, `---\ntitle: A\n---\n${comment}\n`],
      ['---\ntitle: A\nBody', comment, `${comment}\n\n---\ntitle: A\nBody`],
      ['<!-- scrivelle -->\nBody', '<!-- scrivelle v1\ntext:{ }\n-->', '<!-- scrivelle v1\ntext:{ }\n-->\n\nBody'],
      ['<!-- scrivelle -->\n\nBody', comment, `${comment}\n\nBody`],
      ['<!-- scrivelle -->\n\nBody', null, 'Body'],
      ['<!-- scrivelle -->\nBody', null, 'Body'],
      ['<!-- scrivelle -->\n', null, ''],
      ['Top\n<!-- scrivelle -->', null, 'Top\n<!-- scrivelle -->'],
      ['---\ntitle: A\n---\n<!-- scrivelle -->', null, '---\ntitle: A\n---'],
      ['Body', null, 'Body'],
    ]
    for (const [text, comment, expected] of cases) {
      const doc = Text.of(text.split('\n'))
      const change = settingsCommentChange(doc, comment)
      const state = EditorState.create({ doc })
      expect(change ? state.update({ changes: change }).state.doc.toString() : text, JSON.stringify([text, comment])).toBe(expected)
    }
    expect(settingsCommentChange(Text.of(['<!-- scrivelle v1 -->', '', 'x']), '<!-- scrivelle v1 -->')).toBeNull()
    // below front matter longer than the editor reads, the comment is replaced, not written twice
    const long = Text.of(['---', 'title: A', ...Array.from({ length: 250 }, (_, i) => `k${i}: v`), '---', '<!-- scrivelle -->', 'Body'])
    expect(settingsCommentChange(long, '<!-- scrivelle v1 -->')).toEqual({ from: long.line(254).from, to: long.line(254).to, insert: '<!-- scrivelle v1 -->\n' })
  })
})

describe('the header guard', () => {
  const type = (state: EditorState, text: string) =>
    state.update({ changes: state.selection.ranges.map((r) => ({ from: r.from, to: r.to, insert: text })), selection: EditorSelection.single(state.selection.main.from + text.length), userEvent: 'input.type' }).state

  it('moves typing at the document start below the header', () => {
    const typed = type(stateOf(`|${header}\nBody`, headerGuard), 'X')
    expect(marked(typed)).toBe(`${header}X|\nBody`)
  })

  it('keeps the header when everything is selected and replaced', () => {
    const state = stateOf(`|${header}\nBody|`, headerGuard)
    expect(marked(type(state, 'New'))).toBe(`${header}New|`)
  })

  it('lets header-ending deletions and changes below the header through', () => {
    const state = stateOf(`${header}\nBo|dy`, headerGuard)
    expect(marked(type(state, 'x'))).toBe(`${header}\nBox|dy`)
  })

  it('keeps changes of the document settings, undo, redo and changes no user made', () => {
    const state = stateOf(`${header}\nBody`, headerGuard)
    for (const userEvent of ['format.document', 'undo', 'redo', undefined])
      expect(state.update({ changes: { from: 0, to: 3, insert: '+++' }, userEvent }).state.doc.toString(), String(userEvent)).toBe(`+++${header.slice(3)}\nBody`)
  })

  it('is undone as the change it became', () => {
    const state = type(stateOf(`|<!-- scrivelle v1 -->\n\nBody`, headerGuard, history()), 'X')
    expect(state.doc.toString()).toBe('<!-- scrivelle v1 -->\nX\nBody')
    const view = viewOf(state)
    undo(view as never)
    expect(view.state.doc.toString()).toBe('<!-- scrivelle v1 -->\n\nBody')
  })

  it('puts a caret in the header onto the first place after it', () => {
    const place = (text: string, ...extensions: Extension[]) =>
      marked(stateOf(text, headerGuard, ...extensions).update({ selection: { anchor: 2 } }).state)
    expect(place('<!-- scrivelle -->\n\nBody')).toBe('<!-- scrivelle -->\n\n|Body')
    expect(place('<!-- scrivelle -->\n\n\n\nBody')).toBe('<!-- scrivelle -->\n\n|\n\nBody')
    expect(place('<!-- scrivelle -->\n\n\n\nBody', markdownViewFacet.of(true))).toBe('<!-- scrivelle -->\n\n|\n\nBody')
    expect(place('<!-- scrivelle -->\n\n\nBody', markdownViewFacet.of(true))).toBe('<!-- scrivelle -->\n\n|\nBody')
    expect(place('<!-- scrivelle -->')).toBe('<!-- scrivelle -->|')
    // the Markdown view with comments shown has no guard, and leaves front matter to the user
    expect(place('<!-- scrivelle -->\nBody', markdownViewFacet.of(true), commentsShownFacet.of(true))).toBe('<!|-- scrivelle -->\nBody')
    expect(place(`${header}Body`, markdownViewFacet.of(true))).toBe(`--|${header.slice(2)}Body`)
    expect(place(`---\ntitle: A\n---\nBody`)).toBe(`---\ntitle: A\n---\n|Body`)
  })

  it('never joins the comment to the front matter above it in the Markdown view', () => {
    const state = stateOf(`${header}\nBody`, headerGuard, markdownViewFacet.of(true))
    const next = state.update({ changes: { from: 16, to: 17 }, userEvent: 'delete.forward' }).state
    expect(next.doc.toString()).toBe(`${header}\nBody`)
    const wider = state.update({ changes: { from: 14, to: 17 }, userEvent: 'delete.forward' }).state
    expect(wider.doc.toString()).toBe(`---\ntitle: A\n-\n<!-- scrivelle v1 -->\n\nBody`)
  })

  it('appends below a header that ends the document on a line of its own', () => {
    const state = stateOf('<!-- scrivelle v1 -->|', headerGuard)
    expect(marked(type(state, 'X'))).toBe('<!-- scrivelle v1 -->\nX|')
  })
})

describe('block settings comments in the editor', () => {
  it('finds the block at the caret with its key, comment, settings and prefix', () => {
    const cases: [string, object | null][] = [
      ['<!-- align:center -->\nPara|graph', { key: 'text', from: 22, line: 1, settings: { align: 'center' }, prefix: '' }],
      ['<!-- align:ce|nter -->\nParagraph', { key: 'text', from: 22, line: 1, settings: { align: 'center' }, prefix: '' }],
      ['# Ti|tle', { key: 'heading.1', from: 0, line: null, settings: {}, prefix: '' }],
      ['#|', { key: 'text', from: 0, line: null, settings: {}, prefix: '' }],
      ['<!-- align:center size:2 -->\nPara|graph', { key: 'text', from: 29, line: null, settings: {}, prefix: '' }],
      ['- [ ] t|ask', { key: 'list.task', from: 0, line: null, settings: {}, prefix: '' }],
      ['> quo|te\n>\n> ![a](p.png)', { key: 'quote', from: 0, line: null, settings: {}, prefix: '' }],
      ['> quote\n>\n> <!-- align:left -->\n> ![a](p|.png)', { key: 'image', from: 32, line: 3, settings: { align: 'left' }, prefix: '> ' }],
      ['> quote\n>\n> <!-- align:l|eft -->\n> ![a](p.png)', { key: 'image', from: 32, line: 3, settings: { align: 'left' }, prefix: '> ' }],
      ['<!-- margin:{ top:1 } -->\n> quote\n>\n> ![a](p.pn|g)', { key: 'image', from: 36, line: null, settings: {}, prefix: '> ' }],
      ['<!-- margin:{ top:1 } -->\n> quo|te\n> ![a](p.png)', { key: 'quote', from: 26, line: 1, settings: { margin: { top: 1 } }, prefix: '' }],
      ['---\ntitle: |A\n---', null],
      ['***|', null],
    ]
    for (const [text, expected] of cases) {
      const state = stateOf(text)
      const block = blockAt(state, state.selection.main.head)
      expect(block && { ...block, line: block.line?.number ?? null }, text).toEqual(expected)
    }
  })

  it('lets a table in a list item and a quoted picture own a comment, but not a quoted paragraph', () => {
    const state = plainStateOf('- item\n  <!-- align:center -->\n  | a |\n  |---|\n\n> <!-- align:center -->\n> text\n\n> <!-- align:center -->\n> ![a](p.png)')
    expect([2, 6, 9].map((line) => isBlockSettingsLine(state, line))).toEqual([true, false, true])
  })

  it('tells loose comments from settings comments in each view', () => {
    const text = '<!-- scrivelle v1 -->\n\n<!-- align:center -->\nText\n\n<!-- align:center size:2 -->\nMore'
    const kinds = (...extensions: Extension[]) => {
      const state = stateOf(text, ...extensions)
      const found: boolean[] = []
      syntaxTree(state).iterate({ enter: (node) => void (node.name === 'CommentBlock' && found.push(isLooseComment(state, node.node))) })
      return found
    }
    expect(kinds()).toEqual([false, false, true])
    expect(kinds(markdownViewFacet.of(true))).toEqual([false, true, true])
    expect(kinds(markdownViewFacet.of(true), commentsShownFacet.of(true))).toEqual([false, false, false])
  })

  it('sets, replaces and removes a block setting through its comment line', () => {
    const view = viewOf(stateOf('Intro\n\nPara|graph'))
    setBlockSetting(view, 'align', 'center')
    expect(marked(view.state)).toBe('Intro\n\n<!-- align:center -->\nPara|graph')
    setBlockSetting(view, 'margin.top', 1.5)
    expect(marked(view.state)).toBe('Intro\n\n<!-- margin:{ top:1.5 } align:center -->\nPara|graph')
    setBlockSetting(view, 'size', 3)
    expect(view.state.doc.line(3).text).toBe('<!-- margin:{ top:1.5 } align:center -->')
    setBlockSetting(view, 'align', null)
    setBlockSetting(view, 'margin.top', null)
    expect(marked(view.state)).toBe('Intro\n\nPara|graph')
    const table = viewOf(plainStateOf('<!-- align:center column:{ 2:{ color:red } } -->\n| a | b|\n|---|---|'))
    replaceBlockSettings(table, { border: { style: 'none' }, column: { 1: { color: 'blue' } } })
    expect(table.state.doc.line(1).text).toBe('<!-- border:{ style:none } column:{ 2:{ color:red } } -->')
  })

  it('gives a block look only for settings beyond column and row looks', () => {
    const state = EditorState.create({ extensions: blockLookFacet.of((key) => ({ class: `own-${key}`, style: '' })) })
    expect(blockLook(state, 'table', { column: { 2: { color: 'red' } } })).toBeNull()
    expect(blockLook(state, 'table', { align: 'center' })).toEqual({ class: 'own-table', style: '' })
  })
})

describe('the header guard under random edits', () => {
  /** A small seeded generator, so that a failing case can be run again. */
  function random(seed: number): () => number {
    let value = seed
    return () => ((value = (Math.imul(value, 1103515245) + 12345) >>> 0) / 4294967296)
  }

  // In the Markdown view the front matter stays editable, so cutting its closing line may
  // legitimately end the comment's place; there only texts without front matter are tried.
  // Its 800 edits, each on a state of its own, take long on a busy machine: hence its own bound.
  it('never lets an ordinary edit change the header, in either guarded view', () => {
    const next = random(42)
    const pick = <T,>(items: readonly T[]) => items[Math.floor(next() * items.length)]
    const texts = [`${header}\nBody\n\nMore`, '<!-- scrivelle v1\ntext:{ }\n-->\n\n\n\nBody', '<!-- scrivelle v1 -->', '---\ntitle: A\n---\nBody']
    const inserts = ['', 'x', '\n', '\n\n', '<!-- ', '-->', '---\n']
    const events = ['input.type', 'delete.backward', 'input.paste', 'move.drop']
    for (const view of [[], [markdownViewFacet.of(true)]]) {
      for (let round = 0; round < 400; round++) {
        const doc = pick(view.length ? texts.filter((text) => !text.startsWith('---')) : texts)
        const state = EditorState.create({ doc, extensions: [markdownDialect(), headerGuard, EditorState.allowMultipleSelections.of(true), ...view] })
        const length = state.doc.length
        const cut = () => Math.floor(next() * (length + 1))
        const changes = Array.from({ length: 1 + Math.floor(next() * 3) }, () => {
          const [from, to] = [cut(), cut()].sort((a, b) => a - b)
          return { from, to, insert: pick(inserts) }
        })
        const before = locateSettingsComment(state.doc)?.text
        const newLength = state.changes(changes).newLength
        const selection = next() < 0.5 ? { anchor: Math.floor(next() * (newLength + 1)) } : { anchor: 0, head: newLength }
        const after = state.update({ changes, userEvent: pick(events), selection }).state
        expect(locateSettingsComment(after.doc)?.text, JSON.stringify({ doc: state.doc.toString(), changes })).toBe(before)
        if (view.length === 0 && state.doc.toString().startsWith('---\n')) expect(after.doc.toString().startsWith('---\ntitle: A\n---\n')).toBe(true)
      }
    }
  }, 120_000)
})
