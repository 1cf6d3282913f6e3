/** A hook that hands every editor update to one listener, such as the event recorder. */
import { EditorView, type ViewUpdate } from '@codemirror/view'

/** Set `onUpdate` to hear every update; clear it to stop. */
export const editorUpdateHook: { onUpdate: ((update: ViewUpdate) => void) | null } = { onUpdate: null }

/** The update listener that forwards to the hook. */
export function updateHookListener() {
  return EditorView.updateListener.of((update) => editorUpdateHook.onUpdate?.(update))
}
