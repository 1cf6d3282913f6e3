/** The document a plain browser shows when its address names none: a short tour of the editor. */
export const sampleDocument = `This is a plain paragraph before the first heading. Everything below is ordinary Markdown: the marks hide while you write, and the Markdown view shows them.

# A first heading

A paragraph with **bold**, *italic*, ~~struck~~ and \`code\` text, and a [link](https://example.com).

## Lists

- A bullet point
- Another one
  - A nested point
  - And one more

1. The first step
2. The second step
3. The third step

- [x] A task that is done
- [ ] A task still open

## Quotes

> A quoted paragraph.
>
> > A quote inside a quote.

## Typing rules

Type two asterisks around a word to make it bold, and one for italic. Start a line with "# " for a heading, "- " for a bullet point, "1. " for a numbered step and "- [ ] " for a task. Press Enter on an empty list item to end the list.
`
