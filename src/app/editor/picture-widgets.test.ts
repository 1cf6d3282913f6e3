import { describe, expect, it } from 'vitest'
import { imageLookFacet, pictureThemeFacet } from './picture-facets'
import { pictureLook, themedImagePath } from './picture-look'
import { resizedWidth, storedWidth } from './picture-widgets'
import { createEditorState } from './state'
import { parsed } from '@/app/functions/markdown/parsed.test-support'

function stateOf(text: string, theme = 'dark', separate = true) {
  return parsed(createEditorState(text, { extensions: [pictureThemeFacet.of({ theme, images: { separate, light: '*', dark: '*.dark' } })] }))
}

describe('pictures in the text view', () => {
  it.each([
    ['the dark variant in the dark theme', '![](chart.png)', 'dark', true, 'chart.dark.png'],
    ['the picture itself in the light theme', '![](chart.png)', 'light', true, 'chart.png'],
    ['no variants while separate pictures are off', '![](chart.png)', 'dark', false, 'chart.png'],
    ['none for a picture whose settings say so', '<!-- theme:{ separate:none } -->\n![](chart.png)', 'dark', true, 'chart.png'],
    ['its own pattern', '<!-- theme:{ separate:custom dark:"night/*" } -->\n![](img/chart.png)', 'dark', true, 'img/night/chart.png'],
  ])('%s', (_, text, theme, separate, path) => {
    const state = stateOf(text, theme, separate)
    const line = state.doc.line(state.doc.lines)
    const drawn = /\]\((.*)\)/.exec(line.text)![1]
    expect(themedImagePath(state, line.from, drawn)).toBe(path)
  })

  it('reads alignment, width, shadow and wrapping from the settings comment', () => {
    const state = stateOf('<!-- align:right width:200 shadow:wide wrap:text -->\n![](a.png)')
    expect(pictureLook(state, state.doc.line(2).from)).toEqual({ align: 'right', width: 200, shadow: 'wide', isWrapped: true })
    const plain = stateOf('![](a.png)')
    expect(pictureLook(plain, 0)).toEqual({ align: 'center', width: null, shadow: null, isWrapped: false })
    // Without settings of its own a picture follows the document's picture look.
    const styled = parsed(createEditorState('![](a.png)', { extensions: [imageLookFacet.of({ align: 'right', shadow: 'narrow' })] }))
    expect(pictureLook(styled, 0)).toMatchObject({ align: 'right', shadow: 'narrow' })
  })

  it('resizes between 16 pixels and the line, and stores three quarters in pt, at least 8', () => {
    // The right handle of a centred picture moved 10 px widens it by 20.
    expect(resizedWidth(300, 10, 2, 800)).toBe(320)
    expect(resizedWidth(300, -500, 1, 800)).toBe(16)
    expect(resizedWidth(300, 900, 1, 800)).toBe(800)
    expect(storedWidth(320)).toBe(240)
    expect(storedWidth(4)).toBe(8)
  })
})
