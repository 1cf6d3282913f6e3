// The block keys typed into the real editor: each probe loads a document with "|" for the
// caret (two "|" for a selection), presses keys, and compares the whole text and caret.
import assert from 'node:assert/strict'
import { test } from 'node:test'
import { openPage } from '../support/context.mjs'
import { probe } from '../support/probe.mjs'

async function openEditor(t) {
  const page = await openPage(t)
  await page.locator('.cm-content').waitFor()
  return page
}

async function setView(page, view) {
  const isMarkdown = await page.locator('.cm-editor.cm-markdown').count()
  if ((view === 'markdown') !== (isMarkdown > 0)) await page.evaluate(() => window.__SCRIVELLE__.targets.window.toggleMarkdown())
  await page.locator(view === 'markdown' ? '.cm-editor.cm-markdown' : '.cm-editor.cm-text').waitFor()
}

async function setNewParagraph(page, value) {
  await page.evaluate((value) => window.__SCRIVELLE__.targets.settings.setApp('functionality.editor.newParagraph', value), value)
}

async function runTable(t, view, cases, { newParagraph = true } = {}) {
  const page = await openEditor(t)
  await setView(page, view)
  await setNewParagraph(page, newParagraph)
  const failures = []
  for (const [name, before, keys, after] of cases) {
    const got = await probe(page, before, keys)
    if (got !== after) failures.push(`${view}: ${name}\n  from ${JSON.stringify(before)}\n  want ${JSON.stringify(after)}\n  got  ${JSON.stringify(got)}`)
  }
  assert.deepEqual(failures, [])
}

// [name, before, keys, after]: the rules both views share.
const bothViews = [
  ['Enter right after a bullet marker opens an empty item above', '- one\n- |two', ['Enter'], '- one\n-\n- |two'],
  ['Enter after a numbered marker takes the number and counts up', '1. one\n2. |two\n3. three', ['Enter'], '1. one\n2.\n3. |two\n4. three'],
  ['Enter after a task box opens an open task above', '- [x] |done', ['Enter'], '- [ ] \n- [x] |done'],
  ['Enter in a numbered task gives the next number with an open box', '1. [ ] buy|', ['Enter'], '1. [ ] buy\n2. [ ] |'],
  ['Enter in a code block inside a quote keeps the quote marks', '> ```\n> code|\n> ```', ['Enter'], '> ```\n> code\n> |\n> ```'],
  ['Shift-Enter in a code block inside a quote keeps the quote marks', '> ```\n> code|\n> ```', ['Shift+Enter'], '> ```\n> code\n> |\n> ```'],
  ['Enter in an HTML block inside a quote keeps the quote marks', '> <div>\n> html|\n> </div>', ['Enter'], '> <div>\n> html\n> |\n> </div>'],
  ['Enter over a selection across items splits the item like Enter at a caret', '- one\n- t|wo\n- th|ree', ['Enter'], '- one\n- t\n- |ree'],
  ['Enter over a selection in a numbered item continues the numbers', '1. o|n|e\n2. two', ['Enter'], '1. o\n2. |e\n3. two'],
]

const textView = [
  // The blank line below a paragraph is hidden: End stops at the end of the text, where typing goes on.
  ['End stops at the end of the line, not on the hidden blank line below', 'a\n\n|b text\n\n## c', ['End', 'type:Q'], 'a\n\nb textQ|\n\n## c'],
  ['Shift+End selects to the end of the line', 'a\n\n|b text\n\nc', ['Shift+End', 'type:Q'], 'a\n\nQ|\n\nc'],
  ['End in a list item before a paragraph', '- o|ne\n\nafter', ['End', 'type:Q'], '- oneQ|\n\nafter'],
  ['Enter splits a paragraph', 'one| two', ['Enter'], 'one\n\n| two'],
  ['Enter at the end of the document keeps a blank line after the new paragraph', 'one|', ['Enter'], 'one\n\n|\n'],
  ['a paragraph with its own look gives the new one a copy of its settings line', '<!-- color: red -->\nab|cd', ['Enter'], '<!-- color: red -->\nab\n\n<!-- color: red -->\n|cd'],
  ['Enter on an empty item ends the list', '- one\n- |', ['Enter'], '- one\n\n|'],
  ['Enter over a selection inside bold in an item keeps both halves bold', '- **b|ol|d** x', ['Enter'], '- **b**\n- |**d** x'],
  ['Enter on an empty item in a quote ends the list and keeps the quote', '> - a\n> - |', ['Enter'], '> - a\n>\n> |'],
  ['Enter on an empty item between items in a quote separates both lists inside the quote', '> - a\n> - |\n> - c', ['Enter'], '> - a\n>\n> |\n>\n> - c'],
  ['Backspace right after a marker in a quote turns the item into quoted text', '> - a\n> - |b', ['Backspace'], '> - a\n> |b'],
  ['Enter on an empty item between items separates both lists', '- one\n- |\n- three', ['Enter'], '- one\n\n|\n\n- three'],
  ['Enter at the end of an item continues the list', '- one|', ['Enter'], '- one\n- |'],
  ['Enter on an empty nested item leaves it to the list continuation', '- one\n  - |', ['Enter'], '- one\n- |'],
  ['Enter at a heading\'s text start pushes it down', '# |Title', ['Enter'], '\n\n# |Title'],
  ['Enter at a quote\'s first line text start pushes it down', 'p\n\n> |quote', ['Enter'], 'p\n\n\n\n> |quote'],
  ['Enter in a quote moves the rest into a paragraph after it', '> one| two\n> three', ['Enter'], '> one\n\n| two\n\n> three'],
  ['Enter on an empty quote line ends the quote', '> one\n> |', ['Enter'], '> one\n\n|\n'],
  ['Enter in a quote inside a list item keeps the new paragraph in the item', '- item\n  > one|two\n- next', ['Enter'], '- item\n  > one\n\n  |two\n- next'],
  ['Enter on an empty quote line inside a list item ends the quote within the item', '- item\n  > one\n  > |', ['Enter'], '- item\n  > one\n\n  |\n'],
  ['Enter at the end of a heading starts a paragraph', '# Title|\n\ntext', ['Enter'], '# Title\n\n|\n\ntext'],
  ['Shift-Enter in an item indents to its text', '- one|', ['Shift+Enter'], '- one\n  |'],
  ['Shift-Enter in a numbered item indents to its text', '10. one|', ['Shift+Enter'], '10. one\n    |'],
  ['Shift-Enter in a quote repeats its prefix', '> > one|', ['Shift+Enter'], '> > one\n> > |'],
  ['Shift-Enter in a heading makes a new paragraph', '# Ti|tle\n\nx', ['Shift+Enter'], '# Ti\n\n|tle\n\nx'],
  ['Shift-Enter in a paragraph is a line break', 'one|two', ['Shift+Enter'], 'one\n|two'],
  ['Backspace joins paragraphs across one blank line', 'one\n\n|two', ['Backspace'], 'one|two'],
  ['Backspace removes an empty paragraph first', 'one\n\n\n\n|two', ['Backspace'], 'one\n\n|two'],
  ['Backspace after a list marker makes the item plain text', '- one\n- |two', ['Backspace'], '- one\n|two'],
  ['Backspace after a number renumbers the items after it', '1. one\n2. |two\n3. three', ['Backspace'], '1. one\n|two\n2. three'],
  ['Enter then Backspace inside a numbered item gives the numbers back', '1. num| one\n2. two', ['Enter', 'Backspace'], '1. num\n|one\n2. two'],
  ['Backspace after a marker takes the task box along', '- [ ] |two', ['Backspace'], '|two'],
  ['Backspace on an empty item ends the list', '- one\n- |', ['Backspace'], '- one\n\n|'],
  ['Backspace at a continuation line joins it to the item', '- one\n  |two', ['Backspace'], '- one|two'],
  ['Backspace after quote marks joins quoted lines', '> one\n> |two', ['Backspace'], '> one|two'],
  ['Backspace on a quote\'s first line takes one level off the paragraph', '> |one\n> two', ['Backspace'], '|one\ntwo'],
  ['Backspace at the text start of a heading joins it to the paragraph before', 'one\n\n# |Two', ['Backspace'], 'one|Two'],
  ['Backspace on a heading of marks only goes back to the block before', 'one\n\n# |', ['Backspace'], 'one|'],
  ['Backspace on an empty paragraph with its own look removes it with its settings line', 'one\n\n<!-- color: red -->\n|\n\ntwo', ['Backspace'], 'one|\n\ntwo'],
  ['Backspace on an empty heading after an empty paragraph removes the heading only', 'one\n\n\n\n# |', ['Backspace'], 'one\n\n|'],
  ['Backspace at a heading on line 1 changes nothing', '# |Title', ['Backspace'], '# |Title'],
  ['Backspace after a code block moves into its last code line', '```\ncode\n```\n\n|after', ['Backspace'], '```\ncode|\n```\n\nafter'],
  ['Backspace after a table selects it', '| a | b |\n|---|---|\n| 1 | 2 |\n\n‸after', ['Backspace'], '‸| a | b |\n|---|---|\n| 1 | 2 |\n\n‸after'],
  ['a second Backspace after a table deletes it', '| a | b |\n|---|---|\n| 1 | 2 |\n\n‸after', ['Backspace', 'Backspace'], '‸after'],
  // Joined to a rule, a paragraph would show the rule's dashes; one break less before a rule would underline a heading.
  ['Backspace at the start of a quote\'s second paragraph unquotes that paragraph only', '> one\n>\n> |two\n> three', ['Backspace'], '> one\n>\n|two\nthree'],
  ['Backspace after a rule selects it, a second deletes it', 'text\n\n---\n\n|after', ['Backspace'], 'text\n\n|---\n\n|after'],
  ['a second Backspace after a rule deletes it', 'text\n\n---\n\n|after', ['Backspace', 'Backspace'], 'text\n\n|after'],
  ['Backspace at a heading after a rule selects the rule', '***\n\n# |Title', ['Backspace'], '|***\n\n|# Title'],
  ['Delete before a list steps into it instead of pulling its marker up as text', 'text|\n\n- item', ['Delete'], 'text\n\n- |item'],
  ['Delete before a quote steps into it', 'text|\n\n> quote', ['Delete'], 'text\n\n> |quote'],
  ['Delete before a fenced code block steps onto its first code line', 'text|\n\n```\ncode\n```', ['Delete'], 'text\n\n```\n|code\n```'],
  ['Delete before a rule selects it, a second deletes it', 'text|\n\n---\n\nafter', ['Delete', 'Delete'], 'text|\n\nafter'],
  ['Delete at a paragraph\'s end joins the next one', 'one|\n\ntwo', ['Delete'], 'one|two'],
  ['Delete at a paragraph\'s end joins a heading\'s text', 'one|\n\n## Two', ['Delete'], 'one|Two'],
  ['Delete joins a paragraph with its own settings line', 'one|\n\n<!-- color: red -->\ntwo', ['Delete'], 'one|two'],
  ['Backspace at the first heading below the document settings comment changes nothing', '<!-- scrivelle v1\nbody: { font.size: 14 }\n-->\n\n# |Head', ['Backspace'], '<!-- scrivelle v1\nbody: { font.size: 14 }\n-->\n\n# |Head'],
  ['Backspace at the first paragraph below the document settings comment changes nothing', '<!-- scrivelle v1\nbody: { font.size: 14 }\n-->\n\n|text', ['Backspace'], '<!-- scrivelle v1\nbody: { font.size: 14 }\n-->\n\n|text'],
  ['Backspace below front matter and the settings comment keeps both', '---\nt: 1\n---\n<!-- scrivelle v1\nbody: { font.size: 14 }\n-->\n\n# |Head', ['Backspace'], '---\nt: 1\n---\n<!-- scrivelle v1\nbody: { font.size: 14 }\n-->\n\n# |Head'],
  ['Backspace after a hidden comment of several lines joins the paragraph above, not the comment', 'para\n\n<!-- note\nmore -->\n\n# |Head', ['Backspace'], 'para|Head\n\n<!-- note\nmore -->'],
  ['Delete before a hidden comment of several lines joins the paragraph below', 'para|\n\n<!-- note\nmore -->\n\ntext', ['Delete'], 'para|text\n\n<!-- note\nmore -->'],
  ['Delete removes an empty paragraph first', 'one|\n\n\n\ntwo', ['Delete'], 'one|\n\ntwo'],
  ['Delete at an item\'s end joins the next item\'s text, not its marker', '- a|\n- b', ['Delete'], '- a|b'],
  ['Ctrl+Delete at an item\'s end joins the next item\'s text too', '- a|\n- b', ['Control+Delete'], '- a|b'],
  ['Delete at a task\'s end joins the next task\'s text, not its box', '- [ ] a|\n- [x] b', ['Delete'], '- [ ] a|b'],
  ['Delete at a numbered item\'s end joins the next and counts on', '1. a|\n2. b\n3. c', ['Delete'], '1. a|b\n2. c'],
  ['Delete at an item\'s end joins its nested item\'s text', '- a|\n  - b\n- c', ['Delete'], '- a|b\n- c'],
  ['Delete at a quote line\'s end joins the next quote line\'s text', '> a|\n> b', ['Delete'], '> a|b'],
  ['Delete at a paragraph\'s end joins a list item right below it', 'a|\n- b', ['Delete'], 'a|b'],
  ['Delete at an item\'s end in a quote joins the next item\'s text', '> - a|\n> - b', ['Delete'], '> - a|b'],
  ['Delete in a quoted code block joins the next code line without its quote marks', '> ```\n> code|\n> more\n> ```', ['Delete'], '> ```\n> code|more\n> ```'],
  ['Backspace after the quote marks of a quoted code line joins it to the line above', '> ```\n> code\n> |more\n> ```', ['Backspace'], '> ```\n> code|more\n> ```'],
  ['Backspace at the first line of a quoted code block changes nothing', '> ```\n> |code\n> ```', ['Backspace'], '> ```\n> |code\n> ```'],
  ['Delete inside a code block joins lines as written', '```\na|\n- b\n```', ['Delete'], '```\na|- b\n```'],
  ['Tab nests the second item under the first', '- one\n- |two', ['Tab'], '- one\n  - |two'],
  ['Tab on the first item does nothing', '- |one\n- two', ['Tab'], '- |one\n- two'],
  ['Shift-Tab moves a nested numbered item out and renumbers', '1. one\n   1. |two\n2. three', ['Shift+Tab'], '1. one\n2. |two\n3. three'],
  ['Tab quotes a paragraph and Shift-Tab unquotes it', 'one|\ntwo', ['Tab'], '> one|\n> two'],
  ['Tab on a list item in a quote nests it, Shift-Tab takes it back', '> - a\n> - |b', ['Tab'], '> - a\n>   - |b'],
  ['Shift-Tab on a nested list item in a quote moves it out', '> - a\n>   - |b', ['Shift+Tab'], '> - a\n> - |b'],
  ['Shift-Tab on a top-level list item in a quote unquotes the list', '> - |a\n> - b', ['Shift+Tab'], '- |a\n- b'],
  ['Tab in a code block in a quote indents the code', '> ```\n> co|de\n> ```', ['Tab'], '> ```\n> co  |de\n> ```'],
  ['Shift-Tab unquotes a paragraph', '> one|\n> two', ['Shift+Tab'], 'one|\ntwo'],
  ['Tab in a code block inserts an indent unit', '```\na|b\n```', ['Tab'], '```\na  |b\n```'],
  ['Tab on a heading does nothing', '# Ti|tle', ['Tab'], '# Ti|tle'],
]

const markdownView = [
  ['Enter inserts one line break in a paragraph', 'one| two', ['Enter'], 'one\n|two'],
  ['Enter continues a list', '- one|', ['Enter'], '- one\n- |'],
  ['Enter continues a quote', '> one|', ['Enter'], '> one\n> |'],
  ['Enter over a selection in a quote continues the quote', '> o|ne t|wo', ['Enter'], '> o\n> |wo'],
  ['Backspace deletes one character after a marker', '- |one', ['Backspace'], '-|one'],
  ['Tab indents by one unit', 'o|ne', ['Tab'], '  o|ne'],
]

// Code blocks at the document's edges, whose fence lines the text view hides.
const codeEdges = [
  ['ArrowLeft at the start of the code reaches the caret before the block', '```\n|code\n```', ['ArrowLeft'], '|```\ncode\n```'],
  ['ArrowRight there goes back into the code', '|```\ncode\n```', ['ArrowRight'], '```\n|code\n```'],
  ['typing before the block makes a paragraph above it', '```\n|code\n```', ['ArrowLeft', 'type:A'], 'A|\n\n```\ncode\n```'],
  ['Enter before the block inserts an empty paragraph above', '```\n|code\n```', ['ArrowLeft', 'Enter'], '|\n\n```\ncode\n```'],
  ['ArrowRight at the end of the last code line reaches the caret after the block', 'p\n\n```\ncode|\n```', ['ArrowRight'], 'p\n\n```\ncode\n|```'],
  ['typing after the block makes a paragraph after it', 'p\n\n```\ncode|\n```', ['ArrowRight', 'type:B'], 'p\n\n```\ncode\n```\n\nB|\n'],
  ['Backspace after the block moves into the code', 'p\n\n```\ncode|\n```', ['ArrowRight', 'Backspace'], 'p\n\n```\ncode|\n```'],
  ['Delete after the block does nothing', 'p\n\n```\ncode|\n```', ['ArrowRight', 'Delete'], 'p\n\n```\ncode\n|```'],
  ['Backspace at the start of an empty block deletes it', 'p\n\n```\n|\n```\n\nq', ['Backspace'], 'p\n\n|\n\nq'],
  ['Backspace at the start of a non-empty block does nothing', 'p\n\n```\n|code\n```', ['Backspace'], 'p\n\n```\n|code\n```'],
  ['Shift-Enter in code makes a paragraph after the block', '```\nco|de\n```\n\nx', ['Shift+Enter'], '```\ncode\n```\n\n|\n\nx'],
  ['deleting from a paragraph into the code keeps the fences', 'p|p\n\n```\nco|de\n```', ['Backspace'], 'p|\n\n```\nde\n```'],
  ['deleting over a whole block and beyond takes the fences too', 'a|a\n\n```\ncode\n```\n\nb|b', ['Backspace'], 'a|b'],
  // Deleting a word at a block's edge never joins text onto a hidden fence or takes one away.
  ['Ctrl+Delete before the block leaves its fence alone', 'a|\n\n```\ncode\n```\n\nb', ['Control+Delete'], 'a|\n\n```\ncode\n```\n\nb'],
  ['Ctrl+Backspace at the start of the code leaves the fence alone', 'a\n\n```\n|code\n```\n\nb', ['Control+Backspace'], 'a\n\n```\n|code\n```\n\nb'],
  ['Ctrl+Delete at the end of the code leaves the fence alone', 'a\n\n```\ncode|\n```\n\nb', ['Control+Delete'], 'a\n\n```\ncode|\n```\n\nb'],
  ['Ctrl+Backspace after the block leaves its fence alone', 'a\n\n```\ncode\n```\n\n|b', ['Control+Backspace'], 'a\n\n```\ncode\n```\n\n|b'],
  ['Ctrl+Backspace inside the code still deletes a word', 'a\n\n```\none two|\n```', ['Control+Backspace'], 'a\n\n```\none |\n```'],
]

// Shift with the vertical arrows, block by block; both views.
const blockSelection = [
  ['at a paragraph\'s end Shift-ArrowDown takes the whole next block', 'one|\n\ntwo words\n\nthree', ['Shift+ArrowDown'], 'one|\n\ntwo words|\n\nthree'],
  ['and the one after it', 'one|\n\ntwo words\n\nthree', ['Shift+ArrowDown', 'Shift+ArrowDown'], 'one|\n\ntwo words\n\nthree|'],
  ['Shift-ArrowUp takes the block above from its text start', 'one\n\n# two\n\n|three', ['Shift+ArrowUp'], 'one\n\n# |two\n\n|three'],
  ['a heading\'s marks are taken along once the selection leaves its line', '# |Title\n\npara', ['Shift+ArrowDown'], '|# Title|\n\npara'],
  ['at the document\'s end the key is left to the editor', 'one\n\ntwo|', ['Shift+ArrowDown'], 'one\n\ntwo|'],
]

const tableSelection = [
  ['Shift-ArrowDown enters a table at its first row\'s end, then goes row by row and out', 'p‸\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\nq', ['Shift+ArrowDown', 'Shift+ArrowDown'], 'p‸\n\n| a | b |\n|---|---|\n| 1 | 2‸ |\n\nq'],
  ['and leaves it for the next block', 'p‸\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\nq', ['Shift+ArrowDown', 'Shift+ArrowDown', 'Shift+ArrowDown'], 'p‸\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\nq‸'],
]

const codeSelection = [
  ['inside a code block Shift-ArrowDown moves by lines', '```\na|\nb\n```\n\nq', ['Shift+ArrowDown'], '```\na|\nb|\n```\n\nq'],
  ['at the code\'s end it takes the whole code, then the block after it', '```\na\nb|\n```\n\nq', ['Shift+ArrowDown', 'Shift+ArrowDown'], '```|\na\nb\n```\n\nq|'],
  ['at the code\'s end one press takes the whole code', '```\na\nb|\n```\n\nq', ['Shift+ArrowDown'], '```|\na\nb|\n```\n\nq'],
]

// Typing at list markers and leading blanks keeps list indentation consistent (text view).
const indentGuards = [
  ['a marker that grows from "9." to "10." moves its continuation lines along', '|9|. one\n   two', ['type:10'], '10|. one\n    two'],
  ['a list continued from the middle of a line starts without a blank', '- one| two', ['Enter'], '- one\n- |two'],
  ['blanks typed before a paragraph under a list never pull it into the list', '- item\n\n|para', ['type:  '], '- item\n\n |para'],
  ['blanks typed before a top-level paragraph never make it code', '|para', ['type:    '], '   |para'],
  ['blanks typed in an item\'s paragraph stop short of code', '- item\n\n  |para', ['type:    '], '- item\n\n     |para'],
]

test('Shift-ArrowDown inside a long paragraph extends by visual lines, not the whole block', async (t) => {
  const page = await openEditor(t)
  await page.setViewportSize({ width: 700, height: 600 })
  const long = 'word '.repeat(120).trim()
  const got = await probe(page, `|${long}\n\nnext`, ['Shift+ArrowDown'])
  const head = got.lastIndexOf('|') - 1
  assert.ok(head > 10 && head < long.length, `the head went to ${head}`)
})

test('block keys in the text view', async (t) => {
  await runTable(t, 'text', [...bothViews, ...textView, ...codeEdges, ...blockSelection, ...codeSelection, ...tableSelection, ...indentGuards])
})

test('block keys in the Markdown view', async (t) => {
  await runTable(t, 'markdown', [...bothViews, ...markdownView, ...blockSelection])
})

test('with line breaks preferred, Enter breaks the line and a second Enter ends the paragraph', async (t) => {
  await runTable(
    t,
    'text',
    [
      ['one Enter breaks the line', 'one| two', ['Enter'], 'one\n| two'],
      ['a second Enter on the blank line makes a paragraph break', 'one|', ['Enter', 'Enter'], 'one\n\n|\n'],
      ['Enter at a paragraph\'s start still makes a paragraph break', 'a\n\n|b', ['Enter'], 'a\n\n\n\n|b'],
      ['Enter in a quote line breaks it with the prefix', '> one| two', ['Enter'], '> one\n> | two'],
    ],
    { newParagraph: false },
  )
})

test('Tab keeps the focus in the editor', async (t) => {
  const page = await openEditor(t)
  for (const view of ['text', 'markdown']) {
    await setView(page, view)
    await probe(page, 'plain|', ['Tab', 'Tab', 'Shift+Tab'])
    assert.ok(await page.evaluate(() => window.__SCRIVELLE__.targets.editor.view().hasFocus), view)
  }
})

test('selected line breaks show as selected: every covered line end in the Markdown view, text lines and empty paragraphs in the text view', async (t) => {
  const page = await openEditor(t)
  const marks = () => page.locator('.cm-selected-break').count()
  for (const [view, marked, count] of [
    ['markdown', '|one\n\ntwo\nthree|', 3],
    ['text', '|one\n\ntwo\nthree|', 2],
    ['text', '|one\n\n\n\ntwo|', 2],
    ['text', '‸| a<br>b | c |\n|---|---|\n| 1 | 2 |‸', 4],
  ]) {
    await setView(page, view)
    await probe(page, marked, [])
    assert.equal(await marks(), count, `${view}: ${JSON.stringify(marked)}`)
  }
})

test('the caret outside a code block is drawn at the box\'s left edge before it and its right edge after it', async (t) => {
  const page = await openEditor(t)
  await probe(page, '```\n|code\n```', ['ArrowLeft'])
  const box = await page.locator('.cm-line', { hasText: 'code' }).boundingBox()
  const before = await page.locator('.cm-outside-code--before').boundingBox()
  assert.ok(before && Math.abs(before.x - box.x) < 30, `drawn at ${before?.x}, the box starts at ${box.x}`)
  await probe(page, 'p\n\n```\ncode|\n```', ['ArrowRight'])
  const last = await page.locator('.cm-line', { hasText: 'code' }).boundingBox()
  const after = await page.locator('.cm-outside-code--after').boundingBox()
  assert.ok(after && Math.abs(last.x + last.width - after.x) < 30, `drawn at ${after?.x}, the box ends at ${last.x + last.width}`)
  await page.keyboard.press('Backspace')
  assert.equal(await page.locator('.cm-outside-code').count(), 0)
})
