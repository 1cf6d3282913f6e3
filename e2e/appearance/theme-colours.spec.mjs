// The stylesheet's light and dark colour sets, read back as the browser paints them.
import assert from 'node:assert/strict'
import { test } from 'node:test'
import { openPage } from '../support/context.mjs'

/** The computed value of a colour variable, painted through a probe element. */
const painted = (page, variable) =>
  page.evaluate((variable) => {
    const probe = document.createElement('div')
    probe.style.background = `var(${variable})`
    document.body.append(probe)
    const value = getComputedStyle(probe).backgroundColor
    probe.remove()
    return value
  }, variable)
// Starts from a root without the inputs that the appearance settings write.
const setRoot = (page, attributes) =>
  page.evaluate((attributes) => {
    if (!document.documentElement.dataset.bare) document.documentElement.removeAttribute('style')
    document.documentElement.dataset.bare = 'yes'
    for (const [name, value] of Object.entries(attributes)) {
      if (value === null) document.documentElement.removeAttribute(name)
      else if (name.startsWith('--')) document.documentElement.style.setProperty(name, value)
      else document.documentElement.setAttribute(name, value)
    }
  }, attributes)
const lightness = (text) => Number(/oklch\(([\d.]+)/.exec(text)?.[1])
const chroma = (text) => Number(/oklch\([\d.]+ ([\d.]+)/.exec(text)?.[1])

test('with no inputs the light page is white with grey sidebars and the dark set follows the theme', async (t) => {
  const page = await openPage(t)
  await page.locator('.cm-content').waitFor()
  await setRoot(page, { 'data-theme': 'light' })
  assert.match(await painted(page, '--color--background--primary'), /^oklch\(1 0 /)
  assert.ok(Math.abs(lightness(await painted(page, '--color--background--secondary')) - 0.943) < 1e-3)
  assert.equal(await painted(page, '--color--accent'), 'rgb(47, 123, 255)')
  assert.equal(await painted(page, '--ink--red'), 'rgb(215, 0, 21)')

  await setRoot(page, { 'data-theme': 'dark' })
  assert.ok(Math.abs(lightness(await painted(page, '--color--background--primary')) - 0.19) < 1e-3)
  assert.equal(await painted(page, '--ink--red'), 'rgb(255, 105, 97)')
  assert.equal(await painted(page, '--color--accent'), 'rgb(106, 166, 247)')
})

test('a saturated tint gives backgrounds of little chroma, none at full lightness in the light set', async (t) => {
  const page = await openPage(t)
  await page.locator('.cm-content').waitFor()
  await setRoot(page, { 'data-theme': 'light', '--tint': '#ff0000', '--lightness--sidebar': '0.9' })
  assert.ok(chroma(await painted(page, '--color--background--secondary')) <= 0.025 + 1e-6)
  assert.ok(chroma(await painted(page, '--color--background--secondary')) > 0)
  assert.equal(chroma(await painted(page, '--color--background--primary')), 0)
})

test('following the system switches the colours with its dark preference; a chosen theme does not', async (t) => {
  const page = await openPage(t)
  await page.locator('.cm-content').waitFor()
  await page.emulateMedia({ colorScheme: 'dark' })
  await setRoot(page, { 'data-theme': null })
  assert.ok(lightness(await painted(page, '--color--background--primary')) < 0.2)
  await setRoot(page, { 'data-theme': 'light' })
  assert.match(await painted(page, '--color--background--primary'), /^oklch\(1 /)
})

test('flat inputs listed for dark change nothing in the light set', async (t) => {
  const page = await openPage(t)
  await page.locator('.cm-content').waitFor()
  await setRoot(page, { 'data-theme': 'light', 'data-flat-inputs': 'dark' })
  const radius = () => page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--radius--control').trim()).then(parseFloat)
  assert.equal(await radius(), 0.47)
  await setRoot(page, { 'data-theme': 'dark' })
  assert.equal(await radius(), 0.35)
})

test('the table and picture menu takes the dark set: light words on a dark ground', async (t) => {
  const page = await openPage(t)
  await page.locator('.cm-content').waitFor()
  await page.evaluate(() => {
    window.__SCRIVELLE__.targets.settings.setApp('appearance.theme', 'dark')
    window.__SCRIVELLE__.targets.editor.load('| a | b |\n| --- | --- |\n| c | d |')
  })
  await page.locator('.cm-table-cell', { hasText: 'c' }).click({ button: 'right' })
  const menu = page.locator('.block-menu')
  await menu.waitFor()
  const [ground, words] = await menu.evaluate((node) => {
    // Painted on a canvas, so a colour in any notation comes back as red, green and blue.
    const context = document.createElement('canvas').getContext('2d')
    const luminance = (colour) => {
      context.fillStyle = colour
      context.fillRect(0, 0, 1, 1)
      const [r, g, b] = context.getImageData(0, 0, 1, 1).data
      return (0.2126 * r + 0.7152 * g + 0.0722 * b) / 255
    }
    const style = getComputedStyle(node)
    return [luminance(style.backgroundColor), luminance(style.color)]
  })
  assert.ok(ground < 0.3 && words > 0.7, JSON.stringify({ ground, words }))
})
