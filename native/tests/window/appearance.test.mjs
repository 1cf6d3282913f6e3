// Window appearance in the real program: the chosen theme reaches the page's colour scheme,
// colour bytes out of range are refused, and a slow desktop portal holds nothing up.
import { test, describe, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { fakePortal, start, waitUntil } from './driver.mjs'

describe('window appearance', () => {
  let session
  before(async () => {
    session = await start({ env: { DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent' } })
  })
  after(async () => {
    await session?.close()
  })

  test('a dark theme makes the page prefer dark; colour bytes past 255 or fractional are refused', async () => {
    const result = await session.evaluate(
      `const failed = (promise) => promise.then(() => false, () => true)
       await __SHELL__.invoke('set_theme', { theme: 'dark' })
       const start = Date.now()
       while (!matchMedia('(prefers-color-scheme: dark)').matches && Date.now() - start < 5000)
         await new Promise((resolve) => setTimeout(resolve, 50))
       return {
         dark: matchMedia('(prefers-color-scheme: dark)').matches,
         background: await __SHELL__.invoke('set_background', { red: 27, green: 27, blue: 27 }),
         tooLarge: await failed(__SHELL__.invoke('set_background', { red: 256, green: 0, blue: 0 })),
         fraction: await failed(__SHELL__.invoke('set_title_bar', { red: 2.5, green: 0, blue: 0, fading: false })),
         titleBar: await __SHELL__.invoke('set_title_bar', { red: 255, green: 0, blue: 0, fading: true }),
         accent: await __SHELL__.invoke('system_accent', {}),
       }`,
    )
    assert.deepEqual(result, {
      ok: true,
      value: { dark: true, background: null, tooLarge: true, fraction: true, titleBar: null, accent: null },
    })
  })
})

describe('a desktop portal slow to answer', () => {
  let portal
  let session
  before(async () => {
    portal = await fakePortal(['--dark', '--slow'])
    session = await start({ env: { DBUS_SESSION_BUS_ADDRESS: portal.address } })
  })
  after(async () => {
    await session?.close()
    portal?.stop()
  })

  // The portal answers "dark" six seconds after it is asked: the window has shown and following
  // the system is answered before that, and the dark answer still reaches the page when it comes.
  test('the window shows and following the system answers at once; the dark scheme comes later', async () => {
    const first = await session.evaluate(
      `const answer = await __SHELL__.invoke('set_theme', { theme: null })
       return { answer, dark: matchMedia('(prefers-color-scheme: dark)').matches }`,
    )
    assert.deepEqual(first, { ok: true, value: { answer: null, dark: false } })
    await waitUntil(async () => (await session.evaluate(`return matchMedia('(prefers-color-scheme: dark)').matches`)).value, 15000)
  })
})
