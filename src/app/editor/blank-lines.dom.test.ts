// @vitest-environment jsdom
import { EditorState, StateField } from '@codemirror/state'
import { EditorView } from '@codemirror/view'
import { afterEach, describe, expect, it } from 'vitest'
import { blankLineHandling } from './blank-lines'

const views: EditorView[] = []
afterEach(() => views.splice(0).forEach((view) => view.destroy()))

const ticks = async (count: number) => {
  for (let i = 0; i < count; i++) await Promise.resolve()
}
const frame = () => new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)))

describe('blank lines of a long document handed to the view around the screen', () => {
  // Moving the covered stretch changes heights above the screen, and a view that has not yet
  // measured may then report its viewport elsewhere. Here every move sends the viewport to the
  // other end of the text, the worst case: the page must still get to draw and take keys.
  it('follows a viewport that jumps on every move once a frame, not in an endless chain of microtasks', async () => {
    const doc = 'A short paragraph with **marks** and `code`.\n\n'.repeat(8000)
    // Nothing else here dispatches a transaction that only carries effects.
    const moveCount = StateField.define<number>({
      create: () => 0,
      update: (count, tr) => (tr.effects.length && !tr.docChanged && !tr.selection ? count + 1 : count),
    })
    const view = new EditorView({ state: EditorState.create({ doc, extensions: [blankLineHandling(), moveCount] }), parent: document.body })
    views.push(view)
    const near = { from: 0, to: 3000 }
    const far = { from: doc.length - 3000, to: doc.length }
    const moves = () => view.state.field(moveCount)
    // Still at a hundred moves, so that a chain that never yields ends and fails instead of hanging.
    Object.defineProperty(view, 'viewport', { get: () => (moves() % 2 && moves() < 100 ? far : near) })
    await ticks(50)
    expect(moves()).toBe(1)
    await frame()
    await frame()
    expect(moves()).toBeGreaterThanOrEqual(2)
    view.dispatch({ changes: { from: 0, insert: 'x' } })
    expect(view.state.doc.sliceString(0, 3)).toBe('xA ')
  })
})
