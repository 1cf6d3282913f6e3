// @vitest-environment jsdom
import { EditorView } from '@codemirror/view'
import { afterEach, describe, expect, it } from 'vitest'
import { BlockMenuController } from './block-menu-controller'
import type { BlockMenuRecord } from './block-menu'
import { createEditorState } from './state'
import { parsed } from '@/app/functions/markdown/parsed.test-support'

let view: EditorView | null = null
afterEach(() => view?.destroy())

function mount(text: string): EditorView {
  const state = parsed(createEditorState(text))
  view = new EditorView({ state, parent: document.body })
  return view
}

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
