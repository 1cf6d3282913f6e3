import { describe, expect, it } from 'vitest'
import { toBlocks } from '@/app/functions/blocks'
import { bodyHtml } from './html'
import { writeText } from './text'
import { flatBlocks, tabbedTaskMark } from './flat'

describe('plain text', () => {
  it.each([
    ['items of one list one line apart, the next paragraph a blank line', '- a\n- b\n\nnext', '• a\n• b\n\nnext'],
    ['numbers, nesting and task boxes', '3. one\n   - inner\n\n- [x] done', '3. one\n\t• inner\n\n☑ done'],
    ['a table as tab-separated rows, a break in a cell one blank', '| a | b |\n| --- | --- |\n| c<br>d | e |', 'a\tb\nc d\te'],
    ['code keeps its text; rules give nothing', '```\nx  y\n```\n\n---', 'x  y'],
  ])('%s', (_name, markdown, text) => {
    expect(writeText(toBlocks(markdown))).toBe(text)
  })
})

describe('body HTML', () => {
  it('writes marks inside out, with the link outermost, and escapes text', () => {
    expect(bodyHtml(toBlocks('[**a** x<y](http://x?a&b)'))).toBe('<p><a href="http://x?a&amp;b"><strong>a</strong></a><a href="http://x?a&amp;b"> x&lt;y</a></p>')
  })

  it('gives a table with fit columns neither widths nor a colgroup, and others both', () => {
    expect(bodyHtml(toBlocks('| a | b |\n|-|-|'))).not.toMatch(/colgroup|width/)
    expect(bodyHtml(toBlocks('| a | b |\n|----------|--------------------|'))).toMatch(/<table style="width: 50\.0%">\n<colgroup><col style="width: 33\.3%"><col style="width: 66\.7%"><\/colgroup>/)
  })
})

describe('task marks for tab stops', () => {
  it('turns the box and its blank into the box and a tab, and leaves other runs alone', () => {
    const [task, plain] = flatBlocks(toBlocks('- [x] done\n\nplain')).paragraphs.map((item) => (item.type === 'paragraph' ? item.runs : []))
    expect(tabbedTaskMark(task).map((run) => ('text' in run ? run.text : ''))).toEqual(['☑\t', 'done'])
    expect(tabbedTaskMark(plain)).toBe(plain)
  })
})
