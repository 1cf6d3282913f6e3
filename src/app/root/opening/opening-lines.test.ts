import { describe, expect, it } from 'vitest'
import { inlineParts, openingLines, settingsCommentText, type ItemMarker, type OpeningLine, type OpeningPart } from './opening-lines'

/** A line written compactly: its classes without "cm-", then its pieces ("·" a hidden mark, "[x:text]" a mark). */
function written(line: OpeningLine): string {
  const marker = (piece: ItemMarker) => (piece.kind === 'box' ? (piece.checked ? '[x]' : '[ ]') : piece.kind === 'number' ? piece.text : '•')
  const part = (piece: OpeningPart): string => {
    if (piece.kind === 'hidden') return '·'
    if (piece.kind === 'widget') return piece.className.includes('cm-bullet--') ? `•${piece.className.slice(-1)}` : '•'
    if (piece.kind === 'text') return piece.text
    if (piece.kind === 'checkbox') return piece.checked ? '[x]' : '[ ]'
    if (piece.kind === 'number') return `#${piece.text}`
    if (piece.kind === 'indent') return `{${piece.markers.map(marker).join(' ')}}`
    if (piece.kind === 'break') return '⏎'
    return `[${piece.className.replace(/cm-/g, '')}:${piece.parts.map(part).join('')}]`
  }
  const style = line.style ? ` {${line.style}}` : ''
  return `${line.classes.map((name) => name.replace(/^cm-/, '')).join(' ')}${style} | ${line.parts.map(part).join('')}`
}

describe('openingLines', () => {
  it('draws headings, paragraphs and the blank lines between them as the text view does', () => {
    expect(openingLines('# Title #\n\nLine one\nline *two*\n\n## Next\nBelow\n', 20)?.map(written)).toEqual([
      'block block--heading block--level-1 block-first block-last | ·[heading heading--1:Title]··',
      'block block--paragraph block-first | Line one',
      'block block--paragraph block-last | line ·[emphasis:two]··',
      'block block--heading block--level-2 block-first block-last | ·[heading heading--2:Next]',
      'block block--paragraph block-first block-last | Below·',
    ])
  })

  it('draws code spans in headings, paragraphs and list items in the code face of what is around them', () => {
    expect(openingLines('## Use `make`\n\nRun `make` now.\n\n- `a` item\n', 20)?.map(written)).toEqual([
      'block block--heading block--level-2 block-first block-last | ·[heading heading--2:Use ]·[heading heading--2 monospace:make]··',
      'block block--paragraph block-first block-last | Run ·[monospace:make]· now.·',
      'block block--listItem list--bullet block-first block-last hanging | •1 ·[monospace:a]· item·',
    ])
  })

  it('collapses the settings comment and marks the line below it as the first', () => {
    const text = '<!-- scrivelle v1\ntext:{ font:{ size:1.1 } }\n-->\nHello\n'
    expect(openingLines(text, 20)?.map(written)).toEqual([
      'collapsed-line | ·',
      'collapsed-line | ·',
      'collapsed-line | ·',
      'block block--paragraph block-first first-line block-last | Hello·',
    ])
    expect(settingsCommentText(text)).toBe('<!-- scrivelle v1\ntext:{ font:{ size:1.1 } }\n-->')
    expect(settingsCommentText('Hello')).toBeNull()
  })

  it('draws the items of a tight bullet list with their bullets, the blank line below hidden', () => {
    expect(openingLines('# Title\n\n- one\n- *two*\n- three\n\nAfter\n', 20)?.map(written)).toEqual([
      'block block--heading block--level-1 block-first block-last | ·[heading heading--1:Title]·',
      'block block--listItem list--bullet block-first block-last before--listItem hanging | •1 one',
      'block block--listItem list--bullet block-first after--listItem block-last before--listItem hanging | •1 ·[emphasis:two]·',
      'block block--listItem list--bullet block-first after--listItem block-last hanging | •1 three·',
      'block block--paragraph block-first block-last | After·',
    ])
    expect(openingLines('- a\n- b\n', 20)?.map(written)).toEqual([
      'block block--listItem list--bullet block-first block-last before--listItem hanging | •1 a',
      'block block--listItem list--bullet block-first after--listItem block-last hanging | •1 b·',
    ])
  })

  it('draws the items of a tight numbered list with their numbers, the list\'s numbers kept for its column', () => {
    const lines = openingLines('1. one\n2. two\n10. ten\n', 20)
    expect(lines?.map(written)).toEqual([
      'block block--listItem list--number block-first block-last before--listItem hanging | #1. one',
      'block block--listItem list--number block-first after--listItem block-last before--listItem hanging | #2. two',
      'block block--listItem list--number block-first after--listItem block-last hanging | #10. ten·',
    ])
    expect(lines?.[0].hangs).toEqual([{ kind: 'number', markers: [{ kind: 'number', text: '1.', column: { marks: ['1.', '2.', '10.'], kind: 'number' } }] }])
    // A list that goes on beyond the lines looked at may have wider numbers further down.
    expect(openingLines('1. one\n2. two\n3. three\n', 2)).toBeNull()
    expect(openingLines('- a\n  1. one\n  2. two\n  3. three\n', 3)).toBeNull()
  })

  it('draws tasks, nested items and continuation lines hanging by their own and their ancestors\' markers', () => {
    const lines = openingLines('- [ ] open\n- [x] done\n  - sub\n    - deeper\n      goes on\n- plain\n', 20)
    expect(lines?.map(written)).toEqual([
      'block block--listItem list--task block-first block-last before--listItem hanging | ·[ ] open',
      'block block--listItem list--task block-first after--listItem hanging | ·[x] done',
      'block block--listItem list--task hanging nested-item | {[x]}•2 sub',
      'block block--listItem list--task hanging nested-item | {[x] •}•3 deeper',
      'block block--listItem list--task block-last hanging item-line | {[x] • •}goes on',
      // A task and a plain item are other kinds of list: no half gaps between them.
      'block block--listItem list--bullet block-first block-last hanging | •1 plain·',
    ])
    expect(lines?.[4].hangs?.map((hang) => hang.kind)).toEqual(['task', 'bullet', 'bullet'])
    expect(openingLines('1. [ ] a\n   1. b\n', 20)?.map(written)).toEqual([
      'block block--listItem list--task block-first hanging | #1. [ ] a',
      'block block--listItem list--task block-last hanging nested-item | {1. [ ]}#1. b·',
    ])
  })

  it('draws a loose list, the blank line between items hidden at the end of the line above', () => {
    expect(openingLines('- a\n  - b\n\n  - c\n\n- d\n\nAfter\n', 20)?.map(written)).toEqual([
      'block block--listItem list--bullet block-first hanging | •1 a',
      'block block--listItem list--bullet hanging nested-item | {•}•2 b·',
      'block block--listItem list--bullet block-last before--listItem hanging nested-item | {•}•2 c·',
      'block block--listItem list--bullet block-first after--listItem block-last hanging | •1 d·',
      'block block--paragraph block-first block-last | After·',
    ])
  })

  it('draws quotes with their levels, gaps, list items and marks', () => {
    expect(openingLines('> a *b*\n> c\n>\n> > deep\n>\n> - [x] item\n>\n> 1. one\n\nAfter\n', 20)?.map(written)).toEqual([
      'block block--quote block-first quote-line {--quote-level: 1} | ·[quote:a ]·[quote emphasis:b]·',
      'block block--quote quote-line {--quote-level: 1} | ·[quote:c]',
      'block block--quote quote-line quote-gap {--quote-level: 1} | ·',
      'block block--quote quote-line {--quote-level: 2} | ··[quote quote:deep]',
      'block block--quote quote-line quote-gap {--quote-level: 1} | ·',
      'block block--quote quote-line {--quote-level: 1} | ··[x][quote: item]',
      'block block--quote quote-line quote-gap {--quote-level: 1} | ·',
      'block block--quote block-last quote-line {--quote-level: 1} | ·[quote mark:1.][quote: one]·',
      'block block--paragraph block-first block-last | After·',
    ])
  })

  it('draws rules, setext headings and code blocks', () => {
    expect(openingLines('Title\n=====\n\n***\n\nText\n\n```js\nlet a\n\n```\nSub\n---\n\n    code\n', 40)?.map(written)).toEqual([
      'block block--heading block--level-1 block-first | [heading heading--1:Title]',
      'block block--heading block--level-1 block-last collapsed-line | ··',
      'block block--rule block-first block-last rule-line | ··',
      'block block--paragraph block-first block-last | Text·',
      'block block--code block-first collapsed-line | ·',
      'block block--code | [monospace:let a]',
      'block block--code | ⏎',
      'block block--code block-last collapsed-line | ·',
      'block block--heading block--level-2 block-first | [heading heading--2:Sub]',
      'block block--heading block--level-2 block-last collapsed-line | ··',
      'block block--code block-first block-last |     [monospace:code]·',
    ])
    // A one-line block may have the next block right below it.
    expect(openingLines('# Title\n> quoted\n\nText\n```\ncode\n```\n---\n', 20)).toBeNull()
    expect(openingLines('# Title\n> quoted\n\n# Next\n```\ncode\n```\n***\nText\n', 20)?.map((line) => line.classes[1])).toEqual([
      'cm-block--heading', 'cm-block--quote', 'cm-block--heading', 'cm-block--code', 'cm-block--code', 'cm-block--code', 'cm-block--rule', 'cm-block--paragraph',
    ])
    // A shorter fence inside a fenced block is code.
    expect(openingLines('Text\n\n````\n```\n````\n', 20)?.map(written)[2]).toBe('block block--code | [monospace:```]')
  })

  it('looks only at the first screenful', () => {
    expect(openingLines('One\n\nTwo\n\n| a | b |\n|---|---|\n', 3)?.map(written)).toEqual([
      'block block--paragraph block-first block-last | One·',
      'block block--paragraph block-first | Two',
    ])
    // Folded fences and underlines and quote gaps are lower than a line of text: the screenful goes on below them.
    expect(openingLines('Text\n\n```\ncode\n```\n\nTitle\n---\nEnd\n\n| a |\n', 7)?.map(written).at(-1)).toBe('block block--paragraph block-first block-last | End·')
    expect(openingLines(`Text\n\n${'```\n```\n'.repeat(20)}`, 4)).toBeNull()
  })

  it.each([
    ['a list right below a paragraph line', 'Text\n- one\n'],
    ['an item on two lines', '- one\ncontinued\n'],
    ['a line indented other than its item\'s text', '- one\n   more\n'],
    ['a paragraph of its own in an item', '- one\n\n  more\n'],
    ['a blank line before an item\'s first child', '- one\n\n  - two\n'],
    ['two blank lines between items', '- one\n\n\n- two\n'],
    ['a nested list that begins at another number', '- one\n  2. two\n'],
    ['a change of bullet', '- one\n* two\n'],
    ['a change of number delimiter', '1. one\n2) two\n'],
    ['a bullet list right after a numbered one', '1. one\n- two\n'],
    ['a task box without its blank', '- [x]done\n'],
    ['an item with two blanks', '-  wide\n'],
    ['a lazy quote line', '> quoted\nlazy\n'],
    ['a shallower quote line going on a deeper one', '> > deep\n> on\n'],
    ['a quote that ends in a gap', '> quoted\n>\n\nText\n'],
    ['a quote that begins with a gap', '>\n> quoted\n'],
    ['a quote line without its blank', '>quoted\n'],
    ['text going on a quoted item', '> - item\n> more\n'],
    ['a numbered task in a quote', '> 1. [ ] task\n'],
    ['a heading in a quote', '> # Title\n'],
    ['a code block at the caret\'s line', '```\ncode\n```\n'],
    ['indented code at the caret\'s line', '    code\n'],
    ['an unclosed code block', 'Text\n\n```\ncode\n'],
    ['a longer closing fence', 'Text\n\n```\ncode\n````\n'],
    ['a variable in code', 'Text\n\n```\n{{title}}\n```\n'],
    ['indented code going on after a blank line', 'Text\n\n    one\n\n    two\n'],
    ['indented code with more blanks', 'Text\n\n      deeper\n'],
    ['a setext heading of two lines', 'One\nTwo\n===\n'],
    ['a rule right below a paragraph line', 'Text\n***\n'],
    ['a rule on the first line below the settings comment', '<!-- scrivelle v1 -->\n***\n\nText\n'],
    ['quotes nested deeper than any document needs', `${'> '.repeat(9)}deep\n`],
    ['lists nested deeper than any document needs', Array.from({ length: 9 }, (_, depth) => `${'  '.repeat(depth)}- item`).join('\n')],
    ['a table', 'a | b\n--|--\n'],
    ['a picture', '![alt](p.png)\n'],
    ['HTML', '<div>x</div>\n'],
    ['a footnote', 'Text[^1]\n'],
    ['front matter', '---\ntitle: A\n---\n'],
    ['two blank lines', 'One\n\n\nTwo\n'],
    ['a heading below a paragraph line', 'Text\n# Title\n'],
    ['a heading with marks', '# A *b*\n'],
    ['an empty heading', '#\n'],
    ['a hard break', 'One  \nTwo\n'],
    ['an unclosed comment', '<!-- scrivelle v1\ntext:{}\n'],
    ['a comment followed by a blank line', '<!-- scrivelle v1 -->\n\nText\n'],
  ])('leaves %s to the editor', (_, text) => {
    expect(openingLines(text, 40)).toBeNull()
  })

  it('draws nothing for an empty text or one that is only its settings comment', () => {
    expect(openingLines('', 40)).toBeNull()
    expect(openingLines('<!-- scrivelle v1 -->\n', 40)).toBeNull()
  })
})

describe('inlineParts', () => {
  const drawn = (text: string) =>
    inlineParts(text)?.map((piece) => (piece.kind === 'text' ? piece.text : piece.kind === 'mark' ? `[${piece.className}:${(piece.parts[0] as { text: string }).text}]` : '·')).join('')

  it.each([
    ['plain (text) here', 'plain (text) here'],
    ['a **b** c', 'a ·[cm-strong:b]· c'],
    ['__b__ and _i_', '·[cm-strong:b]· and ·[cm-emphasis:i]·'],
    ['~~gone~~.', '·[cm-strikethrough:gone]·.'],
    ['see [the site](https://example.org), then', 'see ·[cm-link:the site]·, then'],
    ['run `make *all*` or `<b> & a_b`', 'run ·[cm-monospace:make *all*]· or ·[cm-monospace:<b> & a_b]·'],
  ])('draws %j', (text, expected) => {
    expect(drawn(text)).toBe(expected)
  })

  it.each([
    ['a code span of two backticks', 'a ``b`` c'],
    ['an unclosed code span', 'a `b c'],
    ['an empty code span', 'a `` c'],
    ['a variable in code', 'a `{{title}}` c'],
    ['emphasis around code', '*a `b` c*'],
    ['an escape', 'a \\* b'],
    ['intraword emphasis', 'snake_case_name'],
    ['nested marks', '**a *b* c**'],
    ['an unclosed mark', 'a **b'],
    ['a mark with blanks inside its edges', 'a ** b ** c'],
    ['an autolink', 'go to https://example.org'],
    ['a bare bracket', 'a [b] c'],
    ['a span', '[red]{color:red}'],
    ['an entity', 'a &amp; b'],
    ['an emoji name', 'a :smile: b'],
    ['HTML', 'a <u>b</u>'],
    ['subscript', 'H~2~O'],
  ])('leaves %s to the editor', (_, text) => {
    expect(inlineParts(text)).toBeNull()
  })
})
