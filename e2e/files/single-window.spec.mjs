// The document in a plain browser, one document per page: the address names the start text,
// and New asks before it replaces words that were typed.
import assert from 'node:assert/strict'
import { test } from 'node:test'
import { openPage } from '../support/context.mjs'

const state = (page) => page.evaluate(() => {
  const { document, saving, editor } = window.__SCRIVELLE__.targets
  return { name: document.name, title: globalThis.document.title, text: editor.getText(), isEdited: document.isEdited, path: saving.path }
})

test('the address\'s document parameter is the start text, named test.md; without one the sample shows', async (t) => {
  const page = await openPage(t, '/?document=' + encodeURIComponent('# Given\n\nwords'))
  await page.locator('.cm-content').waitFor()
  assert.deepEqual(await state(page), { name: 'test.md', title: 'test.md', text: '# Given\n\nwords', isEdited: false, path: null })
  const sample = await openPage(t)
  await sample.locator('.cm-content').waitFor()
  const shown = await state(sample)
  assert.equal(shown.name, 'basic.md')
  assert.match(shown.text, /^[^#][^\n]*\n\n# /)
})

test('New after typing asks to discard the words: Cancel keeps them, OK starts an empty Untitled document', async (t) => {
  const page = await openPage(t, '/?document=start')
  await page.locator('.cm-content').click()
  await page.keyboard.press('End')
  await page.keyboard.type(' and more')
  await page.waitForFunction(() => window.__SCRIVELLE__.targets.document.isEdited)
  const asked = []
  let answer = false
  page.on('dialog', (dialog) => {
    asked.push([dialog.type(), dialog.message()])
    return answer ? dialog.accept() : dialog.dismiss()
  })
  await page.evaluate(() => window.__SCRIVELLE__.targets.files.newDocument())
  assert.equal((await state(page)).text, 'start and more')
  answer = true
  await page.evaluate(() => window.__SCRIVELLE__.targets.files.newDocument())
  assert.deepEqual(await state(page), { name: 'Untitled', title: 'Untitled', text: '', isEdited: false, path: null })
  assert.deepEqual(asked, [
    ['confirm', 'Discard the changes to “test.md”?'],
    ['confirm', 'Discard the changes to “test.md”?'],
  ])
})
