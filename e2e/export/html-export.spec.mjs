// The HTML export as a browser reads it: a document with every kind of block is converted by
// the program's own export, loaded into a fresh page, and must come out with exactly the blocks
// it was written with (no element repaired away by the parser), no script error, every picture
// drawn, and the same words as the plain-text export.
import assert from 'node:assert/strict'
import { test } from 'node:test'
import { context, openPage } from '../support/context.mjs'

const fixture = [
  '# Every block',
  '',
  'A paragraph with **bold**, *italic*, ~~struck~~, `code`, a [link](https://example.com) and an inline ![dot](assets/dot.png) picture.',
  '',
  '- first item',
  '  - nested item',
  '- second item',
  '',
  '- [x] done task',
  '- [ ] open task',
  '',
  '3. third',
  '4. fourth',
  '',
  '> A quoted line.',
  '',
  '```',
  'const answer = 42',
  '```',
  '',
  '| Name | Value |',
  '| --- | ---: |',
  '| alpha | one |',
  '| beta | two |',
  '',
  '---',
  '',
  '![A dot](assets/dot.png "The caption")',
  '',
  'The end.',
].join('\n')

// A 2×2 opaque PNG.
const dotPng = 'iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAYAAABytg0kAAAAFklEQVR4nGP4z8DwHwyBDAYGBgYGAAB5BQH/0tpZ2QAAAABJRU5ErkJggg=='

test('the HTML export of every kind of block reads back in a browser with the plain-text words', async (t) => {
  const page = await openPage(t)
  await page.locator('.cm-editor.cm-text').waitFor()
  const { html, text } = await page.evaluate(async ({ fixture, dotPng }) => {
    const { targets } = window.__SCRIVELLE__
    const images = targets.saving.images
    images.put('assets/dot.png', Uint8Array.from(atob(dotPng), (c) => c.charCodeAt(0)))
    const decode = (bytes) => new TextDecoder().decode(bytes)
    const html = decode(await targets.exporting.convert(fixture, 'html', 'Every block.html', null, images))
    const text = decode(await targets.exporting.convert(fixture, 'txt', 'Every block.txt', null, images))
    return { html, text }
  }, { fixture, dotPng })

  const reader = await context.browser.newContext()
  t.after(() => reader.close())
  const exported = await reader.newPage()
  const problems = []
  exported.on('pageerror', (error) => problems.push(error.message))
  exported.on('console', (message) => message.type() === 'error' && problems.push(message.text()))
  await exported.setContent(html, { waitUntil: 'load' })
  const read = await exported.evaluate(() => ({
    blocks: [...document.body.children].map((element) => element.tagName),
    pictures: [...document.images].map((image) => image.complete && image.naturalWidth > 0),
    scripts: document.scripts.length,
    generator: document.querySelector('meta[name=generator]')?.getAttribute('content'),
    title: document.title,
    words: document.body.innerText,
  }))
  assert.deepEqual(problems, [])
  assert.deepEqual(read.blocks, ['H1', 'P', 'UL', 'UL', 'OL', 'BLOCKQUOTE', 'PRE', 'TABLE', 'HR', 'FIGURE', 'P'])
  assert.deepEqual(read.pictures, [true, true])
  assert.equal(read.scripts, 0)
  assert.equal(read.generator, 'Scrivelle')
  assert.equal(read.title, 'Every block')
  // The text export marks list items with bullets, boxes and numbers, which the page draws
  // instead of writing, and gives each picture's alt text where the page shows the picture
  // (the block picture with its caption).
  const words = (value) => value.split(/\s+/).filter((word) => word && !/^(?:[•☐☑]|\d+\.)$/.test(word))
  const plain = words(text).join(' ').replace(' inline dot picture.', ' inline picture.').replace(' A dot The end.', ' The caption The end.')
  assert.equal(words(read.words).join(' '), plain)
})

test('the export of the open document, built from the editor syntax tree, equals the export of its text given apart', async (t) => {
  const page = await openPage(t)
  await page.locator('.cm-editor.cm-text').waitFor()
  const { open, apart, usesTree } = await page.evaluate(async ({ fixture, dotPng }) => {
    const { targets } = window.__SCRIVELLE__
    const images = targets.saving.images
    images.put('assets/dot.png', Uint8Array.from(atob(dotPng), (c) => c.charCodeAt(0)))
    // Subscript only the editor marks up: the export must read it as the model does.
    const text = `${fixture}\n\nH~2~O and x^2^.`
    targets.editor.load(text)
    const shown = targets.editor.fileText()
    // The editor parses a new text in the background; on a busy machine that takes a while.
    for (const end = Date.now() + 30_000; !targets.editor.modelTree(shown) && Date.now() < end; ) await new Promise((resolve) => setTimeout(resolve, 20))
    const decode = (bytes) => new TextDecoder().decode(bytes)
    return {
      usesTree: targets.editor.modelTree(shown) !== null,
      open: decode(await targets.exporting.convert(shown, 'html', 'Every block.html', null, images)),
      // One more line break makes it another text than the editor's, which is parsed anew.
      apart: decode(await targets.exporting.convert(`${shown}\n`, 'html', 'Every block.html', null, images)),
    }
  }, { fixture, dotPng })
  assert.equal(usesTree, true)
  assert.ok(open.includes('H~2~O and x^2^.'))
  assert.equal(open, apart)
})
