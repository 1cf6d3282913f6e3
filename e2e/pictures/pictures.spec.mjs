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
  // Inserted into a TextPack it is kept as a JPEG picture.
  const kept = await page.evaluate(async (bytes) => {
    const { document } = window.__SCRIVELLE__.targets
    const [path] = await document.images.keep([{ name: 'IMG_0001.HEIC', bytes: new Uint8Array(bytes) }], true)
    const stored = document.saving.images.get(path)
    return { path, start: [...stored.slice(0, 3)] }
  }, fixture('tiny.heic'))
  assert.deepEqual(kept, { path: 'assets/img-0001.jpg', start: [0xff, 0xd8, 0xff] })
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

test('a wrapped picture floats beside the text, a later quote clears it, and shadows follow the picture', async (t) => {
  const text = [
    '<!-- align:left wrap:text shadow:narrow -->', '![](assets/dot.png)', '', 'Text beside the picture.', '',
    '> A quote below', '', '<!-- shadow:narrow -->', '![](assets/tiny.tiff)',
  ].join('\n')
  const page = await documentWith(t, text, { 'assets/dot.png': fixture('dot.png'), 'assets/tiny.tiff': fixture('tiny.tiff') })
  await drawnPixels(page, 1)
  assert.equal(await page.locator('.cm-line.cm-image-float-left').count(), 1)
  assert.equal(await page.locator('.cm-line.cm-image-clear').count(), 1)
  assert.match(await page.locator('.cm-line.cm-image-clear').textContent(), /A quote below/)
  // The transparent dot gets a shadow of its shape, the opaque TIFF a box shadow.
  await page.locator('.cm-image-left .cm-image-shadow').waitFor()
  await page.locator('.cm-image-center.cm-image-opaque').waitFor()
})

test('a picture dragged below the next paragraph moves there, and Escape cancels a drag', async (t) => {
  const page = await documentWith(t, 'Before\n\n![](assets/photo.png)\n\nAfter the picture', { 'assets/photo.png': fixture('photo.png') })
  await drawnPixels(page)
  const text = () => page.evaluate(() => window.__SCRIVELLE__.targets.editor.getText())
  const picture = await page.locator('.cm-image-picture img').boundingBox()
  const after = await page.locator('.cm-line', { hasText: 'After the picture' }).boundingBox()
  const drag = async (to, before) => {
    await page.mouse.move(picture.x + picture.width / 2, picture.y + picture.height / 2)
    await page.mouse.down()
    await page.mouse.move(to.x, to.y, { steps: 6 })
    await before?.()
    await page.mouse.up()
  }
  await drag({ x: after.x + after.width - 2, y: after.y + after.height / 2 }, () => page.keyboard.press('Escape'))
  assert.equal(await text(), 'Before\n\n![](assets/photo.png)\n\nAfter the picture')
  await drag({ x: after.x + after.width - 2, y: after.y + after.height / 2 })
  assert.equal(await text(), 'Before\n\nAfter the picture![](assets/photo.png)')
})

test('a dark one-colour drawing is drawn in the text colour, a coloured one as it is', async (t) => {
  const svg = (fill) => [...Buffer.from(`<svg xmlns="http://www.w3.org/2000/svg" width="20" height="10"><rect width="20" height="10" fill="${fill}"/></svg>`)]
  const page = await documentWith(t, '![](assets/ink.svg)\n\n![](assets/red.svg)', { 'assets/ink.svg': svg('#222'), 'assets/red.svg': svg('#e02020') })
  await page.locator('.cm-image.cm-ink .cm-image-ink').waitFor()
  assert.equal(await page.locator('.cm-image.cm-ink').count(), 1)
  assert.equal(await page.locator('.cm-image').count(), 2)
})

test('the arrow keys stop at a floating picture instead of passing it', async (t) => {
  const text = 'Above\n\n<!-- align:left wrap:text -->\n![](assets/photo.png)\n\nText beside the picture that flows around it.\n\nBelow'
  const page = await documentWith(t, text, { 'assets/photo.png': fixture('photo.png') })
  await drawnPixels(page)
  const head = () => page.evaluate(() => window.__SCRIVELLE__.targets.editor.view().state.selection.main.head)
  await page.evaluate(() => {
    const view = window.__SCRIVELLE__.targets.editor.view()
    view.dispatch({ selection: { anchor: 0 } })
    view.focus()
  })
  const picture = text.indexOf('![')
  const heads = []
  for (let step = 0; step < 4 && !heads.includes(picture); step++) {
    await page.keyboard.press('ArrowDown')
    heads.push(await head())
  }
  assert.ok(heads.includes(picture), `${heads}`)
  await page.keyboard.press('ArrowDown')
  assert.equal(await head(), text.indexOf('Text beside'))
  await page.keyboard.press('ArrowUp')
  assert.equal(await head(), picture + '![](assets/photo.png)'.length)
})

/** A TIFF whose header claims `width` × `height` pixels but holds only a few bytes of them. */
function claimedTiff(width, height) {
  const entries = [[256, 4, width], [257, 4, height], [258, 3, 8], [259, 3, 1], [262, 3, 2], [273, 4, 200], [277, 3, 3], [278, 4, height], [279, 4, 12]]
  const bytes = Buffer.alloc(212)
  bytes.write('II', 0, 'latin1')
  bytes.writeUInt16LE(42, 2)
  bytes.writeUInt32LE(8, 4)
  bytes.writeUInt16LE(entries.length, 8)
  entries.forEach(([tag, type, value], i) => {
    const at = 10 + i * 12
    bytes.writeUInt16LE(tag, at)
    bytes.writeUInt16LE(type, at + 2)
    bytes.writeUInt32LE(1, at + 4)
    if (type === 3) bytes.writeUInt16LE(value, at + 8)
    else bytes.writeUInt32LE(value, at + 8)
  })
  return [...bytes]
}

test('a TIFF that claims more pixels than the budget is refused before it is decoded', async (t) => {
  const page = await documentWith(t, 'Text')
  const told = await page.evaluate(async (bytes) => {
    const { host, document } = window.__SCRIVELLE__.targets
    const messages = []
    host.tell = async (title, text) => void messages.push(text)
    const started = performance.now()
    const paths = await document.images.keep([{ name: 'huge.tiff', bytes: new Uint8Array(bytes) }], true)
    return { paths, messages, took: performance.now() - started }
  }, claimedTiff(60000, 60000))
  assert.deepEqual(told.paths, ['assets/huge.tiff'])
  assert.equal(told.messages.length, 1)
  assert.match(told.messages[0], /too many pixels/)
})

test('pictures inside a selection are marked as selected', async (t) => {
  const page = await documentWith(t, 'One\n\n![](assets/photo.png)\n\nTwo', { 'assets/photo.png': fixture('photo.png') })
  await drawnPixels(page)
  await page.evaluate(() => {
    const view = window.__SCRIVELLE__.targets.editor.view()
    view.dispatch({ selection: { anchor: 0, head: view.state.doc.length } })
  })
  await page.locator('.cm-image.cm-image-selected').waitFor()
  await page.evaluate(() => window.__SCRIVELLE__.targets.editor.view().dispatch({ selection: { anchor: 0 } }))
  await page.locator('.cm-image-selected').waitFor({ state: 'detached' })
})

test('a pasted picture wider than twice the column is offered for shrinking and shrunk to the chosen width', async (t) => {
  const page = await documentWith(t, 'Text')
  const result = await page.evaluate(async (bytes) => {
    const { host, document } = window.__SCRIVELLE__.targets
    const asked = []
    host.askImageSize = async (question) => (asked.push(question), question.options[0])
    const [path] = await document.images.keep([{ name: 'wide.png', bytes: new Uint8Array(bytes) }])
    const stored = document.saving.images.get(path)
    const bitmap = await createImageBitmap(new Blob([stored], { type: 'image/png' }))
    return { path, asked: asked.map(({ title, selected }) => ({ title, selected })), width: bitmap.width, height: bitmap.height, first: asked[0]?.options[0] }
  }, fixture('wide.png'))
  assert.equal(result.asked.length, 1)
  assert.equal(result.asked[0].title, 'Shrink “wide.png”?')
  assert.match(result.asked[0].selected, /^2× – \d+ px wide$/)
  const column = Number(/– (\d+) px/.exec(result.first)[1])
  assert.deepEqual([result.width, result.height], [column, Math.round((100 * column) / 2600)])
  assert.equal(result.path, 'assets/wide.png')
})

test('a picture on its own line is drawn where its alignment puts it: centred by default, or right, or left', async (t) => {
  const picture = { 'assets/photo.png': fixture('photo.png') }
  const page = await documentWith(t, 'Text\n\n![](assets/photo.png)\n\n<!-- align:right -->\n![](assets/photo.png)\n\n<!-- align:left -->\n![](assets/photo.png)\n', picture)
  await drawnPixels(page, 2)
  const places = await page.evaluate(() => {
    const content = document.querySelector('.cm-line').getBoundingClientRect()
    return [...document.querySelectorAll('.cm-image-picture img')].map((img) => {
      const box = img.getBoundingClientRect()
      return { left: Math.round(box.left - content.left), right: Math.round(content.right - box.right) }
    })
  })
  const [centred, right, left] = places
  assert.ok(centred.left > 20 && Math.abs(centred.left - centred.right) <= 2, JSON.stringify(places))
  // The line's own inset is the same at either side.
  assert.ok(Math.abs(right.right - left.left) <= 2 && right.right < 40, JSON.stringify(places))
  assert.ok(right.left > centred.left + 20 && left.right > centred.right + 20, JSON.stringify(places))
})
