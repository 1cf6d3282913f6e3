import { describe, expect, it } from 'vitest'
import { createBlocksModeler, toBlocks } from './index'
import { LineIndex } from './build'
import { changedRange } from './incremental'

const sample = [
  '---',
  'title: Sample',
  'author: Ann',
  '---',
  '<!-- scrivelle v1',
  'page:{ header:{ content:"| {{title}} | | x |\\n| :--- | :---: | ---: |" } }',
  '-->',
  '# Heading {{title}}',
  '',
  'Some *emphasis*, **strong**, `code`, a [link](https://example.com) and [a reference][ref].',
  'A second line with <u>underline</u>, ~~strike~~ and [a span]{color:red}.',
  '',
  '<!-- text: { align: center } -->',
  'A centred paragraph by {{author}}.',
  '',
  '',
  '',
  '- [x] done',
  '- [ ] open',
  '- plain item',
  '  1. nested',
  '  2. list',
  '',
  '> A quote with ![picture](images/p%20one.png "title")',
  '> over two lines.',
  '',
  'Setext heading',
  '---',
  '',
  '| Name | Value |',
  '|:-----|------:|',
  '| a | {{title}} |',
  '',
  '```js',
  'const x = 1',
  '```',
  '',
  '![alone](alone.png)',
  '',
  '***',
  '',
  '[ref]: https://example.com/ref',
  '',
].join('\n')

/** A small deterministic random source, so that a failure repeats. */
function random(seed: number): () => number {
  let state = seed
  return () => {
    state = (state * 1103515245 + 12345) & 0x7fffffff
    return state / 0x7fffffff
  }
}

// Besides marks, pieces that make earlier lines read anew: indented continuations after blank
// lines, heading underlines, table delimiter rows and settings comments.
const pieces = ['a', ' ', '\n', '\n\n', '#', '# ', '- ', '> ', '|', '`', '```', '*', '**', '[', ']', '(x)', '{{title}}', '<!--', '-->', '1. ', '---', '[ref]: y', '&#123;&#123;title}}', '\n  b', '\n    c', '\n===', '\n--|--', '\n<!-- align:center -->\n']

describe('the blocks model kept across edits', () => {
  it('equals the model built from scratch after every one of many random edits', () => {
    const next = random(7)
    // The long text has a tree deep enough that its top-level nodes sit in nested groups.
    const long = Array.from({ length: 40 }, (_, index) => `Paragraph ${index}\n\n- item ${index}\n\n\n`).join('') + sample
    for (const [options, start] of [[{}, sample], [{ images: true }, sample], [{}, long]] as const) {
      const modeler = createBlocksModeler(options)
      let text = start
      expect(modeler.model(text)).toEqual(toBlocks(text, options))
      for (let step = 0; step < 250; step++) {
        const at = Math.floor(next() * (text.length + 1))
        if (next() < 0.4) {
          const to = Math.min(text.length, at + 1 + Math.floor(next() * 12))
          text = text.slice(0, at) + text.slice(to)
        } else {
          text = text.slice(0, at) + pieces[Math.floor(next() * pieces.length)] + text.slice(at)
        }
        const model = modeler.model(text)
        const fresh = toBlocks(text, options)
        if (JSON.stringify(model) !== JSON.stringify(fresh)) expect({ step, text, model }).toEqual({ step, text, model: fresh })
      }
    }
  })

  it('stays equal to the model built from scratch over thousands of keystrokes', () => {
    // Each keystroke builds a few blocks anew; after enough of them the modeler starts afresh.
    const modeler = createBlocksModeler()
    let text = sample
    for (let step = 0; step < 3000; step++) {
      // Types an "x" before the paragraph, then takes it back.
      const at = text.indexOf('A centred')
      text = step % 2 === 0 ? text.slice(0, at) + 'x' + text.slice(at) : text.slice(0, at - 1) + text.slice(at)
      const model = modeler.model(text)
      if (step % 500 === 499) expect(model).toEqual(toBlocks(text))
    }
  })

  it.each([
    ['a settings comment edited above an unchanged paragraph', 'center', 'right'],
    ['a reference definition edited far below its links', 'example.com/ref', 'example.org/ref'],
    ['the first heading that gives the title', '# Heading {{title}}', '# Changed'],
    ['the front matter', 'author: Ann', 'author: Bo'],
  ])('follows %s', (_name, from, to) => {
    const plain = sample.replace('title: Sample\n', '')
    const modeler = createBlocksModeler()
    modeler.model(plain)
    const edited = plain.replace(from, to)
    expect(modeler.model(edited)).toEqual(toBlocks(edited))
  })

  it('keeps the blocks before a change and moves those after it', () => {
    const modeler = createBlocksModeler()
    const before = modeler.model(sample)
    const table = before.blocks.find((block) => block.type === 'table')!
    const tableBefore = JSON.stringify(table)
    const at = sample.indexOf('Setext heading')
    const edited = sample.slice(0, at) + 'New ' + sample.slice(at)
    const after = modeler.model(edited)
    const index = before.blocks.findIndex((block) => block.type === 'heading' && block.level === 2)
    expect(after.blocks.slice(0, index)).toEqual(before.blocks.slice(0, index))
    // Blocks without variables are the same objects; filled ones are filled anew.
    const kept = before.blocks.slice(0, index).filter((block) => block.type !== 'empty' && !JSON.stringify(block).match(/Sample|Ann/))
    expect(kept.length).toBeGreaterThan(3)
    for (const block of kept) expect(after.blocks).toContain(block)
    // The blocks after the change are the same objects too, read at their new places.
    expect(after.blocks).toContain(table)
    expect(table.type === 'table' && table.froms[0][0]).toBe(edited.indexOf('Name |'))
    expect(JSON.parse(tableBefore)).toEqual({ ...table, froms: table.type === 'table' && table.froms.map((row) => row.map((pos) => pos - 4)) })
    expect(after).toEqual(toBlocks(edited))
  })

  it('lets a reader set the positions of kept blocks like those of plain ones', () => {
    const modeler = createBlocksModeler()
    modeler.model(sample)
    const model = modeler.model('x' + sample)
    const paragraph = model.blocks.find((block) => block.type === 'paragraph')!
    const table = model.blocks.find((block) => block.type === 'table')!
    if (paragraph.type !== 'paragraph' || table.type !== 'table') throw new Error('no paragraph or table')
    paragraph.from = 5
    table.froms = [[1, 2]]
    expect([paragraph.from, table.froms]).toEqual([5, [[1, 2]]])
  })

  it.each([
    ['a\nb\nc', 'a\nbx\nc'],
    ['a\nb\nc', 'a\n\n\nb\nc'],
    ['a\nb\nc\nd', 'a\nd'],
    ['\n\n', '\n'],
    ['abc', 'a\nb\nc'],
    ['a\nb', ''],
  ])('finds the line starts of %j edited into %j from the old ones', (a, b) => {
    expect([...new LineIndex(a).edited(b, changedRange(a, b)).starts]).toEqual([...new LineIndex(b).starts])
  })

  it('finds the one changed stretch between two texts', () => {
    expect(changedRange('abcdef', 'abXdef')).toEqual({ fromA: 2, toA: 3, fromB: 2, toB: 3 })
    expect(changedRange('aaa', 'aaaa')).toEqual({ fromA: 3, toA: 3, fromB: 3, toB: 4 })
    expect(changedRange('abc', '')).toEqual({ fromA: 0, toA: 3, fromB: 0, toB: 0 })
  })
})
