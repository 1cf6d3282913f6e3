// Pictures in the real editor: store pictures drawn in the text view, TIFF and HEIC decoded to
// the pixels they hold, a broken HEIC refused with its message, a pasted picture kept in a new
// document's store and a resize by the picture's handle written into its settings comment.
import assert from 'node:assert/strict'
import { readFileSync } from 'node:fs'
import { test } from 'node:test'
import { openPage } from '../support/context.mjs'

const fixture = (name) => [...readFileSync(new URL(`./fixtures/${name}`, import.meta.url))]

/** A page showing a document of `text` with the pictures in its store (name → byte list). */
async function documentWith(t, text, pictures = {}, format = 'textpack') {
  const page = await openPage(t)
  await page.locator('.cm-content').waitFor()
  await page.evaluate(({ text, pictures, format }) => {
    const { document } = window.__SCRIVELLE__.targets
    const images = Object.entries(pictures).map(([name, bytes]) => [name, new Uint8Array(bytes)])
    document.show({ path: format ? `/docs/Notes.${format}` : null, name: `Notes.${format ?? 'md'}`, text, images, format, modified: 1 })
  }, { text, pictures, format })
  return page
}

/** The RGBA pixels of the n-th drawn picture once it has loaded. */
async function drawnPixels(page, index = 0) {
  const image = page.locator('.cm-image-picture img').nth(index)
  await image.waitFor()
  await page.waitForFunction((index) => {
    const drawn = document.querySelectorAll('.cm-image-picture img')[index]
    return drawn && drawn.complete && drawn.naturalWidth > 0
  }, index, { timeout: 15000 })
  return image.evaluate((drawn) => {
    const canvas = document.createElement('canvas')
    canvas.width = drawn.naturalWidth
    canvas.height = drawn.naturalHeight
    const context = canvas.getContext('2d')
    context.drawImage(drawn, 0, 0)
    return { width: canvas.width, height: canvas.height, data: [...context.getImageData(0, 0, canvas.width, canvas.height).data] }
  })
}

test('a 2×2 TIFF is drawn with its own four pixels', async (t) => {
  const page = await documentWith(t, 'Before\n\n![](assets/tiny.tiff)\n\nAfter', { 'assets/tiny.tiff': fixture('tiny.tiff') })
  const { width, height, data } = await drawnPixels(page)
  assert.deepEqual([width, height], [2, 2])
  assert.deepEqual(data, [255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255])
  assert.match(await page.locator('.cm-image-picture img').getAttribute('src'), /^blob:/)
})

test('a tiny HEIC is decoded in its worker and drawn in its colour', async (t) => {
  const page = await documentWith(t, '![a blue square](assets/blue.heic)', { 'assets/blue.heic': fixture('tiny.heic') })
  const { width, height, data } = await drawnPixels(page)
  assert.deepEqual([width, height], [16, 16])
  const middle = (8 * 16 + 8) * 4
  const [red, green, blue] = data.slice(middle, middle + 3)
  for (const [got, wanted] of [[red, 0x30], [green, 0x80], [blue, 0xc0]]) assert.ok(Math.abs(got - wanted) <= 6, `${[red, green, blue]}`)
})

test('a truncated HEIC is inserted as it is and refused with the decoding message', async (t) => {
  const page = await documentWith(t, 'Text')
  const told = await page.evaluate(async (bytes) => {
    const { host, document } = window.__SCRIVELLE__.targets
    const messages = []
    host.tell = async (title, text) => void messages.push(`${title} ${text}`)
    const paths = await document.images.keep([{ name: 'broken.heic', bytes: new Uint8Array(bytes) }], true)
    return { paths, messages }
  }, fixture('truncated.heic'))
  assert.deepEqual(told.paths, ['assets/broken.heic'])
  assert.equal(told.messages.length, 1)
  assert.match(told.messages[0], /The HEIC picture could not be decoded\./)
})

test('a missing picture shows its alternative text in the dashed box', async (t) => {
  const page = await documentWith(t, '![The chart](assets/none.png)')
  assert.equal(await page.locator('.cm-image-missing').textContent(), 'The chart')
  assert.equal(await page.locator('.cm-image.cm-image-lost').count(), 1)
})

test('a picture pasted into a new document goes into its store and its link in at the caret', async (t) => {
  const page = await documentWith(t, 'Hello ', {}, null)
  const result = await page.evaluate(async (bytes) => {
    const { editor, document } = window.__SCRIVELLE__.targets
    const view = editor.view()
    view.dispatch({ selection: { anchor: 6 } })
    const data = new DataTransfer()
    data.items.add(new File([new Uint8Array(bytes)], 'Screen Shot.tiff', { type: 'image/tiff' }))
    view.contentDOM.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }))
    for (let tries = 0; tries < 100 && !editor.getText().includes('!['); tries++) await new Promise((resolve) => setTimeout(resolve, 50))
    return { text: editor.getText(), stored: [...document.saving.images.images.keys()] }
  }, fixture('tiny.tiff'))
  assert.deepEqual(result.stored, ['assets/screen-shot.png'])
  assert.equal(result.text, 'Hello ![](assets/screen-shot.png)')
  await page.locator('.cm-inline-image img').waitFor()
})

test('dragging the right handle of a centred picture by 10 pixels widens it by 20', async (t) => {
  const page = await documentWith(t, '<!-- align:center -->\n![](assets/tiny.tiff)\n\nAfter', { 'assets/tiny.tiff': fixture('tiny.tiff') }, 'textpack')
  await drawnPixels(page)
  const frame = page.locator('.cm-image-picture')
  const before = (await frame.boundingBox()).width
  const handle = page.locator('.cm-image-handle-right')
  await frame.hover()
  const box = await handle.boundingBox()
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2)
  await page.mouse.down()
  await page.mouse.move(box.x + box.width / 2 + 10, box.y + box.height / 2, { steps: 3 })
  await page.mouse.up()
  const text = await page.evaluate(() => window.__SCRIVELLE__.targets.editor.getText())
  const width = Number(/width:(\d+)/.exec(text)?.[1])
  // The drawn width grows by twice the pointer's way and is stored as three quarters of it in pt.
  assert.equal(width, Math.max(8, Math.round(Math.max(16, Math.round(before + 20)) * 0.75)), text)
})

test('the picture menu aligns a picture in its settings comment and deletes it', async (t) => {
  const page = await documentWith(t, 'Text\n\n![](assets/tiny.tiff)\n\nAfter', { 'assets/tiny.tiff': fixture('tiny.tiff') })
  await drawnPixels(page)
  const text = () => page.evaluate(() => window.__SCRIVELLE__.targets.editor.getText())
  await page.locator('.cm-image-picture').click({ button: 'right' })
  await page.locator('.block-menu').getByText('Align Left').click()
  assert.equal(await text(), 'Text\n\n<!-- align:left -->\n![](assets/tiny.tiff)\n\nAfter')
  await page.locator('.cm-image.cm-image-left').waitFor()
  await page.locator('.cm-image-picture').click({ button: 'right' })
  assert.equal(await page.locator('.block-menu').getByText('Shrink…').count(), 1)
  await page.locator('.block-menu').getByText('Delete Image').click()
  assert.equal(await text(), 'Text\n\nAfter')
})
