// The interface's own font files in the real page: a face is fetched when text first needs it,
// never merely because a family or a key-cap range was registered.
import assert from 'node:assert/strict'
import { test } from 'node:test'
import { context, openPage } from '../support/context.mjs'

/** A page whose font-file requests are listed by file name (without the build's hash), from its first load on. */
async function pageWithFontLog(t) {
  const fetched = []
  const page = await openPage(t, 'about:blank')
  page.on('request', (request) => {
    const name = /\/([A-Za-z-]+?)-[\w-]{8}\.ttf$/.exec(new URL(request.url()).pathname)?.[1]
    if (name) fetched.push(name)
  })
  await page.goto(context.baseUrl)
  await page.locator('.cm-content').waitFor()
  return { page, fetched }
}

async function show(page, text) {
  await page.evaluate(async (text) => {
    window.__SCRIVELLE__.targets.editor.load(text)
    await new Promise((done) => requestAnimationFrame(() => setTimeout(done, 50)))
    await document.fonts.ready
  }, text)
}

test('code faces and the key-cap face are fetched only once text shows their characters', async (t) => {
  const { page, fetched } = await pageWithFontLog(t)
  await show(page, '# Plain words\n\nA paragraph without code.\n')
  for (const face of ['InterVariable', 'InterKeys', 'SourceCodePro-Bold', 'SourceCodePro-Italic', 'SourceCodePro-BoldItalic'])
    assert.ok(!fetched.includes(face), `${face} was fetched for text that does not use it: ${fetched}`)

  await show(page, 'Some *`italic code`* here.\n')
  assert.ok(fetched.includes('SourceCodePro-Italic'), `the italic code face was not fetched: ${fetched}`)
  assert.ok(!fetched.includes('InterKeys'), `${fetched}`)

  // The key caps come from their own small cut of the variable face, never the whole file.
  await show(page, 'Press ⌘⇧↑ to go up.\n')
  assert.ok(fetched.includes('InterKeys'), `the key-cap face was not fetched: ${fetched}`)
  assert.ok(!fetched.includes('InterVariable'), `${fetched}`)
})
