import { EditorState } from '@codemirror/state'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { toBlocks, toBlocksFromTree } from '@/app/functions/blocks'
import { blocksParser, markdownDialect } from '@/app/functions/markdown/dialect'
import { finishedTreeOf } from './model-tree'
import { parsed as parsedState } from '@/app/functions/markdown/parsed.test-support'

/** An editor state of `doc` parsed to its end. */
function parsed(doc: string): EditorState {
  return parsedState(EditorState.create({ doc, extensions: [markdownDialect()] }))
}

const mixed = [
  '---\ntitle: Mixed\n---\n<!-- scrivelle v1\npage:{ header:{ content:"| {{title}} | |" } }\n-->',
  '# Chapter {{title}}',
  'Some *emphasis*, **strong**, `code`, [a link](https://example.com) and [a reference][ref], www.example.org, me@example.org.',
  'A line with <u>underline</u>, ~~strike~~, [a span]{color:red background:{ color:yellow }} and a<br>break.',
  '- [x] done\n- [ ] open\n- plain\n  1. nested\n  2. list',
  '> A quote with a ![picture](images/p%20one.png "title")\n> over two lines.',
  '<!-- align:center -->\n![alone](a.png)',
  '| Name | Value |\n|:-----|------:|\n| a | {{title}} |',
  '```js\nconst x = 1\n```',
  '<div>\nraw\n</div>',
  '---',
  '[ref]: https://example.com/ref',
].join('\n\n\n')

afterEach(() => vi.restoreAllMocks())

describe('the blocks model from the editor tree', () => {
  it.each([
    ['a mixed document', mixed, false],
    ['subscript, superscript and emoji', 'H~2~O, x^2^ and :smile: here', true],
    ['a superscript that hides a picture end', '![a^]b^](x.png)', true],
    ['a superscript inside emphasis in a picture text', '![*a^]b^*](x.png)', true],
    ['front matter that never closes', '---\ntitle: A\n\nbody text', true],
    ['strikethrough only', '~~gone~~ and ~~~ not ~~~', false],
  ])('equals the model of a parse for %s', (_name, text, isParsed) => {
    const state = parsed(text)
    const tree = finishedTreeOf(state, text)
    expect(tree).not.toBeNull()
    for (const options of [{}, { images: true }]) {
      const expected = toBlocks(text, options)
      const parse = vi.spyOn(blocksParser, 'parse')
      expect(toBlocksFromTree(text, tree, options)).toEqual(expected)
      expect(parse.mock.calls.length > 0).toBe(isParsed)
      parse.mockRestore()
    }
  })

  it('takes the tree for the file text with carriage returns, and no tree for another text or an unfinished parse', () => {
    const state = parsed('# A\n\nb')
    expect(finishedTreeOf(state, '# A\r\n\r\nb')).not.toBeNull()
    expect(toBlocksFromTree('# A\r\n\r\nb', finishedTreeOf(state, '# A\r\n\r\nb'))).toEqual(toBlocks('# A\r\n\r\nb'))
    expect(finishedTreeOf(state, '# A\n\nc')).toBeNull()
    expect(finishedTreeOf(state, '\uFEFF# A\n\nb')).toBeNull()
    const long = EditorState.create({ doc: 'word *x* '.repeat(200_000), extensions: [markdownDialect()] })
    expect(finishedTreeOf(long, long.doc.toString())).toBeNull()
  })

  it('equals the model of a parse for random texts of Markdown pieces', () => {
    const pieces = ['~', '^', ':', 'ab', ' ', '\n', '\n\n', '*', '_', '[', ']', '(x.png)', '![', '`', '<u>', '</u>', '<br>', '# ', '- ', '> ', '| ', '|-|', '{color:red}', 'www.x.org', '\\', '---', '1. ']
    let seed = 11
    const next = () => ((seed = (seed * 1103515245 + 12345) >>> 0) >>> 8) / 16777216
    for (let round = 0; round < 200; round++) {
      let text = ''
      for (let count = 0; count < 40; count++) text += pieces[Math.floor(next() * pieces.length)]
      const tree = finishedTreeOf(parsed(text), text)
      expect(toBlocksFromTree(text, tree, { images: true }), text).toEqual(toBlocks(text, { images: true }))
    }
  })

  it('parses when the tree is of another text', () => {
    const tree = finishedTreeOf(parsed('# A'), '# A')
    expect(toBlocksFromTree('# B', tree)).toEqual(toBlocks('# B'))
  })
})
