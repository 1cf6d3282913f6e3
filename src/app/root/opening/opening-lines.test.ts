import { describe, expect, it } from 'vitest'
import { inlineParts, openingLines, settingsCommentText, type OpeningLine, type OpeningPart } from './opening-lines'

/** A line written compactly: its classes without "cm-", then its pieces ("·" a hidden mark, "[x:text]" a mark). */
function written(line: OpeningLine): string {
  const part = (piece: OpeningPart): string =>
    piece.kind === 'hidden' ? '·' : piece.kind === 'widget' ? '•' : piece.kind === 'text' ? piece.text : `[${piece.className.replace(/cm-/g, '')}:${piece.parts.map(part).join('')}]`
  return `${line.classes.map((name) => name.replace(/^cm-/, '')).join(' ')} | ${line.parts.map(part).join('')}`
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
      'block block--listItem list--bullet block-first block-last hanging | • ·[monospace:a]· item·',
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
      'block block--listItem list--bullet block-first block-last before--listItem hanging | • one',
      'block block--listItem list--bullet block-first block-last after--listItem before--listItem hanging | • ·[emphasis:two]·',
      'block block--listItem list--bullet block-first block-last after--listItem hanging | • three·',
      'block block--paragraph block-first block-last | After·',
    ])
    expect(openingLines('- a\n- b\n', 20)?.map(written)).toEqual([
      'block block--listItem list--bullet block-first block-last before--listItem hanging | • a',
      'block block--listItem list--bullet block-first block-last after--listItem hanging | • b·',
    ])
  })

  it('draws the items of a tight numbered list with their numbers, the list\'s numbers kept for its column', () => {
    const lines = openingLines('1. one\n2. two\n10. ten\n', 20)
    expect(lines?.map(written)).toEqual([
      'block block--listItem list--number block-first block-last before--listItem hanging | [number:[mark:1.]] one',
      'block block--listItem list--number block-first block-last after--listItem before--listItem hanging | [number:[mark:2.]] two',
      'block block--listItem list--number block-first block-last after--listItem hanging | [number:[mark:10.]] ten·',
    ])
    expect(lines?.[0].hangs).toEqual({ numbers: ['1.', '2.', '10.'] })
    // A list that goes on beyond the lines looked at may have wider numbers further down.
    expect(openingLines('1. one\n2. two\n3. three\n', 2)).toBeNull()
  })

  it('looks only at the first screenful', () => {
    expect(openingLines('One\n\nTwo\n\n| a | b |\n|---|---|\n', 3)?.map(written)).toEqual([
      'block block--paragraph block-first block-last | One·',
      'block block--paragraph block-first | Two',
    ])
  })

  it.each([
    ['a list right below a paragraph line', 'Text\n- one\n'],
    ['a loose list', '- one\n\n- two\n'],
    ['a nested list', '- one\n  - two\n'],
    ['an item on two lines', '- one\ncontinued\n'],
    ['a change of bullet', '- one\n* two\n'],
    ['a change of number delimiter', '1. one\n2) two\n'],
    ['a bullet list right after a numbered one', '1. one\n- two\n'],
    ['a task', '- [ ] task\n'],
    ['an item with two blanks', '-  wide\n'],
    ['a quote', '> quoted\n'],
    ['a code block', '```\ncode\n```\n'],
    ['indented code', '    code\n'],
    ['a rule', 'Text\n\n---\n'],
    ['a setext heading', 'Title\n===\n'],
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
  const drawn = (text: string) => inlineParts(text)?.map((piece) => (piece.kind === 'hidden' || piece.kind === 'widget' ? '·' : piece.kind === 'text' ? piece.text : `[${piece.className}:${(piece.parts[0] as { text: string }).text}]`)).join('')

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
