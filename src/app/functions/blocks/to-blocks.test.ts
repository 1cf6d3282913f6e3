import { describe, expect, it } from 'vitest'
import { columnFractions, imagePaths, rowOf, runsText, toBlocks, type Block, type Run } from './index'

/** Runs written short: marks as letters after the text, for tables of cases. */
function short(runs: Run[]): string[] {
  return runs.map((run) => {
    if ('isBreak' in run) return '⏎'
    const marks = [
      run.isBold && 'b',
      run.isItalic && 'i',
      run.isStrike && 's',
      run.isUnderline && 'u',
      run.isCode && 'c',
      run.link && `→${run.link}`,
      run.color && `color:${run.color}`,
      run.background && `bg:${run.background}`,
      run.image && `img:${run.image.path}|${run.image.title}`,
    ].filter(Boolean)
    return marks.length ? `${run.text} [${marks.join(' ')}]` : run.text
  })
}

/** The blocks written short: type and the main fields, nested blocks inside. */
function outline(blocks: Block[]): unknown[] {
  return blocks.map((block) => {
    switch (block.type) {
      case 'heading':
        return [`h${block.level}`, ...short(block.runs)]
      case 'paragraph':
        return ['p', ...short(block.runs)]
      case 'quote':
        return ['quote', outline(block.blocks)]
      case 'list':
        return [
          `list ${block.kind ?? 'nested'} ${block.isOrdered ? 'ordered' : 'bullets'} from ${block.start}`,
          block.items.map((item) => [item.task, outline(item.blocks)]),
        ]
      case 'code':
        return ['code', block.text]
      case 'image':
        return ['image', block.path, block.alt, block.title]
      case 'table':
        return ['table', block.rows.map((row) => row.map((cell) => short(cell).join('')))]
      default:
        return [block.type]
    }
  })
}

const blocksOf = (text: string, options = {}) => outline(toBlocks(text, options).blocks)

describe('toBlocks: block kinds', () => {
  it.each([
    ['front matter and the settings comment give no block', '---\ntitle: T\n---\n<!-- scrivelle v1 -->\n# A', [['h1', 'A']]],
    ['three blank lines between paragraphs are one empty block', 'a\n\n\n\nb', [['p', 'a'], ['empty'], ['p', 'b']]],
    ['two blank lines at the start are one empty block', '\n\na', [['empty'], ['p', 'a']]],
    ['no empty blocks after the last node', 'a\n\n\n\n\n', [['p', 'a']]],
    ['closing heading marks go', '## Title ##', [['h2', 'Title']]],
    ['setext heading', 'Title\n---', [['h2', 'Title']]],
    ['a thematic break', '***', [['rule']]],
    ['an HTML block as raw text', '<div>\n*x*\n</div>', [['p', '<div>', '⏎', '*x*', '⏎', '</div>']]],
    ['a loose comment and a link definition give nothing', '<!-- note -->\n\n[a]: b\n\ntext', [['p', 'text']]],
    ['a quote of blocks', '> # A\n> b\n> c', [['quote', [['h1', 'A'], ['p', 'b', '⏎', 'c']]]]],
    ['carriage returns read as line feeds', '# A\r\n\r\nb  \r\nc\r\n\r\n```\r\nx\r\n```', [['h1', 'A'], ['p', 'b', '⏎', 'c'], ['code', 'x']]],
    ['an unclosed front matter is text, not an empty document', '---\ntitle: A\n\nbody', [['rule'], ['p', 'title: A'], ['p', 'body']]],
  ])('%s', (_name, text, expected) => {
    expect(blocksOf(text)).toEqual(expected)
  })
})

describe('toBlocks: lists', () => {
  it('splits a top-level list by kind, with task states and raised starts', () => {
    expect(blocksOf('- [x] done\n- [ ] open\n- plain')).toEqual([
      ['list task bullets from 1', [[true, [['p', 'done']]], [false, [['p', 'open']]]]],
      ['list bullet bullets from 3', [[null, [['p', 'plain']]]]],
    ])
  })

  it('keeps a nested list whole, its kind null', () => {
    expect(blocksOf('- a\n  1. x\n  2. y')).toEqual([
      ['list bullet bullets from 1', [[null, [['p', 'a'], ['list nested ordered from 1', [[null, [['p', 'x']]], [null, [['p', 'y']]]]]]]]],
    ])
  })

  it('starts ordered lists at their first number and gives empty blocks between items', () => {
    expect(blocksOf('7. a\n\n\n\n8. b')).toEqual([['list number ordered from 7', [[null, [['p', 'a'], ['empty']]], [null, [['p', 'b']]]]]])
  })

  it('starts a task line after its box', () => {
    const [list] = toBlocks('- [x] done').blocks
    expect(list.type === 'list' && list.items[0].blocks[0]).toMatchObject({ type: 'paragraph', from: 5 })
  })
})

describe('toBlocks: runs', () => {
  it.each([
    ['breaks from <br> and hard breaks', 'a<br><br>b\n\na  \nb\n\na\\\nb', [['p', 'a', '⏎', 'b'], ['p', 'a', '⏎', 'b'], ['p', 'a', '⏎', 'b']]],
    ['a soft break', 'a\nb', [['p', 'a', '⏎', 'b']]],
    ['nested marks', '***a*** ~~s~~ <u>u</u> `c`', [['p', 'a [b i]', ' ', 's [s]', ' ', 'u [u]', ' ', 'c [c]']]],
    ['inline code loses one blank at each end, unless it is all blanks', '`` `x` `` and `  `', [['p', '`x` [c]', ' and ', '   [c]']]],
    ['a full reference link, labels compared loosely', '[x][Ref  One]\n\n[ref one]: <x.html>', [['p', 'x [→x.html]']]],
    ['a shortcut and a collapsed reference', '[ref] [ref][]\n\n[ref]: a.html', [['p', 'ref [→a.html]', ' ', 'ref [→a.html]']]],
    ['a repeated definition keeps the first address', '[x]\n\n[x]: first.html\n[x]: second.html', [['p', 'x [→first.html]']]],
    ['an unresolved reference keeps its brackets', '[x][nope] and [y]', [['p', '[x][nope] and [y]']]],
    ['inline links lose angle brackets and escapes', '[a](<b c>) [d](e\\_f)', [['p', 'a [→b c]', ' ', 'd [→e_f]']]],
    ['autolinks and bare addresses', '<http://a.b> <me@x.org> www.c.d', [['p', 'http://a.b [→http://a.b]', ' ', 'me@x.org [→mailto:me@x.org]', ' ', 'www.c.d [→http://www.c.d]']]],
    ['entities', '&#65; &#x42; &#0; &#x110000; &#xD800; &#56320; &amp;&lt;&gt;&quot;&apos; &copy;', [['p', 'A B \ufffd \ufffd \ufffd \ufffd &<>"\' &copy;']]],
    ['escapes', '\\*not\\* \\\\', [['p', '*not* \\']]],
    ['subscript, superscript and emoji are plain text', '~x~ ^y^ :smile:', [['p', '~x~ ^y^ :smile:']]],
    ['comments and other tags give nothing', 'a<!-- c --><span>b</span>', [['p', 'ab']]],
    ['spans give colours', '[red]{color:red}', [['p', 'red [color:red]']]],
    ['a highlight gives its text colour', '[hi]{background:{ color:yellow }}', [['p', 'hi [color:#1d1d1f bg:yellow]']]],
    ['a picture run', '![p](a%20b.png "T")', [['p', 'p [img:a b.png|T]']]],
    ['a picture by reference', 'x ![p][r]\n\n[r]: q.png', [['p', 'x ', 'p [img:q.png|]']]],
  ])('%s', (_name, text, expected) => {
    expect(blocksOf(text)).toEqual(expected)
  })

  it('draws transparent highlights pale, without a text colour', () => {
    expect(blocksOf('[hi]{background:{ color:yellow }}', { isHighlightTransparent: true })).toEqual([['p', 'hi [bg:#fff1a9]']])
  })

  it('gives runsText with breaks as line breaks and pictures as their text', () => {
    const [block] = toBlocks('a ![alt](p.png)  \n*b*').blocks
    expect(block.type === 'paragraph' && runsText(block.runs)).toBe('a alt\nb')
  })
})

describe('toBlocks: pictures', () => {
  it('turns a lone picture into a picture block only with images', () => {
    expect(blocksOf('![p](a%20b.png)', { images: true })).toEqual([['image', 'a b.png', 'p', '']])
    expect(blocksOf('![p](a%20b.png)')).toEqual([['p', 'p [img:a b.png|]']])
    expect(blocksOf('- ![p](a.png)', { images: true })).toEqual([['list bullet bullets from 1', [[null, [['p', 'p [img:a.png|]']]]]]])
  })

  it('selects light and dark variants', () => {
    const model = toBlocks('![p](img/photo.png)\n\n<!-- theme:{ separate:none } -->\n![q](q.png)', {
      images: true,
      imageThemes: { separate: true, light: '*', dark: '*.dark' },
      withDark: true,
    })
    expect(model.blocks[0]).toMatchObject({ path: 'img/photo.png', darkPath: 'img/photo.dark.png' })
    expect(model.blocks[1]).not.toHaveProperty('darkPath')
  })

  it('lists every picture path once, running rows included', () => {
    const text = [
      '<!-- scrivelle v1',
      'page:{ footer:{ content:"| ![l](logo.png) |\\n| --- |" } }',
      '-->',
      '![a](a.png)',
      '',
      '> ![b](b.png) ![a](a.png)',
      '',
      '| ![c](c.png) |',
      '| --- |',
    ].join('\n')
    expect(imagePaths(toBlocks(text, { images: true }))).toEqual(['a.png', 'b.png', 'c.png', 'logo.png'])
  })
})

describe('toBlocks: code', () => {
  it.each([
    ['a fenced block loses its fences and its own indentation', '  ```js\n  a\n    b\n c\n  ```', 'a\n  b\nc'],
    ['inside a quote', '> ```\n> x\n>   y\n> ```', 'x\n  y'],
    ['an indented block keeps deeper indentation', '      a\n    b', '  a\nb'],
    ['an empty fenced block', '```\n```', ''],
    ['an unclosed fence runs to the end', '```\nx', 'x'],
  ])('%s', (_name, text, code) => {
    const find = (blocks: Block[]): Block | undefined =>
      blocks.find((block) => block.type === 'code') ?? blocks.flatMap((block) => (block.type === 'quote' ? [find(block.blocks)] : []))[0]
    expect(find(toBlocks(text).blocks)).toMatchObject({ type: 'code', text: code })
  })

  it('leaves placeholders in code alone and fills them elsewhere', () => {
    const text = '---\nauthor: Ann\n---\n# Doc\n\n{{title}} by {{ author }} `{{author}}` {{nope}} {{file.name}}\n\n```\n{{author}}\n```'
    expect(blocksOf(text, { file: 'f.md' })).toEqual([
      ['h1', 'Doc'],
      ['p', 'Doc by Ann ', '{{author}} [c]', ' {{nope}} f.md'],
      ['code', '{{author}}'],
    ])
  })
})

describe('toBlocks: tables', () => {
  it('reads alignment, dashes and pads short rows', () => {
    const [table] = toBlocks('| a | b |\n|:-|--:|\n| c |').blocks
    expect(table).toMatchObject({ type: 'table', align: ['left', 'right'], dashes: [1, 2], froms: [[2, 6], [21, 21]] })
    expect(table.type === 'table' && table.rows.map((row) => row.map((cell) => runsText(cell)))).toEqual([
      ['a', 'b'],
      ['c', ''],
    ])
  })

  it.each([
    ['a table without header', '| --- | --- |\n| a | b |', { hasHeader: false, dashes: [3, 3] }],
    ['more header cells than delimiter cells', 'a | b | c\n--- | ---', { align: [null, null, null], dashes: [3, 3, 3] }],
    ['single dashes pad with one', '| a | b | c |\n| - | - |', { dashes: [1, 1, 1] }],
    ['a missing cell between two pipes', '| a | | b |\n| --- | --- | --- |', { align: [null, null, null] }],
  ])('%s', (_name, text, expected) => {
    expect(toBlocks(text).blocks[0]).toMatchObject(expected)
  })

  it('gives cell looks from the table comment', () => {
    const [, table] = toBlocks('x\n<!-- column:{ 2:{ color:red } } row:{ 2:{ color:blue } } -->\n| a | b |\n| - | - |\n| c | d |').blocks
    expect(table).toMatchObject({
      settings: { column: { 2: { color: 'red' } } },
      looks: [
        [null, { color: 'red' }],
        [{ color: 'blue' }, { color: 'blue' }],
      ],
    })
  })
})

describe('toBlocks: settings', () => {
  it('gives every list split from one list the comment above it', () => {
    const blocks = toBlocks('x\n<!-- align:center -->\n- [ ] a\n- b').blocks
    expect(blocks.slice(1).map((block) => (block as { settings?: unknown }).settings)).toEqual([{ align: 'center' }, { align: 'center' }])
  })

  it('reads the comment above a heading of bare marks for a heading', () => {
    expect(toBlocks('x\n<!-- font:{ size:2 } -->\n##').blocks[1]).toMatchObject({ type: 'heading', level: 2, settings: { font: { size: 2 } } })
  })

  it('gives a quoted picture its comment, but not a quoted paragraph', () => {
    const [quote] = toBlocks('x\n\n> <!-- align:center -->\n> ![p](p.png)\n>\n> <!-- align:center -->\n> text', { images: true }).blocks.slice(1)
    expect(quote.type === 'quote' && quote.blocks.map((block) => [block.type, (block as { settings?: unknown }).settings])).toEqual([
      ['image', { align: 'center' }],
      ['paragraph', undefined],
    ])
  })

  it('gives no settings to a block on the first line or under an ordinary comment', () => {
    expect(toBlocks('# A').blocks[0]).not.toHaveProperty('settings')
    expect(toBlocks('<!-- just a note -->\n# A').blocks[0]).not.toHaveProperty('settings')
    expect(toBlocks('x\n<!-- align:center size:2 -->\ntext').blocks[1]).not.toHaveProperty('settings')
  })
})

describe('running rows', () => {
  it('reads header, footer and first-page rows from the settings comment', () => {
    const text = '<!-- scrivelle v1\npage:{ header:{ content:"| {{title}} |  | {{page.number}} |\\n| :--- | :---: | ---: |" first:"" } }\n-->\nx'
    const { running } = toBlocks(text)
    expect(running.header?.align).toEqual(['left', 'center', 'right'])
    expect(running.header?.cells.map((cell) => runsText(cell))).toEqual(['{{title}}', '', '{{page.number}}'])
    expect(running.footer).toBeNull()
    expect(running.first).toEqual({ header: null, footer: null })
  })

  it('has no rows without a settings comment', () => {
    expect(toBlocks('x').running).toEqual({ header: null, footer: null, first: null })
  })

  it('keeps pictures in a row only with images', () => {
    expect(rowOf('| ![l](l.png) |\n| --- |')?.cells[0][0]).not.toHaveProperty('image')
    expect(rowOf('| ![l](l.png) |\n| --- |', { images: true })?.cells[0][0]).toHaveProperty('image.path', 'l.png')
    expect(rowOf('no table')).toBeNull()
  })
})

describe('columnFractions', () => {
  const size = { textWidth: 400, size: 10 }
  const table = (dashes: number[], rows: string[][] = [dashes.map(() => '')]) => ({
    dashes,
    rows: rows.map((row) => row.map((text): Run[] => (text ? [{ ...toPlain(text) }] : []))),
  })
  const toPlain = (text: string) => ({ text, isBold: false, isItalic: false, isStrike: false, isUnderline: false, isCode: false, link: null, color: null, background: null })

  it.each([
    [[30, 30], [0.5, 0.5], 1, false],
    [[10, 20], [1 / 6, 1 / 3], 0.5, false],
    [[3, 3, 3], [1 / 3, 1 / 3, 1 / 3], 1, true],
    [[40, 40], [0.5, 0.5], 1, false],
  ])('dashes %j', (dashes, fractions, width, isEqual) => {
    const result = columnFractions(table(dashes), size)
    expect(result.fractions.map((value) => +value.toFixed(6))).toEqual(fractions.map((value) => +value.toFixed(6)))
    expect([result.width, result.isEqual]).toEqual([width, isEqual])
  })

  it('sizes single-dash columns to their content', () => {
    // "abcd" is 4 × 10 × 0.5 = 20 wide, plus 12/11 × 10, over a text width of 400.
    const estimate = (20 + 120 / 11) / 400
    const all = columnFractions(table([1, 1], [['abcd', 'ab']]), size)
    expect(all.fits).toEqual([true, true])
    expect(all.fractions[0]).toBeCloseTo(estimate)
    const mixed = columnFractions(table([1, 30], [['abcd', 'x']]), size)
    const c = 1 / 2 / 2
    expect(mixed.fractions[0]).toBeCloseTo(Math.min(estimate, 1 - c))
    expect(mixed.fractions[1]).toBeCloseTo(Math.min(30 / 60, Math.max(1 - estimate, c)))
  })

  it('counts a lone picture by its size', () => {
    const cell: Run[] = [{ ...toPlain('p'), image: { path: 'p.png', alt: 'p', title: '' } }]
    const result = columnFractions({ dashes: [1], rows: [[cell]] }, { ...size, pictures: { 'p.png': { width: 200, height: 100 } } })
    expect(result.fractions[0]).toBeCloseTo((5 + 150 + 120 / 11) / 400)
  })
})

describe('toBlocks never fails', () => {
  it.each([[''], ['\n\n\n'], ['<!-- scrivelle v1'], ['---\n---'], ['[x]{color:'], ['| a |\n| - |\n|'], ['\u0000\ufffe']])('%j', (text) => {
    expect(() => toBlocks(text, { images: true })).not.toThrow()
  })
})

describe('toBlocks on random Markdown', () => {
  const fragments = ['# ', '- ', '1. ', '> ', '- [x] ', '```', '    ', '|', ' | ', '---', '***', '*', '**', '_', '`', '[', ']', '(', ')', '{color:red}', '![', '<u>', '</u>', '<br>', '<!-- ', ' -->', '&#xD800;', '&amp;', '\\', '{{title}}', 'text', ' ', '\t', '\n', '\n\n', '---\ntitle: x\n', ':', '<div>', '[r]: u\n']

  it('never throws and keeps every block well formed', () => {
    let seed = 7
    const random = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648)
    for (let round = 0; round < 300; round++) {
      let text = ''
      const length = Math.floor(random() * 60)
      for (let index = 0; index < length; index++) text += fragments[Math.floor(random() * fragments.length)]
      const model = toBlocks(text, { images: true, isHighlightTransparent: random() < 0.5 })
      for (const block of model.blocks) expect(typeof block.type).toBe('string')
    }
  })
})

describe('toBlocks on deeply nested text', () => {
  /** How many quotes and lists wrap the first leaf block, and that block's text. */
  function deepest(blocks: Block[]): { depth: number; text: string } {
    let depth = 0
    let block = blocks[0]
    for (;;) {
      if (block.type === 'quote') block = block.blocks[0]
      else if (block.type === 'list') block = block.items[0].blocks[0]
      else break
      depth++
    }
    return { depth, text: block.type === 'paragraph' ? runsText(block.runs) : block.type }
  }

  it.each([
    ['quotes', '>'.repeat(2000) + ' a', '>'.repeat(2000 - 32) + ' a'],
    ['bullets', '- '.repeat(2000) + 'a', '- '.repeat(2000 - 32) + 'a'],
    ['numbers', '1. '.repeat(2000) + 'a', '1. '.repeat(2000 - 32) + 'a'],
    ['quoted lists', '> - '.repeat(1000) + 'a', '> - '.repeat(1000 - 16) + 'a'],
  ])('reads %s beyond 32 levels as text', (_name, text, rest) => {
    expect(deepest(toBlocks(text).blocks)).toEqual({ depth: 32, text: rest })
  })

  it.each([
    ['emphasis', '*'.repeat(3000) + 'a' + '*'.repeat(3000)],
    ['underline', '<u>'.repeat(3000) + 'a' + '</u>'.repeat(3000)],
    ['spans', '['.repeat(3000) + 'a' + ']{color:red}'.repeat(3000)],
  ])('keeps the text of %s nested thousands deep', (_name, text) => {
    const [block] = toBlocks(text).blocks
    expect(block.type).toBe('paragraph')
    const runs = block.type === 'paragraph' ? block.runs : []
    expect(runsText(runs)).toContain('a')
    expect(runsText(runs).length).toBeGreaterThan(1000)
  })

  it('reads a running row nested beyond the bound as text, without failing', () => {
    expect(rowOf('>'.repeat(20000) + ' | a |\n|---|')).toBeNull()
    expect(rowOf('>'.repeat(40) + ' | a |\n' + '>'.repeat(40) + ' |---|')?.cells.map(runsText)).toEqual(['a'])
  })
})
