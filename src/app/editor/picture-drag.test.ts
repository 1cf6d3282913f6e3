import type { EditorView } from '@codemirror/view'
import { describe, expect, it } from 'vitest'
import { imageAt, imageAtLine } from './picture-commands'
import { movePicture } from './picture-drag'
import { stateView } from './state-view.test-support'

const viewOf = stateView

describe('dragging pictures', () => {
  it.each([
    ['a block picture with its settings line moves after a paragraph', 'A\n\n<!-- align:left -->\n![](p.png)\n\nB', 30, { kind: 'after', pos: 36 }, false,
      'A\n\nB\n\n<!-- align:left -->\n![](p.png)'],
    ['an inline picture moves inside text', 'One ![](p.png) two three', 6, { kind: 'inline', pos: 24 }, false, 'One  two three![](p.png)'],
    ['Alt copies it', 'One ![](p.png) two', 6, { kind: 'inline', pos: 18 }, true, 'One ![](p.png) two![](p.png)'],
    ['Alt onto its own place makes a second copy', 'One ![](p.png) two', 6, { kind: 'inline', pos: 4 }, true, 'One ![](p.png)![](p.png) two'],
  ] as const)('%s', (_, text, at, place, isCopy, expected) => {
    const view = viewOf(text)
    const picture = imageAtLine(view.state, at) ?? imageAt(view.state, at)!
    expect(movePicture(view, picture, { ...place }, isCopy)).toBe(true)
    expect(view.state.doc.toString()).toBe(expected)
  })

  it('a drop inside its own range does nothing', () => {
    const view = viewOf('One ![](p.png) two')
    expect(movePicture(view, imageAt(view.state, 6)!, { kind: 'inline', pos: 8 }, false)).toBe(false)
    expect(view.state.doc.toString()).toBe('One ![](p.png) two')
  })
})
