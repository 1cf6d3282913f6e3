/**
 * The variables controller: publishes the front matter's entries as the document's variables,
 * again whenever an edit reaches the front matter (or the head of a text where one is typed).
 */
import type { EditorView, ViewUpdate } from '@codemirror/view'
import { findFrontMatter, frontMatterEntries } from '@/app/functions/markdown/front-matter'

/** The head of a text that the front matter may take: its first 200 lines. */
function headOf(view: EditorView): string {
  const doc = view.state.doc
  return doc.sliceString(0, doc.line(Math.min(200, doc.lines)).to)
}

export class VariablesController {
  /** The end of the region whose edits send the variables again. */
  end = 4
  private key: string | null = null

  constructor(
    private readonly view: () => EditorView | null,
    private readonly publish: (variables: { name: string; value: string }[]) => void,
  ) {}

  send(): void {
    const view = this.view()
    if (!view) return
    const head = headOf(view)
    const block = findFrontMatter(head)
    this.end = block ? block.to + 1 : head.startsWith('---') ? head.length : 4
    const variables = frontMatterEntries(head).map(({ name, value }) => ({ name, value }))
    const key = JSON.stringify(variables)
    if (key === this.key) return
    this.key = key
    this.publish(variables)
  }

  updated(update: ViewUpdate): void {
    if (!update.docChanged) return
    let isTouched = false
    update.changes.iterChangedRanges((from) => {
      if (from <= this.end) isTouched = true
    })
    if (isTouched) this.send()
  }
}
