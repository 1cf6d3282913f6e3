import { EditorState } from '@codemirror/state'
import { describe, expect, it } from 'vitest'
import { pictureLineCount } from './picture-widgets'

const recount = (state: EditorState) => state.doc.toString().split('\n').filter((line) => /^ {0,3}!\[/.test(line)).length

describe('pictureLineCount', () => {
  it('stays equal to a recount through typing, joining, splitting and several changes at once', () => {
    let state = EditorState.create({ doc: 'text\n![a](a.png)\n\n  ![b](b.png) more\n    ![code](c.png)', extensions: [pictureLineCount] })
    expect(state.field(pictureLineCount)).toBe(2)
    const edits = [
      { from: 0, insert: '![' },
      { from: 0, to: 2 },
      { from: 4, to: 5 },
      { from: 4, insert: '\n' },
      { from: 0, insert: '![x](x.png)\n![y](y.png)\n' },
    ]
    for (const changes of edits) {
      state = state.update({ changes }).state
      expect(state.field(pictureLineCount)).toBe(recount(state))
    }
    state = state.update({ changes: [{ from: 0, to: 1 }, { from: state.doc.length, insert: '\n![z](z.png)' }] }).state
    expect(state.field(pictureLineCount)).toBe(recount(state))
  })
})
