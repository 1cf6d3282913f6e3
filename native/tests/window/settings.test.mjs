// Settings shared between document windows in the real program: a change in one window reaches
// the other through the host, and after a reload each event still acts once.
import { test, describe, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { start } from './driver.mjs'

describe('two document windows', () => {
  let session, main, second
  before(async () => {
    session = await start()
    main = await session.request('GET', '/window')
    second = (await session.request('POST', '/window/new', { type: 'window' })).handle
    await session.request('POST', '/window', { handle: second })
    await session.waitFor(() => session.execute('return !!window.__SCRIVELLE__'))
  })
  after(async () => session?.close())

  const inWindow = async (handle, script) => {
    await session.request('POST', '/window', { handle })
    return session.execute(script)
  }

  const countApplied = `
    window.__applied = []
    __SCRIVELLE__.targets.settings.$onAction(({ name, args }) => {
      if (name === 'applySetting') window.__applied.push(args[0])
    })`

  test('a setting changed in one window reaches the other', async () => {
    assert.equal(await inWindow(second, 'return __SHELL__.label'), 'document-1')
    await inWindow(second, countApplied)
    await inWindow(main, `__SCRIVELLE__.targets.settings.setApp('appearance.theme', 'dark')`)
    await session.request('POST', '/window', { handle: second })
    await session.waitFor(() => session.execute(`return __SCRIVELLE__.targets.settings.app.appearance.theme === 'dark'`))
    assert.deepEqual(await session.execute('return window.__applied'), ['app.settings'])
  })

  test('after a reload each event acts once', async () => {
    await inWindow(second, 'location.reload()')
    await session.waitFor(() => session.execute('return document.readyState === "complete" && !!window.__SCRIVELLE__'))
    await session.execute(countApplied)
    await inWindow(main, `__SCRIVELLE__.targets.settings.setApp('appearance.theme', 'light')`)
    await session.request('POST', '/window', { handle: second })
    await session.waitFor(() => session.execute(`return __SCRIVELLE__.targets.settings.app.appearance.theme === 'light'`))
    assert.deepEqual(await session.execute('return window.__applied'), ['app.settings'])
  })
})
