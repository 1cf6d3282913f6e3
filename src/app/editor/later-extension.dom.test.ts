// @vitest-environment jsdom
import { EditorState, Facet } from '@codemirror/state'
import { EditorView } from '@codemirror/view'
import { afterEach, describe, expect, it } from 'vitest'
import { laterExtension } from './later-extension'

const views: EditorView[] = []
afterEach(() => views.splice(0).forEach((view) => view.destroy()))

const marker = Facet.define<string>()
const idle = () => new Promise((resolve) => setTimeout(resolve, 200))

function held<T>() {
  let release!: (value: T) => void
  let fail!: (failure: unknown) => void
  const promise = new Promise<T>((resolve, reject) => ((release = resolve), (fail = reject)))
  return { promise, release, fail }
}

function viewOf(state: EditorState): EditorView {
  const view = new EditorView({ state, parent: document.body })
  views.push(view)
  return view
}

describe('a feature that joins the editor after its first frame', () => {
  it('joins a view built before it loaded, once, and is in every state made later', async () => {
    const script = held<() => ReturnType<typeof marker.of>>()
    const taken: EditorView[] = []
    const feature = laterExtension(() => script.promise, (view) => taken.push(view))
    const view = viewOf(EditorState.create({ extensions: feature.extension() }))
    expect(feature.isIn(view.state)).toBe(false)
    expect(view.state.facet(marker)).toEqual([])
    script.release(() => marker.of('in'))
    await idle()
    expect(feature.isIn(view.state)).toBe(true)
    expect(view.state.facet(marker)).toEqual(['in'])
    expect(taken).toEqual([view])
    const later = EditorState.create({ extensions: feature.extension() })
    expect(later.facet(marker)).toEqual(['in'])
  })

  it('leaves the view as it is when the script fails, and the next view tries again', async () => {
    let tries = 0
    const feature = laterExtension(async () => {
      tries++
      if (tries === 1) throw new Error('offline')
      return () => marker.of('in')
    })
    const first = viewOf(EditorState.create({ doc: 'text', extensions: feature.extension() }))
    await idle()
    expect(feature.isIn(first.state)).toBe(false)
    expect(first.state.doc.toString()).toBe('text')
    const second = viewOf(EditorState.create({ extensions: feature.extension() }))
    await idle()
    expect(tries).toBe(2)
    expect(feature.isIn(second.state)).toBe(true)
  })
})
