import { insertNewlineContinueMarkup } from '@codemirror/lang-markdown'
import { EditorSelection, EditorState, type Transaction } from '@codemirror/state'
import { describe, expect, it } from 'vitest'
import { markdownDialect } from '@/app/functions/markdown/dialect'
import type { Rule } from './block-context'
import { lineBreakEnter, newParagraphSwitch, orderedTaskEnter } from './enter-rules'
import { parsed } from '@/app/functions/markdown/parsed.test-support'

/** Runs `rule` on `marked` ("|" for the caret) and answers the text with the caret, or null when the rule passed. */
function run(rule: Rule, marked: string, isParagraph = true): string | null {
  const caret = marked.indexOf('|')
  const state = parsed(EditorState.create({
    doc: marked.replace('|', ''),
    selection: EditorSelection.cursor(caret),
    extensions: [markdownDialect(), newParagraphSwitch.of(() => isParagraph)],
  }))
  let result: Transaction | null = null
  if (!rule({ state, dispatch: (tr) => (result = tr) })) return null
  const next = (result as Transaction | null)!.state
  const head = next.selection.main.head
  return next.sliceDoc(0, head) + '|' + next.sliceDoc(head)
}

describe('the Markdown language the Enter rules build on', () => {
  // orderedTaskEnter adds the open box itself; a library that already continues it would write two.
  it('continues a numbered task without its box', () => {
    expect(run(insertNewlineContinueMarkup, '1. [ ] buy|')).toBe('1. [ ] buy\n2. |')
  })
})

describe('orderedTaskEnter', () => {
  it.each([
    ['1. [x] buy|', '1. [x] buy\n2. [ ] |'],
    ['1) [ ] a|\n2) [ ] b', '1) [ ] a\n2) [ ] |\n3) [ ] b'],
  ])('%j gives %j', (before, after) => expect(run(orderedTaskEnter, before)).toBe(after))

  it('leaves bullet tasks and numbered items without a box to the next rules', () => {
    expect(run(orderedTaskEnter, '- [ ] a|')).toBeNull()
    expect(run(orderedTaskEnter, '1. a|')).toBeNull()
  })
})

describe('lineBreakEnter', () => {
  it('only acts while line breaks are preferred', () => {
    expect(run(lineBreakEnter, 'one|', true)).toBeNull()
    expect(run(lineBreakEnter, 'one|', false)).toBe('one\n|')
  })

  it('turns the line break before a blank line into a paragraph break', () => {
    expect(run(lineBreakEnter, 'one\n|', false)).toBe('one\n\n|\n')
  })
})
