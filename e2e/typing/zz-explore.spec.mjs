import { test } from 'node:test'
import { openPage } from '../support/context.mjs'
import { probe } from '../support/probe.mjs'
const cases = JSON.parse(process.env.CASES)
test('explore', async (t) => {
  const page = await openPage(t)
  await page.locator('.cm-content').waitFor()
  if (process.env.MD) { await page.evaluate(() => window.__SCRIVELLE__.targets.window.toggleMarkdown()); await page.locator('.cm-editor.cm-markdown').waitFor() }
  for (const [text, keys] of cases) {
    let out
    try { out = await probe(page, text, keys) } catch (e) { out = 'ERR ' + e.message }
    console.log(JSON.stringify(text), JSON.stringify(keys), '=>', JSON.stringify(out))
  }
})
