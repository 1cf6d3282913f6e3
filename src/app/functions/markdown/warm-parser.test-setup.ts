/**
 * Parses a sample document a few times before a test file runs. The editor's parser works
 * within a fixed time budget per transaction; in a fresh test worker its code is not yet
 * compiled, and the first small document could come out half parsed, which no user ever sees.
 * The HTML language is loaded first, as a page has it soon after its first frame.
 */
import { ensureSyntaxTree } from '@codemirror/language'
import { EditorState } from '@codemirror/state'
import { markdownDialect } from './dialect'
import { loadHtmlTags } from './html-tags'

const sample = [
  '---\ntitle: x\n---', '<!-- scrivelle 1 -->', '# Heading', 'Text with **bold**, *italic*, `code`, [link](u) and [span]{color:red}.',
  '- item\n  - nested\n- [ ] task', '1. one\n2. two', '> quote', '```\ncode\n```', '| a | b |\n| --- | --- |\n| 1 | 2 |',
  '<!-- align:left -->\n![](a.png)', '---', 'End.',
].join('\n\n')

await loadHtmlTags()

for (let round = 0; round < 3; round++) {
  const state = EditorState.create({ doc: sample.repeat(4), extensions: [markdownDialect()] })
  ensureSyntaxTree(state, state.doc.length, 10000)
}
