/**
 * The formats controller: publishes the formats in force at the selection, numbering the block
 * whose own settings it reports so that the format sidebar knows when the caret entered another.
 */
import type { EditorState } from '@codemirror/state'
import type { EditorView, ViewUpdate } from '@codemirror/view'
import { formatsAt } from './format-commands'

type Record_ = Record<string, unknown>

/** The start of the block whose own settings a formats record reports, or null. */
function ownFrom(record: Record_): number | null {
  const own = record.own as { from?: unknown } | null | undefined
  return own && typeof own.from === 'number' ? own.from : null
}

export class FormatsController {
  /** Set while a running header or footer is being edited. */
  isRunningSelected = false
  key = ''
  element = 0
  elementFrom: number | null = null

  constructor(
    private readonly view: () => EditorView | null,
    private readonly publish: (formats: Record_) => void,
    private readonly isRunningEdited: () => boolean = () => false,
    private readonly formatsOf: (state: EditorState) => Record_ = (state) => formatsAt(state) as unknown as Record_,
  ) {}

  send(): void {
    const view = this.view()
    if (!view) return
    const record: Record_ = this.isRunningSelected ? { running: true } : this.formatsOf(view.state)
    const from = ownFrom(record)
    if (from !== this.elementFrom) this.element++
    this.elementFrom = from
    if (record.own && typeof record.own === 'object') record.own = { ...(record.own as Record_), element: this.element }
    const key = JSON.stringify(record)
    if (key === this.key) return
    this.key = key
    this.publish(record)
  }

  updated(update: ViewUpdate): void {
    if (update.selectionSet && this.isRunningSelected && !this.isRunningEdited()) this.isRunningSelected = false
    if (update.docChanged && this.elementFrom !== null) this.elementFrom = update.changes.mapPos(this.elementFrom, -1)
  }
}
