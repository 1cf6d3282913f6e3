import { test } from 'node:test'
import { openPage } from '../support/context.mjs'
function unmark(marked) {
  const caret = marked.indexOf('|')
  if (caret >= 0 && !marked.includes('⟨')) return { text: marked.replace('|', ''), anchor: caret, head: caret }
  const from = marked.indexOf('⟨')
  const to = marked.indexOf('⟩') - 1
  return { text: marked.replace('⟨', '').replace('⟩', ''), anchor: from, head: to }
}
function mark(text, anchor, head) {
  if (anchor === head) return text.slice(0, head) + '|' + text.slice(head)
  const [from, to] = [Math.min(anchor, head), Math.max(anchor, head)]
  return text.slice(0, from) + '⟨' + text.slice(from, to) + '⟩' + text.slice(to)
}
async function probe(page, marked, keys) {
  const { text, anchor, head } = unmark(marked)
  await page.evaluate(({ text, anchor, head }) => {
    const editor = window.__SCRIVELLE__.targets.editor
    editor.load(text)
    const view = editor.view()
    view.dispatch({ selection: { anchor, head } })
    view.focus()
  }, { text, anchor, head })
  for (const key of keys) {
    if (typeof key === 'string') await page.keyboard.type(key)
    else if (key.format) await page.evaluate(({ name, value }) => window.__SCRIVELLE__.targets.editor.format(name, value), { name: key.format, value: key.value })
    else await page.keyboard.press(key.press)
  }
  return page.evaluate(() => {
    const view = window.__SCRIVELLE__.targets.editor.view()
    const { anchor, head } = view.state.selection.main
    return { text: view.state.doc.toString(), anchor, head }
  })
}
const P = (k) => ({ press: k })
const cmds = { bold: P('Control+b'), italic: P('Control+i'), code: P('Control+e'), link: P('Control+k'), h1: P('Control+1'), h2: P('Control+2'), bullet: P('Control+8'), ordered: P('Control+7'), task: P('Control+9'), strike: P('Control+Shift+X'), hl: P('Control+Shift+H') }
const inputs = [
  '**bo⟨ld** plain⟩', '⟨plain **bo⟩ld**', '*it⟨al* and **bo⟩ld**', '**⟨bold⟩**', '*⟨ital⟩*', '***⟨both⟩***',
  '⟨one\n\ntwo⟩', '⟨# Head\n\npara⟩', '- ⟨item one\n- item two⟩', '- it⟨em **one**\n- item⟩ two',
  '| a | b |\n|---|---|\n| ⟨cell⟩ | x |', '| a | b |\n|---|---|\n| c⟨ell | x⟩ |', '> ⟨quoted\n> text⟩', '1. ⟨one\n2. two⟩',
  'a ⟨`code`⟩ b', 'a `co⟨de` b⟩', '[li⟨nk](u) more⟩', '**a** ⟨b⟩ **c**', 'wo⟨rd⟩s', '⟨**a** b⟩', '⟨a **b**⟩',
  '- [ ] ⟨task⟩', '# ⟨Title⟩', 'Title\n⟨===⟩', '⟨a\nb⟩', 'x ~~st⟨rike~~ y⟩',
]
test('explore', async (t) => {
  const page = await openPage(t)
  await page.locator('.cm-content').waitFor()
  for (const input of inputs) for (const [name, key] of Object.entries(cmds)) {
    if (name === 'link') continue
    const once = await probe(page, input, [key])
    const m1 = mark(once.text, once.anchor, once.head)
    const twice = await probe(page, m1, [key])
    const m2 = mark(twice.text, twice.anchor, twice.head)
    const flag = twice.text !== unmark(input).text ? 'DIFF' : 'ok  '
    console.log(flag, name.padEnd(7), JSON.stringify(input), '→', JSON.stringify(m1), '→', JSON.stringify(m2))
  }
})
test('spans', async (t) => {
  const page = await openPage(t)
  await page.locator('.cm-content').waitFor()
  for (const input of ['a ⟨`code`⟩ b', 'a `co⟨de` b⟩', '[li⟨nk](u) more⟩', '**bo⟨ld** plain⟩', 'a `co|de` b', '[li|nk](u)', 'a ⟨![x](y.png)⟩ b', 'a <https://x.y/⟨z> b⟩'])
    for (const key of [cmds.hl, { format: 'color', value: 'red' }]) {
      const once = await probe(page, input, [key])
      const m1 = mark(once.text, once.anchor, once.head)
      const twice = await probe(page, m1, [key.format ? { format: 'color', value: null } : key])
      const m2 = mark(twice.text, twice.anchor, twice.head)
      console.log(twice.text !== unmark(input).text ? 'DIFF' : 'ok  ', JSON.stringify(input), '→', JSON.stringify(m1), '→', JSON.stringify(m2))
    }
})
