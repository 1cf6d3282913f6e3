// @vitest-environment jsdom
import { EditorState } from '@codemirror/state'
import { EditorView } from '@codemirror/view'
import { afterEach, describe, expect, it } from 'vitest'
import { markdownDialect } from '../functions/markdown/dialect'
import { variableValuesFacet, variableWidgets } from './variable-widgets'
import { parsed } from '@/app/functions/markdown/parsed.test-support'

let view: EditorView | null = null
afterEach(() => view?.destroy())

function mount(doc: string): EditorView {
  const state = EditorState.create({
    doc,
    extensions: [markdownDialect(), variableWidgets(), variableValuesFacet.of(() => ({ file: 'Notes', date: null }))],
  })
  view = new EditorView({ state: parsed(state), parent: document.body })
  return view
}

const variables = (editor: EditorView) =>
  [...editor.contentDOM.querySelectorAll('.cm-variable')].map((element) => `${element.className}: ${element.textContent}`)

describe('variableWidgets', () => {
  it.each([
    ['the front matter title', '---\ntitle: Report\nkind: draft\n---\n{{title}} {{ kind }}', ['cm-variable: Report', 'cm-variable: draft']],
    ['the first level-1 heading without its marks', '# A *bold* plan\n\n{{title}}', ['cm-variable: A bold plan']],
    ['a value in the looks of the marks around it', '---\ntitle: T\n---\n## {{title}} **{{title}}**', ['cm-variable cm-heading cm-heading--2: T', 'cm-variable cm-strong cm-heading cm-heading--2: T']],
    ['the file name, and the page number greyed', '{{file.name}} {{page.number}} {{nothing}}', ['cm-variable: Notes', 'cm-variable missing: {{page.number}}', 'cm-variable missing: {{nothing}}']],
    ['nothing inside code or comments', '`{{title}}`\n\n<!-- {{title}} -->\n\n```\n{{title}}\n```', []],
  ])('shows %s', (_name, doc, shown) => {
    expect(variables(mount(doc))).toEqual(shown)
  })
})
