// What the end-to-end runner shares with the test files: the address the built interface is
// served under and the browser. Both are set by run.mjs before any test file is loaded.
export const context = { baseUrl: '', browser: null }

/**
 * A new page of its own browser context, failing the test on any script error of the page;
 * `before` runs on the page before it is navigated (init scripts, routes).
 */
export async function openPage(t, path = '/', { viewport, before = async () => {} } = {}) {
  const browserContext = await context.browser.newContext(viewport ? { viewport } : {})
  const page = await browserContext.newPage()
  const errors = []
  page.on('pageerror', (error) => errors.push(error))
  t.after(async () => {
    await browserContext.close()
    if (errors.length) throw errors[0]
  })
  await before(page)
  await page.goto(new URL(path, context.baseUrl).href)
  return page
}
