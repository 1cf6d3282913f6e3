/**
 * An editor feature that no first frame needs, loaded with its own script: the editor starts
 * without it, and once the page is idle after the editor's first frame the script loads and the
 * feature joins every editor through its compartment. States made after that have it at once.
 */
import { Compartment, type EditorState, type Extension } from '@codemirror/state'
import { ViewPlugin, type EditorView } from '@codemirror/view'
import { quietly } from '@/app/functions/failures'
import { idleTask } from './idle-task'

/** A feature that joins the editor once its script has loaded. */
export interface LaterExtension {
  /** The feature's place in the editor's extensions: the feature once loaded, else a placeholder. */
  extension(): Extension
  /** Whether `state` has the feature. */
  isIn(state: EditorState): boolean
  /** Loads the script now, if it is not loaded yet; resolves once the feature can join. */
  load(): Promise<void>
}

/**
 * Makes a feature of `load`, which answers the feature's extension factory; `taken` runs for a
 * view each time the feature joins it. A load that fails is tried again by the next view built.
 */
export function laterExtension(load: () => Promise<() => Extension>, taken: (view: EditorView) => void = () => {}): LaterExtension {
  const compartment = new Compartment()
  const waiting: Extension = []
  let make: (() => Extension) | null = null
  let loading: Promise<void> | null = null

  const loadNow = (): Promise<void> => {
    loading ??= load().then(
      (factory) => void (make = factory),
      (failure: unknown) => {
        loading = null
        throw failure
      },
    )
    return loading
  }

  const joining = ViewPlugin.define((view) => {
    if (compartment.get(view.state) !== waiting) return {}
    let isDestroyed = false
    const task = idleTask(() => {
      loadNow().then(() => {
        if (isDestroyed || !make || compartment.get(view.state) !== waiting) return
        view.dispatch({ effects: compartment.reconfigure(make()) })
        taken(view)
      }, quietly('preload'))
    })
    task()
    return {
      destroy() {
        isDestroyed = true
        task.cancel()
      },
    }
  })

  return {
    extension: () => [compartment.of(make ? make() : waiting), joining],
    isIn: (state) => {
      const current = compartment.get(state)
      return current !== undefined && current !== waiting
    },
    load: loadNow,
  }
}
