// The user's default style shared between document windows in the real program: a change in
// one window reaches the other, whose looks follow it.
import { test, describe, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { start } from './driver.mjs'

describe('a user style in two document windows', () => {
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
  const textSize = 'return __SCRIVELLE__.targets.settings.looks.text.sizePt'

  test('a default text size set in one window draws the other', async () => {
    assert.equal(await inWindow(second, textSize), 11)
    await inWindow(main, `__SCRIVELLE__.targets.settings.setDocumentDefault('text.font.size', 14)`)
    await session.request('POST', '/window', { handle: second })
    await session.waitFor(async () => (await session.execute(textSize)) === 14)
    assert.deepEqual(await session.execute('return __SCRIVELLE__.targets.settings.defaultSettings'), { text: { font: { size: 14 } } })
    assert.equal(await session.execute(`return __SCRIVELLE__.targets.settings.looks['heading.1'].sizePt`), 14 * 1.6)
  })

  test('putting the factory size back reaches the other window too', async () => {
    await inWindow(second, `__SCRIVELLE__.targets.settings.resetStyleDefault('text', 'font.size')`)
    await session.request('POST', '/window', { handle: main })
    await session.waitFor(async () => (await session.execute(textSize)) === 11)
    assert.deepEqual(await session.execute('return __SCRIVELLE__.targets.settings.defaultSettings'), {})
  })
})
