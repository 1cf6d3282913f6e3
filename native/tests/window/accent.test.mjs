// The desktop's accent colour from a settings portal on a private session bus: asked, and
// announced to the window as an `accent` event when it changes.
import { test, describe, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { fakePortal, start, waitUntil } from './driver.mjs'

describe('system accent', () => {
  let portal
  let session
  before(async () => {
    portal = await fakePortal()
    session = await start({ env: { DBUS_SESSION_BUS_ADDRESS: portal.address } })
  })
  after(async () => {
    await session?.close()
    portal?.stop()
  })

  test('system_accent answers the portal colour and a change arrives as the accent event', async () => {
    let asked
    await waitUntil(async () => {
      asked = await session.evaluate(
        `window.__accents ??= []
         if (!window.__listening) { window.__listening = true; __SHELL__.listen('accent', (a) => window.__accents.push(a)) }
         return await __SHELL__.invoke('system_accent', {})`,
      )
      return asked.value === '#0078d7'
    })
    assert.deepEqual(asked, { ok: true, value: '#0078d7' })
    await waitUntil(async () => (await session.evaluate('return window.__accents')).value.includes('#336699'))
  })
})
