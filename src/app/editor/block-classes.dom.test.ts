// @vitest-environment jsdom
import { EditorState } from '@codemirror/state'
import { EditorView } from '@codemirror/view'
import { afterEach, describe, expect, it } from 'vitest'
import { markdownDialect } from '../functions/markdown/dialect'
import { blockClassPlugin } from './block-classes'
import { parsed, withClockStopped } from '@/app/functions/markdown/parsed.test-support'

let view: EditorView | null = null
afterEach(() => view?.destroy())

function mount(doc: string): EditorView {
  const created = EditorState.create({ doc, extensions: [markdownDialect(), blockClassPlugin] })
  view = new EditorView({ state: parsed(created), parent: document.body })
  return view
}

const lineClasses = (editor: EditorView) => [...editor.contentDOM.querySelectorAll('.cm-line')].map((line) => line.className.replace(/^cm-line ?/, ''))

describe('blockClassPlugin', () => {
  it('draws the block classes on the lines, code lines without spelling checks', () => {
    const editor = mount('# Title\n\n```\ncode\n```')
    expect(lineClasses(editor)).toEqual([
      'cm-block cm-block--heading cm-block--level-1 cm-block-first cm-block-last cm-before--code',
      '',
      'cm-block cm-block--code cm-block-first cm-after--heading',
      'cm-block cm-block--code',
      'cm-block cm-block--code cm-block-last',
    ])
    expect(editor.contentDOM.querySelectorAll('[spellcheck="false"].cm-line')).toHaveLength(3)
  })

  it('redraws at once when a change adds a line', () => {
    const editor = mount('a')
    // The list is drawn from the tree the change leaves, however long its parse takes here.
    withClockStopped(() => editor.dispatch({ changes: { from: 1, insert: '\n\n- b' } }))
    expect(lineClasses(editor)[2]).toContain('cm-block--listItem cm-list--bullet')
  })
})
