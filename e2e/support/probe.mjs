// The key probe of the editor tables: loads a document with "|" for the caret (two "|" for a
// selection; "‸" instead where the text holds table pipes), presses keys ("type:…" or a single
// character types text), and answers the whole text with the same mark at the caret or around
// the selection.

/** Loads `marked` into the editor with its selection where the marks stand, and focuses it. */
export async function loadMarked(page, marked, mark = marked.includes('‸') ? '‸' : '|') {
  await page.evaluate(({ marked, mark }) => {
    const editor = window.__SCRIVELLE__.targets.editor
    const anchor = marked.indexOf(mark)
    const second = marked.indexOf(mark, anchor + 1)
    editor.load(marked.replaceAll(mark, ''))
    const view = editor.view()
    view.dispatch({ selection: second < 0 ? { anchor } : { anchor, head: second - 1 } })
    view.focus()
  }, { marked, mark })
}

export async function probe(page, marked, keys) {
  const mark = marked.includes('‸') ? '‸' : '|'
  await loadMarked(page, marked, mark)
  for (const key of keys) {
    if (key.length === 1 || key.startsWith('type:')) await page.keyboard.type(key.replace(/^type:/, ''))
    else await page.keyboard.press(key)
  }
  return page.evaluate((mark) => {
    const view = window.__SCRIVELLE__.targets.editor.view()
    const { from, to } = view.state.selection.main
    const text = view.state.doc.toString()
    return from === to ? text.slice(0, from) + mark + text.slice(from) : text.slice(0, from) + mark + text.slice(from, to) + mark + text.slice(to)
  }, mark)
}
