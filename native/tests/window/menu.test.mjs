// The native menu in the real window: accelerators with the bar hidden, the page seeing keys
// first, and the bar shown only while the menu is worked from the keyboard.
import { test, describe, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { freshHome, start, documentWindows, sleep } from './driver.mjs'

const key = (...keys) => execFileSync('xdotool', ['key', '--clearmodifiers', ...keys])

describe('the application menu', () => {
  let session
  before(async () => {
    // A document with a file, so that Ctrl+S saves it instead of asking for a name.
    const home = freshHome()
    writeFileSync(join(home, 'menu.md'), 'menu\n')
    session = await start({ home, args: [join(home, 'menu.md')] })
    const [id] = documentWindows()
    execFileSync('xdotool', ['windowactivate', '--sync', id])
    // The editor takes the focus once it has mounted; the probe takes it from there.
    await session.waitFor(() => session.execute('return !!document.querySelector(".cm-content")'))
    await session.execute(`
      window.__menus = []
      window.__keys = []
      __SHELL__.listen('menu', (id) => window.__menus.push(id))
      const field = document.createElement('textarea')
      field.id = 'probe'
      field.addEventListener('keydown', (event) => {
        window.__keys.push((event.ctrlKey ? 'Ctrl+' : '') + event.key)
        if (event.ctrlKey && event.key === 'b') event.preventDefault()
      })
      document.body.append(field)
      field.focus()`)
    await session.waitFor(async () => {
      await session.execute(`document.querySelector('#probe').focus()`)
      await sleep(100)
      return session.execute(`return document.activeElement?.id === 'probe'`)
    })
  })
  after(async () => session?.close())

  const menus = () => session.execute('const m = window.__menus; window.__menus = []; return m')
  const height = () => session.execute('return window.innerHeight')
  let hidden

  /** Shows the bar from the keyboard and waits until it takes its room. */
  const showBar = async () => {
    hidden ??= await height()
    key('alt')
    await session.waitFor(async () => (await height()) < hidden)
    await sleep(150)
  }
  /** Closes the open menu and the bar, and waits until the page has its room back. */
  const hideBar = async () => {
    for (let i = 0; i < 3 && (await height()) !== hidden; i++) {
      key('Escape')
      await sleep(150)
    }
    await session.waitFor(async () => (await height()) === hidden)
  }

  test('Ctrl+S with the bar hidden sends "save" exactly once', async () => {
    const seen = []
    key('ctrl+s')
    await session.waitFor(async () => (seen.push(...(await menus())), seen.includes('save')))
    await sleep(300)
    seen.push(...(await menus()))
    assert.deepEqual(seen.filter((id) => id === 'save'), ['save'])
  })

  test('a combination the page handles reaches the page and runs no menu item', async () => {
    key('ctrl+b')
    await session.waitFor(async () => (await session.execute('return window.__keys')).includes('Ctrl+b'))
    await sleep(300)
    assert.deepEqual(await menus(), [])
  })

  test('Copy and Select All reach the page, not the menu', async () => {
    await session.execute(`document.querySelector('#probe').value = 'some text'`)
    key('ctrl+a')
    const selected = () =>
      session.execute(`const f = document.querySelector('#probe'); return f.selectionEnd - f.selectionStart`)
    await session.waitFor(async () => (await selected()) === 'some text'.length)
    key('ctrl+c')
    await sleep(300)
    assert.deepEqual(await menus(), [])
  })

  test('set_language relabels the native menus', async () => {
    const [id] = documentWindows()
    // The bar's pixels while it is shown: the labels are all that differ between languages.
    const bar = async () => {
      await showBar()
      const pixels = execFileSync('import', ['-window', id, '-crop', '600x24+0+0', 'rgb:-'])
      await hideBar()
      return pixels
    }
    const english = await bar()
    await session.evaluate(`return __SHELL__.invoke('set_language', { language: 'ja' })`)
    const japanese = await bar()
    await session.evaluate(`return __SHELL__.invoke('set_language', { language: 'en' })`)
    const again = await bar()
    assert.notDeepEqual(japanese, english)
    assert.deepEqual(again, english)
  })

  test('a lone Alt shows the bar and Escape hides it again', async () => {
    await showBar()
    assert.ok((await height()) < hidden, 'the bar takes room while shown')
    await hideBar()
    assert.equal(await height(), hidden)
  })
})
