// @vitest-environment jsdom
import { ensureSyntaxTree } from '@codemirror/language'
import { EditorView } from '@codemirror/view'
import { afterEach, describe, expect, it } from 'vitest'
import { BlockMenuController, pictureMenuAction } from './block-menu-controller'
import type { BlockMenuRecord } from './block-menu'
import { createEditorState } from './state'

let view: EditorView | null = null
afterEach(() => view?.destroy())

function mount(text: string): EditorView {
  const state = createEditorState(text)
  ensureSyntaxTree(state, state.doc.length, 5000)
  view = new EditorView({ state, parent: document.body })
  return view
}

describe('picture menu actions', () => {
  const parts = { documentAlign: 'center', columnPoints: 451.3 }
  it.each([
    ['aligning left writes the setting', 'a\n\n![p](p.png)', 'alignLeft', false, 'a\n\n<!-- align:left -->\n![p](p.png)'],
    ['aligning as the document does removes it', 'a\n\n<!-- align:left -->\n![p](p.png)', 'alignCenter', false, 'a\n\n![p](p.png)'],
    ['fitting the width takes the text column in points', 'a\n\n![p](p.png)', 'fitWidth', false, 'a\n\n<!-- width:451 -->\n![p](p.png)'],
    ['wrapping text toggles off', 'a\n\n<!-- wrap:text align:left -->\n![p](p.png)', 'wrapText', true, 'a\n\n<!-- align:left -->\n![p](p.png)'],
    ['deleting a block picture takes its settings line and one empty line', 'a\n\n<!-- align:left -->\n![p](p.png)\n\nb', 'delete', false, 'a\n\nb'],
    ['deleting the last block picture leaves no line behind', 'a\n\n![p](p.png)', 'delete', false, 'a'],
    ['deleting an inline picture takes its own range', 'see ![p](p.png) here', 'delete', false, 'see  here'],
  ])('%s', (_name, text, action, isWrapped, expected) => {
    const editor = mount(text)
    const pos = text.indexOf('![')
    pictureMenuAction(editor, action, { kind: 'image', x: 0, y: 0, pos, isWrapped } as BlockMenuRecord, parts)
    expect(editor.state.doc.toString()).toBe(expected)
  })

  it('hands the store its own actions with the path and position', () => {
    const editor = mount('![p](p.png)')
    const acted: unknown[] = []
    pictureMenuAction(editor, 'shrink', { kind: 'image', x: 0, y: 0, pos: 0, path: 'p.png' }, { ...parts, act: (...args) => acted.push(args) })
    expect(acted).toEqual([['shrink', 'p.png', 0]])
  })
})

describe('BlockMenuController', () => {
  it('opens on the editor events, closes on a scroll, and runs a table command at the menu place', () => {
    const text = '| a | b |\n|---|---|\n| c | d |'
    const editor = mount(text)
    let menu: BlockMenuRecord | null = null
    const controller = new BlockMenuController({ view: () => editor, outerScroller: () => null, setMenu: (next) => void (menu = next), getMenu: () => menu })
    editor.dom.dispatchEvent(new CustomEvent('imagemenu', { detail: { pos: 0, x: 1, y: 2, path: 'p.png' } }))
    expect(menu).toMatchObject({ kind: 'image', align: 'center', isStored: false, path: 'p.png' })
    editor.scrollDOM.dispatchEvent(new Event('scroll'))
    expect(menu).toBeNull()
    editor.dom.dispatchEvent(new CustomEvent('tablemenu', { detail: { kind: 'row', pos: 0, row: 1, column: 0, x: 5, y: 6 } }))
    controller.edit('rowBelow')
    expect(menu).toBeNull()
    expect(editor.state.doc.lines).toBe(4)
    controller.destroy()
  })
})
