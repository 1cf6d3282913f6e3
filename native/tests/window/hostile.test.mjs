// The shell against a hostile page and a careless one: forged calls, a main frame that leaves
// the origin, and mistyped arguments to every window and dialog operation.
import { test, describe, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { existsSync, mkdtempSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { start } from './driver.mjs'

describe('a hostile page', () => {
  let session
  before(async () => {
    session = await start()
  })
  after(async () => session?.close())

  test('a sandboxed frame cannot write a file through a no-cors call', async () => {
    const target = join(mkdtempSync(join(tmpdir(), 'scrivelle-forged-')), 'forged.md')
    const result = await session.evaluate(
      `const [target] = args
       const frame = document.createElement('iframe')
       frame.sandbox = 'allow-scripts'
       const body = JSON.stringify({ path: target, text: 'forged' })
       frame.srcdoc = '<script>' +
         "const send = (mode) => fetch('scrivelle://app/__shell/invoke/write_file', { method: 'POST', mode, body: " + JSON.stringify(body) + " })" +
         "  .then((r) => r.type + ':' + r.status, (e) => 'failed')" +
         ";Promise.all([send('no-cors'), send('cors')]).then((answers) => parent.postMessage(answers, '*'))" +
         '<\\/script>'
       const answer = new Promise((done) => addEventListener('message', (e) => done(e.data), { once: true }))
       document.body.append(frame)
       const answers = await answer
       frame.remove()
       return answers`,
      target,
    )
    assert.ok(result.ok, JSON.stringify(result))
    // The no-cors request reached the host and was answered (an opaque response), yet wrote nothing.
    assert.equal(result.value[0], 'opaque:0', JSON.stringify(result.value))
    assert.equal(existsSync(target), false, 'the forged call wrote the file')
    // The page's own calls still work.
    assert.equal((await session.evaluate(`return await __SHELL__.invoke('window_corners', {})`)).value, 0)
  })

  test('a call without the page script\'s proof is refused, even from the page itself', async () => {
    const result = await session.evaluate(
      `const r = await fetch('/__shell/invoke/window_corners', { method: 'POST', body: '{}', headers: { 'x-shell-form': 'json' } })
       return { status: r.status, text: await r.json() }`,
    )
    assert.ok(result.ok, JSON.stringify(result))
    assert.equal(result.value.status, 403)
  })

  for (const address of ['about:blank', 'about:srcdoc', 'data:text/html,<p>away']) {
    test(`the main frame stays on the application origin when sent to ${address.slice(0, 12)}`, async () => {
      await session.execute(`location.href = arguments[0]`, address)
      // Wait until a page with the shell answers again: the navigation was stopped or undone.
      await session.waitFor(async () => {
        try {
          return await session.execute(`return location.origin === 'scrivelle://app' && !!window.__SHELL__ && document.readyState === 'complete'`)
        } catch {
          return false
        }
      })
      assert.equal(await session.url(), 'scrivelle://app/index.html')
    })
  }

  test('a blob frame of the own origin loads', async () => {
    const result = await session.evaluate(
      `const frame = document.createElement('iframe')
       frame.src = URL.createObjectURL(new Blob(['<p id="in-blob">printed</p>'], { type: 'text/html' }))
       const loaded = new Promise((done) => frame.addEventListener('load', done, { once: true }))
       document.body.append(frame)
       await loaded
       const text = frame.contentDocument?.querySelector('#in-blob')?.textContent
       frame.remove()
       return text`,
    )
    assert.ok(result.ok, JSON.stringify(result))
    assert.equal(result.value, 'printed')
  })
})

describe('mistyped arguments of window and dialog operations', () => {
  let session
  before(async () => {
    session = await start()
  })
  after(async () => session?.close())

  const cases = [
    ['window.setTitle(5)', 'title'],
    ['window.setTitle(null)', 'title'],
    ['window.setTitle({})', 'title'],
    ['window.setFullscreen("yes")', 'on'],
    ['window.setFullscreen()', 'on'],
    ['dialog.message(5)', 'text'],
    ['dialog.message("hi", { title: 1 })', 'title'],
    ['dialog.message("hi", { kind: [] })', 'kind'],
    ['dialog.message("hi", { buttons: "ok" })', 'buttons'],
    ['dialog.message("hi", { buttons: [{ key: 1 }] })', 'buttons'],
    ['dialog.message("hi", { buttons: [5] })', 'buttons'],
    ['dialog.open({ multiple: "x" })', 'multiple'],
    ['dialog.open({ directory: 1 })', 'directory'],
    ['dialog.open({ filters: [{ name: "A", extensions: [1] }] })', 'filters'],
    ['dialog.open({ filters: {} })', 'filters'],
    ['dialog.open({ title: false })', 'title'],
    ['dialog.save({ defaultPath: 5 })', 'defaultPath'],
    ['dialog.save({ filters: [7] })', 'filters'],
  ]

  test('each is refused with a text naming the argument, and the program lives on', async () => {
    const result = await session.evaluate(
      `const out = []
       for (const [call] of args[0]) {
         try {
           await new Function('shell', 'return shell.' + call)(__SHELL__)
           out.push('accepted')
         } catch (error) {
           out.push(String(error))
         }
       }
       out.push(await __SHELL__.invoke('window_corners', {}))
       return out`,
      cases,
    )
    assert.ok(result.ok, JSON.stringify(result))
    cases.forEach(([call, key], i) => assert.match(result.value[i], new RegExp(`"${key}"`), call))
    assert.equal(result.value.at(-1), 0, 'the program still answers')
  })
})
