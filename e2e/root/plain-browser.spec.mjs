// The interface in a plain browser: it mounts its editor, refuses file access by path, and routes menu
// commands, none of them while the About box is open except the recording ones.
import assert from 'node:assert/strict'
import { test } from 'node:test'
import { openPage } from '../support/context.mjs'

const recorded = (page) => page.evaluate(() => window.__SCRIVELLE__.recorder.entries.slice())
const route = (page, id) => page.evaluate((id) => window.__SCRIVELLE__.runMenuCommand(id), id)

test('the page mounts with its editor and the product name', async (t) => {
  const page = await openPage(t)
  await page.locator('.cm-content').waitFor()
  assert.equal(await page.title(), 'basic.md')
  assert.equal(await page.locator('.cm-content').getAttribute('contenteditable'), 'true')
  assert.equal(await page.evaluate(() => window.__SCRIVELLE__.host.isApp), false)
  assert.ok(await page.evaluate(() => document.documentElement.classList.contains('linux')))
})

test('readFile fails with the browser\'s io problem', async (t) => {
  const page = await openPage(t)
  await page.locator('.cm-content').waitFor()
  const failure = await page.evaluate(() => window.__SCRIVELLE__.host.readFile('/etc/hostname').then(() => null, (error) => error))
  assert.deepEqual(failure, { kind: 'io', message: 'A browser cannot read files by path.' })
})

test('while the About box is open, menu commands do nothing but start and stop recording', async (t) => {
  const page = await openPage(t)
  await page.locator('.cm-content').waitFor()
  await route(page, 'startRecording')
  await page.keyboard.press('Control+KeyF')
  assert.deepEqual(await recorded(page), ['menu find'])

  await route(page, 'about')
  await page.getByRole('dialog').waitFor()
  await route(page, 'outline')
  await route(page, 'save')
  await page.keyboard.press('Control+KeyF')
  assert.deepEqual(await recorded(page), ['menu find', 'menu about'])
  await route(page, 'stopRecording')
  assert.equal(await page.evaluate(() => window.__SCRIVELLE__.recorder.isRecording), false)

  await page.getByRole('dialog').getByRole('button').click()
  await page.getByRole('dialog').waitFor({ state: 'detached' })
  await route(page, 'startRecording')
  await route(page, 'outline')
  assert.deepEqual(await recorded(page), ['menu outline'])
})

test('pickFile reads a chosen file as text, keeping a byte-order mark, without path or time', async (t) => {
  const page = await openPage(t)
  await page.locator('.cm-content').waitFor()
  const chooser = page.waitForEvent('filechooser')
  const picked = page.evaluate(() => window.__SCRIVELLE__.host.pickFile())
  await (await chooser).setFiles({ name: 'Notiz ä.md', mimeType: 'text/markdown', buffer: Buffer.from('\ufeff# Hallo', 'utf8') })
  assert.deepEqual(await picked, { path: null, name: 'Notiz ä.md', text: '\ufeff# Hallo', modified: null })
})
