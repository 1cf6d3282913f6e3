// Format keys and inline typing rules typed into the real editor: each case is a text with the
// caret "|" or a selection from "⟨" to "⟩" (with a selection, "|" is text, as in a table), the keys pressed (a plain string is typed), and
// the text and caret that come out.
import assert from 'node:assert/strict'
import { test } from 'node:test'
import { openPage } from '../support/context.mjs'

/** Splits a marked text into the text, anchor and head. */
function unmark(marked) {
  const caret = marked.includes('⟨') ? -1 : marked.indexOf('|')
  if (caret >= 0) return { text: marked.replace('|', ''), anchor: caret, head: caret }
  const from = marked.indexOf('⟨')
  const to = marked.indexOf('⟩') - 1
  return { text: marked.replace('⟨', '').replace('⟩', ''), anchor: from, head: to }
}

/** The text with its selection marked as `unmark` reads it. */
function mark(text, anchor, head) {
  if (anchor === head) return text.slice(0, head) + '|' + text.slice(head)
  const [from, to] = [Math.min(anchor, head), Math.max(anchor, head)]
  return text.slice(0, from) + '⟨' + text.slice(from, to) + '⟩' + text.slice(to)
}

async function probe(page, marked, keys) {
  const { text, anchor, head } = unmark(marked)
  await page.evaluate(
    ({ text, anchor, head }) => {
      const editor = window.__SCRIVELLE__.targets.editor
      editor.load(text)
      const view = editor.view()
      view.dispatch({ selection: { anchor, head } })
      view.focus()
    },
    { text, anchor, head },
  )
  for (const key of keys) {
    if (typeof key === 'string') await page.keyboard.type(key)
    else if (key.click !== undefined) {
      await page.evaluate((pos) => window.__SCRIVELLE__.targets.editor.view().dispatch({ selection: { anchor: pos }, userEvent: 'select.pointer' }), key.click)
    } else if (key.paste !== undefined) {
      await page.evaluate((text) => {
        const view = window.__SCRIVELLE__.targets.editor.view()
        view.dispatch(view.state.replaceSelection(text), { userEvent: 'input.paste' })
      }, key.paste)
    } else if (key.format) await page.evaluate(({ name, value }) => window.__SCRIVELLE__.targets.editor.format(name, value), { name: key.format, value: key.value })
    else await page.keyboard.press(key.press)
  }
  return page.evaluate(() => {
    const view = window.__SCRIVELLE__.targets.editor.view()
    const { anchor, head } = view.state.selection.main
    return { text: view.state.doc.toString(), anchor, head }
  })
}

const press = (name) => ({ press: name })
const bold = press('Control+b')
const italic = press('Control+i')

/** [name, marked text before, keys, marked text after] */
const cases = [
  // Bold at a caret: pending until text is typed; again before typing clears it.
  ['bold at a caret then a word', 'Hello |', [bold, 'big'], 'Hello **big|**'],
  ['bold pressed twice before typing', 'Hello |', [bold, bold, 'big'], 'Hello big|'],
  ['blank typed with bold pending stays outside', 'Hello |', [bold, ' ', 'big'], 'Hello  **big|**'],
  ['bold inside a word wraps it, caret kept', 'He|llo', [bold], '**He|llo**'],
  ['bold again inside a bold word unwraps it', '**He|llo**', [bold], 'He|llo'],
  // Selections: split and merge runs.
  ['bold on a plain word', 'a ⟨word⟩ b', [bold], 'a **⟨word⟩** b'],
  ['first word of a bold run', '**⟨one⟩ two**', [bold], '⟨one⟩ **two**'],
  ['last word of a bold run', '**one ⟨two⟩**', [bold], '**one** ⟨two⟩'],
  ['middle word of a bold run', '**one ⟨two⟩ three**', [bold], '**one** ⟨two⟩ **three**'],
  ['two bold words and a plain one between merge', '⟨**one** two **three**⟩', [bold], '**⟨one two three⟩**'],
  ['two paragraphs get marks each', '⟨one\n\ntwo⟩', [bold], '**⟨one**\n\n**two⟩**'],
  ['a heading keeps its closing marks outside', '## ⟨Title⟩ ##', [bold], '## **⟨Title⟩** ##'],
  ['underline', '⟨word⟩', [{ format: 'underline' }], '<u>⟨word⟩</u>'],
  ['underline removed', '<u>⟨word⟩</u>', [{ format: 'underline' }], '⟨word⟩'],
  ['strikethrough', 'a ⟨b⟩', [press('Control+Shift+X')], 'a ~~⟨b⟩~~'],
  // A selection that cuts code, a link or another format takes it whole: marks never land inside.
  ['bold over inline code goes outside the backticks', 'a ⟨`code`⟩ b', [bold], 'a **⟨`code`⟩** b'],
  ['bold from inside inline code takes the code whole', 'a `co⟨de` b⟩', [bold], 'a **⟨`code` b⟩**'],
  ['bold again over bolded code gives the text back', 'a **⟨`code` b⟩**', [bold], 'a ⟨`code` b⟩'],
  ['italic from inside a link\'s text takes the link whole', '[li⟨nk](u) more⟩', [italic], '*⟨[link](u) more⟩*'],
  ['italic within a link\'s text stays inside it', '[a ⟨b⟩ c](u)', [italic], '[a *⟨b⟩* c](u)'],
  ['italic from inside a bold run takes the run whole', '**bo⟨ld** plain⟩', [italic], '*⟨**bold** plain⟩*'],
  ['italic again gives the text back', '*⟨**bold** plain⟩*', [italic], '⟨**bold** plain⟩'],
  ['code over the end of a bold run takes the run whole', 'x **o⟨ne** two⟩', [press('Control+e')], 'x `⟨**one** two⟩`'],
  ['highlight from inside code takes the code whole', 'a `co⟨de` b⟩', [press('Control+Shift+H')], 'a [⟨`code` b⟩]{background:{ color:yellow }}'],
  ['a colour at a caret in code colours the whole code', 'a `co|de` b', [{ format: 'color', value: 'red' }], 'a [`co|de`]{color:red} b'],
  ['a colour from inside a link takes the link whole', '[li⟨nk](u) more⟩', [{ format: 'color', value: 'red' }], '[⟨[link](u) more⟩]{color:red}'],
  // Headings from list items and back.
  ['heading 2 on a bullet item', '- it|em', [press('Control+2')], '## it|em'],
  ['heading 2 again removes it', '## it|em', [press('Control+2')], 'it|em'],
  ['heading 0 below a list item keeps it out of the list', '- one\ntw|o', [press('Control+Alt+1'), press('Control+Alt+1')], '- one\n\ntw|o'],
  ['heading 1 again on a setext heading makes it a paragraph', 'Tit|le\n===', [press('Control+1')], 'Tit|le'],
  ['heading 2 again on a setext heading makes it a paragraph', 'Tit|le\n---\n\nmore', [press('Control+2')], 'Tit|le\n\nmore'],
  ['a setext heading given a marker loses its underline', 'Tit|le\n===', [press('Control+8')], '- Tit|le'],
  // Line marks never go before a table's row: the rows below it would fall out of the table.
  ['heading in a table cell changes nothing', '| a | b |\n|---|---|\n| c⟨el⟩l | x |\n| d | e |', [press('Control+1')], '| a | b |\n|---|---|\n| c⟨el⟩l | x |\n| d | e |'],
  ['bullet over a table row and a paragraph marks the paragraph only', '| a |\n|---|\n| ⟨c |\n\npara⟩', [press('Control+8')], '| a |\n|---|\n| ⟨c |\n\n- para⟩'],
  ['task in a quoted table\'s row changes nothing', '> | a |\n> |---|\n> | c⟨el⟩l |', [press('Control+9')], '> | a |\n> |---|\n> | c⟨el⟩l |'],
  // Lists and tasks.
  ['bullet on a numbered list', '⟨1. a\n2. b⟩', [press('Control+8')], '⟨- a\n- b⟩'],
  ['bullet again removes the markers', '⟨- a\n- b⟩', [press('Control+8')], '⟨a\nb⟩'],
  ['ordered over paragraphs joins them into one list', '⟨a\n\nb\n\nc⟩', [press('Control+7')], '1. ⟨a\n2. b\n3. c⟩'],
  ['ordered on a bullet task keeps its box', '- [x] d|o', [press('Control+7')], '1. [x] d|o'],
  ['ordered again makes it a bullet task', '1. [x] d|o', [press('Control+7')], '- [x] d|o'],
  ['bullet on a numbered task drops the box', '1. [ ] d|o', [press('Control+8')], '- d|o'],
  ['task on a bullet item', '- d|o', [press('Control+9')], '- [ ] d|o'],
  ['task on a task removes marker and box', '- [ ] d|o', [press('Control+9')], 'd|o'],
  ['toggle task ticks an open box', '- [ ] d|o', [press('Control+Enter')], '- [x] d|o'],
  ['toggle task over a mix ticks all', '⟨- [x] a\n- [ ] b⟩', [press('Control+Enter')], '⟨- [x] a\n- [x] b⟩'],
  ['toggle task over ticked boxes clears them', '⟨- [x] a\n- [X] b⟩', [press('Control+Enter')], '⟨- [ ] a\n- [ ] b⟩'],
  // Links and code.
  ['link on a word', 'a ⟨word⟩', [press('Control+k')], 'a [word](|)'],
  ['link at an empty caret', 'a |', [press('Control+k')], 'a [|]()'],
  ['link over two paragraphs links each, the caret in the first address', '⟨one\n\ntwo⟩', [press('Control+k')], '[one](|)\n\n[two]()'],
  ['link over two table cells links each cell\'s text', '| a | b |\n|---|---|\n| c⟨ell | x⟩ |', [press('Control+k')], '| a | b |\n|---|---|\n| c[ell](|) | [x]() |'],
  ['link from inside bold takes the run whole', 'x **bo⟨ld** y⟩', [press('Control+k')], 'x [**bold** y](|)'],
  ['link over a heading keeps its closing marks outside', '# He⟨ad ##⟩', [press('Control+k')], '# He[ad](|) ##'],
  ['link over a link changes nothing', 'x [li⟨nk](u) y⟩', [press('Control+k')], 'x [li⟨nk](u) y⟩'],
  ['link collapses from inside', 'a [wo|rd](x)', [press('Control+k')], 'a wo|rd'],
  ['code on part of a line', 'a ⟨b⟩ c', [press('Control+e')], 'a `⟨b⟩` c'],
  ['code over two lines fences them', '⟨a\nb⟩', [press('Control+e')], '```\n⟨a\nb⟩\n```'],
  ['code inside a list item is inline', '- ⟨a\n  b⟩', [press('Control+e')], '- `⟨a\n  b⟩`'],
  // On an empty line the new block's typing goes inside it, not onto its closing fence.
  ['code on an empty line opens a block to type into', '|', [press('Control+e'), 'x'], '```\nx|\n```'],
  ['code on an empty line between paragraphs', 'a\n\n|\n\nb', [press('Control+e'), 'x'], 'a\n\n```\nx|\n```\n\nb'],
  ['code beside a fenced block removes its fences', '```\nc|ode\n```', [press('Control+e')], 'c|ode'],
  // Highlight.
  ['highlight a word', 'a ⟨word⟩', [press('Control+Shift+H')], 'a [⟨word⟩]{background:{ color:yellow }}'],
  ['highlight again removes it', 'a [⟨word⟩]{background:{ color:yellow }}', [press('Control+Shift+H')], 'a ⟨word⟩'],
  ['a colour on a word', 'a ⟨word⟩', [{ format: 'color', value: 'red' }], 'a [⟨word⟩]{color:red}'],
  ['the enclosing span\'s own colour adds nothing', '[a ⟨b⟩ c]{color:red}', [{ format: 'color', value: 'red' }], '[a ⟨b⟩ c]{color:red}'],
  ['another colour inside a coloured span nests a span', '[ab⟨c⟩]{color:red} d', [{ format: 'color', value: 'blue' }], '[ab[⟨c⟩]{color:blue}]{color:red} d'],
  ['a colour over the end of a coloured span splits it', '[a⟨b]{color:red} c⟩', [{ format: 'color', value: 'blue' }], '[a]{color:red}[⟨b c⟩]{color:blue}'],
  ['a colour over a span and beyond', '[a⟨b]{color:red} c⟩', [{ format: 'color', value: 'red' }], '[a⟨b c⟩]{color:red}'],
  ['the same colour inside a coloured span drops the inner setting', '[a [⟨b⟩]{color:blue} c]{color:red}', [{ format: 'color', value: 'red' }], '[a ⟨b⟩ c]{color:red}'],
  ['a colour over the end of a bold run closes it and opens it again inside', 'x **bo⟨ld** pla⟩in', [{ format: 'color', value: 'red' }], 'x **bo**[⟨**ld** pla⟩]{color:red}in'],
  ['a colour from italic into bold cuts both runs', 'x *it⟨al* and **bo⟩ld** y', [{ format: 'color', value: 'red' }], 'x *it*[⟨*al* and **bo**⟩]{color:red}**ld** y'],
  ['a colour from the start of a bold run takes its marks along', 'x **⟨bold** y⟩', [{ format: 'color', value: 'red' }], 'x [⟨**bold** y⟩]{color:red}'],
  ['removing the last setting removes the span', '[⟨word⟩]{color:red}', [{ format: 'color', value: null }], '⟨word⟩'],
  ['a colour at a caret outside a word waits for the text', 'a |', [{ format: 'color', value: 'red' }, 'x'], 'a [x|]{color:red}'],
  ['highlight uses the background chosen last', 'a ⟨b⟩', [{ format: 'background', value: 'green' }, press('Control+Shift+H')], 'a ⟨b⟩'],
  ['heading 1 on a quoted line', '> quo|te', [press('Control+1')], '# quo|te'],
  // Typing beside marks.
  ['blank at the end of a bold run then a word', '**bold|** x', [' ', 'more'], '**bold more|** x'],
  ['blank at the end of a bold run then bold ends it', '**bold|**', [' ', bold, 'plain'], '**bold** plain|'],
  ['blank right after opening marks goes before them', 'a **|b**', [' '], 'a  **|b**'],
  // Deletions keep marks well formed.
  ['deleting a whole bold run leaves bold pending', 'a **⟨bold⟩** b', [press('Backspace'), 'x'], 'a **x|** b'],
  ['deleting the blank between two bold runs joins them', '**a**|**b**'.replace('|', ' |'), [press('Backspace')], '**a|b**'],
  ['two runs of different formats never join', '**a** |*b*', [press('Backspace')], '**a**|*b*'],
  ['a word in underscore marks beside a letter turns to stars', 'x |_b_', [press('Backspace')], 'x|*b*'],
  ['deleting up to a bold word leaves no blank inside', '**a ⟨b⟩** c', [press('Backspace')], '**a** | c'],
  ['replacing from inside a run past its end', '**a ⟨b** c⟩', ['z'], '**a z|**'],
  ['bold closes before pasted paragraphs and reopens after them', '**one ⟨x⟩ two**', [{ paste: 'a\n\nb' }], '**one** a\n\nb| **two**'],
  // Backspace and Delete across hidden marks.
  ['Backspace after closing marks deletes inside', '**ab**| c', [press('Backspace')], '**a**| c'],
  ['Delete before opening marks deletes inside', 'c |**ab**', [press('Delete')], 'c |**b**'],
  ['ArrowRight before closing marks at the document end stays', '**bold|**', [press('ArrowRight')], '**bold|**'],
  ['a click at the end of a line lands before closing marks', 'a **b**\nc|', [{ click: 7 }], 'a **b|**\nc'],
  // Characters the normaliser once used as its own signs are kept.
  ['the selection signs of the normaliser stay text', 'x\uFDD0 **⟨bold⟩** \uFDD1y', [press('Backspace'), 'z'], 'x\uFDD0 **z|** \uFDD1y'],
  // Enter inside marks.
  // The line-break rules decide between one and two line breaks.
  ['Enter inside bold splits the marks', '**one| two**', [press('Enter')], /^\*\*one\*\*\n\n?\|? ?\|?\*\*two\*\*$/],
  // Quote pairs.
  ['typing “ wraps a word', 'a ⟨word⟩ b', ['“'], 'a “⟨word⟩” b'],
  ['typing ” again unwraps it', 'a “⟨word⟩” b', ['”'], 'a ⟨word⟩ b'],
  ['a quote over a bold word goes outside its marks', '**⟨word⟩**', ['“'], '“**⟨word⟩**”'],
  ['a quote over code text wraps it', '```\n⟨code⟩\n```', ['«'], '```\n«⟨code⟩»\n```'],
  ['a quote over a fence line is typed', '⟨```⟩\ncode\n```', ['«'], '«|\ncode\n```'],
  ['typing „ wraps in „ “', '⟨Wort⟩', ['„'], '„⟨Wort⟩“'],
  ['Backspace between straight quotes after a letter deletes one', 'a"|"', [press('Backspace')], 'a|"'],
  ['Backspace between “ ” deletes both', 'a “|”', [press('Backspace')], 'a |'],
]

test('format keys and typing rules', async (t) => {
  const page = await openPage(t)
  await page.locator('.cm-content').waitFor()
  const failures = []
  for (const [name, before, keys, after] of cases) {
    const got = await probe(page, before, keys)
    const written = mark(got.text, got.anchor, got.head)
    if (after instanceof RegExp ? !after.test(written) : written !== after) failures.push(`${name}: ${JSON.stringify(before)} → ${JSON.stringify(written)}, wanted ${JSON.stringify(after)}`)
  }
  assert.deepEqual(failures, [])
})

test('the formats in force reach the document: bold turns on at once at an empty caret', async (t) => {
  const page = await openPage(t)
  await page.locator('.cm-content').waitFor()
  await probe(page, '## Title here |', [press('Control+b')])
  await page.waitForFunction(() => window.__SCRIVELLE__.targets.document.formats.bold === true)
  const { heading, bold, italic } = await page.evaluate(() => window.__SCRIVELLE__.targets.document.formats)
  assert.deepEqual({ heading, bold, italic }, { heading: 2, bold: true, italic: false })
})
