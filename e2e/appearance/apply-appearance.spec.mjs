// The appearance settings applied to the root in the plain browser's host, for light, dark and a tint.
import assert from 'node:assert/strict'
import { test } from 'node:test'
import { openPage } from '../support/context.mjs'

const setApp = (page, path, value) =>
  page.evaluate(([path, value]) => {
    window.__SCRIVELLE__.targets.settings.setApp(path, value)
    // The root follows the settings on the next tick.
    return new Promise((resolve) => requestAnimationFrame(() => resolve()))
  }, [path, value])
const rootState = (page) =>
  page.evaluate(() => {
    const root = document.documentElement
    const probe = document.createElement('div')
    probe.style.background = 'var(--color--background--secondary)'
    document.body.append(probe)
    const sidebar = getComputedStyle(probe).backgroundColor
    probe.remove()
    const variable = (name) => root.style.getPropertyValue(name)
    return {
      theme: root.getAttribute('data-theme'),
      tint: variable('--tint'),
      sidebarLightness: variable('--lightness--sidebar'),
      accent: variable('--accent'),
      sidebar,
    }
  })

test('the appearance settings set the root for light, dark and a tint', async (t) => {
  const page = await openPage(t)
  await page.locator('.cm-content').waitFor()
  await setApp(page, 'appearance.theme', 'light')
  let state = await rootState(page)
  assert.equal(state.theme, 'light')
  assert.equal(Number(state.sidebarLightness).toFixed(3), '0.958')
  assert.equal(state.tint, '')
  assert.equal(state.accent, '')
  assert.match(state.sidebar, /^oklch\(0\.958 0[ .]/)
  // The window behind the page gets the page's own background as bytes, not an oklch text.
  const rgb = (text) => /^rgb\((\d+), (\d+), (\d+)\)$/.exec(text).slice(1).map(Number)
  assert.ok(rgb(await page.evaluate(() => window.__SCRIVELLE__.targets.editor.background())).every((byte) => byte > 240))

  await setApp(page, 'appearance.theme', 'dark')
  await setApp(page, 'appearance.tones.dark', 'slate')
  state = await rootState(page)
  assert.equal(state.theme, 'dark')
  assert.equal(state.tint, '')
  const [, lightness, chroma] = /oklch\(([\d.]+) ([\d.]+)/.exec(state.sidebar).map(Number)
  assert.ok(Math.abs(lightness - 0.33 * Math.cbrt(0.3)) < 1e-3)
  assert.ok(chroma > 0 && chroma <= 0.025)
  assert.ok(rgb(await page.evaluate(() => window.__SCRIVELLE__.targets.editor.background())).every((byte) => byte < 60))

  await setApp(page, 'appearance.tones.light', 'paper')
  await setApp(page, 'appearance.accent', '#ff0000')
  await setApp(page, 'appearance.theme', 'auto')
  state = await rootState(page)
  assert.equal(state.theme, null)
  assert.equal(state.tint, '#d6a613')
  assert.equal(state.accent, '#ff0000')
})
