import { ensureSyntaxTree } from '@codemirror/language'
import { EditorState } from '@codemirror/state'
import { highlightTree } from '@lezer/highlight'
import { describe, expect, it } from 'vitest'
import { markdownDialect } from '../functions/markdown/dialect'
import { markdownHighlightStyle, textHighlightStyle } from './highlight'
import { highlightStretch } from './viewport-highlight'

const text = [
  '---',
  'title: T',
  '---',
  '# Heading *with emphasis*',
  '',
  'Some **strong** and `code`, a [link](https://example.com) and ~~gone~~.',
  '',
  '```js',
  'const x = 1 // note',
  '```',
  '',
  '> a quote with *emphasis*',
  '> over two lines',
  '',
  '- item **one**',
  '  - nested `two`',
  '- [ ] task *three*',
  '',
  '1. number [link](x)',
  '2. <u>under</u>',
  '',
  '<!-- a comment -->',
  '',
  'End.',
].join('\n')

describe('highlightStretch', () => {
  const state = EditorState.create({ doc: text, extensions: [markdownDialect()] })
  const tree = ensureSyntaxTree(state, state.doc.length, 5000)!
  const stretches: [number, number][] = [
    [0, text.length],
    [text.indexOf('# Heading') + 4, text.indexOf('strong') + 3],
    [text.indexOf('const'), text.indexOf('note')],
    [text.indexOf('quote'), text.indexOf('nested')],
    [text.indexOf('End'), text.length],
    [text.indexOf('one'), text.indexOf('three') + 2],
    [text.indexOf('nested') + 2, text.indexOf('under')],
    [5, 5],
  ]
  it.each(stretches)('gives what the whole-tree walk gives between %i and %i', (from, to) => {
    for (const style of [textHighlightStyle, markdownHighlightStyle]) {
      const whole: string[] = []
      const visible: string[] = []
      highlightTree(tree, style, (a, b, classes) => whole.push(`${a}-${b}:${classes}`), from, to)
      highlightStretch(tree, style, from, to, (a, b, classes) => visible.push(`${a}-${b}:${classes}`))
      expect(visible).toEqual(whole)
    }
  })
})
