// The desktop's accent colour from a settings portal on a private session bus: asked, and
// announced to the window as an `accent` event when it changes.
import { test, describe, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { spawn } from 'node:child_process'
import { once } from 'node:events'
import { join } from 'node:path'
import { root, start, waitUntil } from './driver.mjs'

describe('system accent', () => {
  let bus
  let portal
  let session
  before(async () => {
    bus = spawn('dbus-daemon', ['--session', '--nofork', '--print-address'], { stdio: ['ignore', 'pipe', 'ignore'] })
    const [chunk] = await once(bus.stdout, 'data')
    const address = String(chunk).trim()
    portal = spawn(join(root, 'build/native/fake_portal'), [], {
      stdio: 'ignore',
      env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: address },
    })
    session = await start({ env: { DBUS_SESSION_BUS_ADDRESS: address } })
  })
  after(async () => {
    await session?.close()
    portal?.kill()
    bus?.kill()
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
