import { describe, expect, it } from 'vitest'
import type { EditorView } from '@codemirror/view'
import { deleteImage, encodeImagePath, enterBeforeImage, imageAt, imageLinkText, relinkImageUrls, setImageField } from './picture-commands'
import { stateView } from './state-view.test-support'

const viewOf = stateView

const marked = (view: EditorView) => {
  const { head } = view.state.selection.main
  const text = view.state.doc.toString()
  return text.slice(0, head) + '|' + text.slice(head)
}

describe('picture links', () => {
  it.each([
    ['photo.png', 'photo.png'],
    ['my photo.png', 'my%20photo.png'],
    ['chart (final).png', 'chart%20%28final%29.png'],
    ['a<b>.png', 'a%3Cb%3E.png'],
    ['Größe.png', 'Größe.png'],
  ])('%s is written %s', (path, written) => {
    expect(encodeImagePath(path)).toBe(written)
  })

  it('writes the alt and title escaped and keeps the URL as written', () => {
    const view = viewOf('![old](<my photo.png> "t")')
    const picture = imageAt(view.state, 3)!
    expect(picture.path).toBe('my photo.png')
    expect(imageLinkText(view.state, picture, { alt: 'a [b] \\c', title: 'say "hi"' })).toBe('![a \\[b\\] \\\\c](<my photo.png> "say \\"hi\\"")')
    expect(imageLinkText(view.state, picture, { path: 'new one.png', title: '' })).toBe('![old](new%20one.png)')
  })

  it('sets the alternative text of the picture at the caret', () => {
    const view = viewOf('|![](a.png)')
    setImageField(view, 'alt', 'A chart')
    expect(view.state.doc.toString()).toBe('![A chart](a.png)')
  })
})

describe('deleting pictures', () => {
  it.each([
    ['an inline picture with its link', 'See [![](a.png)](https://x.test) here', 6, 'See | here'],
    ['a block picture with its settings line and the empty line after it', 'Text\n\n<!-- align:left -->\n![](a.png)\n\nMore', 30, 'Text\n\n|More'],
    ['a block picture followed by text', 'Text\n\n![](a.png)\nMore', 8, 'Text\n\n|More'],
  ])('%s', (_, text, pos, expected) => {
    const view = viewOf(text)
    deleteImage(view, pos)
    expect(marked(view)).toBe(expected)
  })

  it('the last picture goes with the line break before it', () => {
    const view = viewOf('Text\n\n![](a.png)')
    deleteImage(view, 8)
    expect(view.state.doc.toString()).toBe('Text\n')
  })
})

describe('relinking', () => {
  it('gives every link of a moved path its new path, out of the undo history', () => {
    const view = viewOf('![](assets/a.png) and ![x](<assets/a.png>)\n\n![](b.png)')
    const changed = relinkImageUrls(view, new Map([['assets/a.png', 'assets/a 2.png']]))
    expect(changed).toBe(2)
    expect(view.state.doc.toString()).toBe('![](assets/a%202.png) and ![x](assets/a%202.png)\n\n![](b.png)')
  })
})

describe('Enter before a picture with settings', () => {
  it.each([
    ['after an empty line', 'Text\n\n<!-- align:left -->\n|![](a.png)', 'Text\n\n|\n\n<!-- align:left -->\n![](a.png)'],
    ['right below text', 'Text\n<!-- align:left -->\n|![](a.png)', 'Text\n\n|\n<!-- align:left -->\n![](a.png)'],
  ])('%s', (_, text, expected) => {
    const view = viewOf(text)
    expect(enterBeforeImage(view)).toBe(true)
    expect(marked(view)).toBe(expected)
  })

  it('leaves Enter to the other rules elsewhere', () => {
    for (const text of ['Text\n\n|![](a.png)', 'Text\n\n<!-- align:left -->\n![](a.png)|', 'Te|xt']) expect(enterBeforeImage(viewOf(text))).toBe(false)
  })
})
