// The shell in a real window: the embedded interface, the command channel, the origin rules
// and what persists between runs.
import { test, describe, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { createHash } from 'node:crypto'
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, statSync, writeFileSync } from 'node:fs'
import { execFileSync } from 'node:child_process'
import { tmpdir } from 'node:os'
import { join, relative } from 'node:path'
import { start, launch, freshHome, documentWindows, xprop, geometry, root, sleep } from './driver.mjs'

describe('the window "main"', () => {
  let program
  before(async () => {
    // With a state file present (even an empty one) the window keeps its configured size.
    const home = freshHome()
    mkdirSync(join(home, '.config/app.scrivelle'), { recursive: true })
    writeFileSync(join(home, '.config/app.scrivelle/.window-state.json'), '')
    program = launch({ home })
  })
  after(async () => {
    program.kill()
    await program.exited
  })

  test('opens at 1000×760 with a 480×320 minimum, titled with its document\'s name', async () => {
    let ids = []
    for (let i = 0; i < 100 && ids.length === 0; i++) {
      await sleep(100)
      ids = documentWindows()
    }
    assert.equal(ids.length, 1, program.output)
    await waitForName(ids[0], 'Untitled')
    const { WIDTH, HEIGHT } = geometry(ids[0])
    assert.deepEqual([WIDTH, HEIGHT], [1000, 760])
    assert.match(xprop(ids[0], 'WM_NORMAL_HINTS'), /minimum size: 480 by 320/)
    // The application icon, each size once (the icon set holds its 256-pixel picture twice).
    const icons = execFileSync('xprop', ['-len', '100000000', '-id', ids[0], '_NET_WM_ICON'], { encoding: 'utf8', maxBuffer: 64 << 20 })
    const sizes = [...icons.matchAll(/Icon \((\d+) x \d+\)/g)].map((m) => Number(m[1]))
    assert.deepEqual(sizes.sort((a, b) => a - b), [32, 128, 256])
  })
})

async function waitForName(id, name) {
  let seen = ''
  for (let i = 0; i < 100; i++) {
    seen = execFileSync('xdotool', ['getwindowname', id], { encoding: 'utf8' }).trim()
    if (seen === name) return
    await sleep(100)
  }
  assert.equal(seen, name)
}

describe('the page in the program', () => {
  let session
  before(async () => {
    session = await start()
  })
  after(async () => session?.close())

  test('renders the embedded entry page', async () => {
    assert.equal(await session.url(), 'scrivelle://app/index.html')
    assert.equal(await session.execute('return document.title'), 'Scrivelle')
    assert.ok(await session.execute('return !!document.querySelector("#backdrop") && !!document.querySelector("#app")'))
  })

  test('every embedded file decompresses to its built file byte for byte', async () => {
    const dist = join(root, 'dist')
    const files = []
    const walk = (dir) => {
      for (const name of readdirSync(dir)) {
        const path = join(dir, name)
        statSync(path).isDirectory() ? walk(path) : files.push('/' + relative(dist, path))
      }
    }
    walk(dist)
    assert.ok(files.length > 0)
    const served = await session.evaluate(
      `const out = {}
       for (const path of args[0]) {
         const response = await fetch(path)
         const bytes = new Uint8Array(await response.arrayBuffer())
         const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes))
         out[path] = Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join('')
       }
       return out`,
      files,
    )
    assert.ok(served.ok, JSON.stringify(served))
    for (const path of files) {
      const expected = createHash('sha256').update(readFileSync(join(dist, path))).digest('hex')
      assert.equal(served.value[path], expected, path)
    }
  })

  test('"/" and unknown paths serve the entry page', async () => {
    const result = await session.evaluate(
      `const entry = await (await fetch('/index.html')).text()
       const types = []
       for (const path of ['/', '/no/such/file.js', '/assets/nothing.css']) {
         const response = await fetch(path)
         types.push(response.headers.get('content-type'))
         if ((await response.text()) !== entry) return 'differs: ' + path
       }
       return types`,
    )
    assert.ok(result.ok)
    assert.deepEqual(result.value, Array(3).fill('text/html; charset=utf-8'))
  })

  test('a JSON command makes the round trip; a refused call rejects with a text naming it', async () => {
    const result = await session.evaluate(
      `const shown = await __SHELL__.invoke('show_window', { junk: 1 })
       const refusals = []
       for (const call of [
         () => __SHELL__.invoke('no_such_command', {}),
         () => __SHELL__.invoke('set_update_check', { isOn: 'yes' }),
         () => __SHELL__.invoke('write_bytes', { path: '/tmp/never-written' }),
       ]) {
         try { await call(); refusals.push('accepted') } catch (error) { refusals.push(error) }
       }
       return { shown, refusals }`,
    )
    assert.ok(result.ok, JSON.stringify(result))
    assert.equal(result.value.shown, null)
    assert.match(String(result.value.refusals[0]), /no_such_command/)
    assert.match(String(result.value.refusals[1]), /set_update_check/)
    assert.deepEqual(result.value.refusals[2], { kind: 'io', message: 'No bytes to write.' })
  })

  test('a byte-form command with a percent-encoded header makes the round trip', async () => {
    const folder = mkdtempSync(join(tmpdir(), 'scrivelle-bytes-'))
    const path = join(folder, 'ä b.bin')
    const result = await session.evaluate(
      `const [path] = args
       const bytes = new Uint8Array([0, 1, 2, 250, 255])
       const time = await __SHELL__.invoke('write_bytes', bytes, { headers: { path: encodeURIComponent(path) } })
       const back = await __SHELL__.invoke('read_bytes', { path })
       return { time, back: Array.from(back), isBytes: back instanceof Uint8Array }`,
      path,
    )
    assert.ok(result.ok, JSON.stringify(result))
    assert.deepEqual([...readFileSync(path)], [0, 1, 2, 250, 255])
    assert.ok(result.value.isBytes)
    assert.deepEqual(result.value.back.slice(0, 5), [0, 1, 2, 250, 255])
    assert.equal(result.value.back.length, 13, 'content followed by the 8-byte time')
    const time = Buffer.from(result.value.back.slice(5)).readBigUInt64LE()
    assert.equal(Number(time), result.value.time)
  })

  test('a module worker starts from the embedded files', async () => {
    // The picture decoding worker answers every request, a broken picture with an error: an
    // answer proves that the worker and the module it imports were fetched from the origin and ran.
    const name = readdirSync(join(root, 'dist/assets')).find((file) => /^tiff-worker-.*\.js$/.test(file))
    assert.ok(name, 'the build holds the decoding worker')
    const result = await session.evaluate(
      `return await new Promise((done) => {
         const worker = new Worker('/assets/${name}', { type: 'module' })
         worker.addEventListener('message', (event) => done({ heard: true, id: event.data.id }))
         worker.addEventListener('error', (event) => done({ heard: false, message: event.message ?? '' }))
         setTimeout(() => done({ heard: false, message: 'silence' }), 10000)
         worker.postMessage({ id: 7, bytes: new Uint8Array([1, 2, 3]) })
       })`,
    )
    assert.ok(result.ok, JSON.stringify(result))
    assert.deepEqual(result.value, { heard: true, id: 7 })
  })

  test('the page never leaves the application origin', async () => {
    // Each refused navigation is followed by one the page makes itself: once that one has
    // happened, the refused one had its turn.
    await session.execute(`location.href = 'file:///etc/hostname'; setTimeout(() => (location.hash = 'after-file'), 0)`)
    await session.waitFor(async () => (await session.url()).endsWith('#after-file'))
    assert.equal(await session.url(), 'scrivelle://app/index.html#after-file')
    await session.execute(`window.open('file:///etc/hostname'); location.hash = 'after-open'`)
    await session.waitFor(async () => (await session.url()).endsWith('#after-open'))
    assert.equal((await session.request('GET', '/window/handles')).length, 1)
  })

  test('WebDriver finds an element of the page and reads its text', async () => {
    await session.execute(`__SCRIVELLE__.targets.editor.load('Scrivelle')`)
    assert.equal(await session.text('#app .cm-content'), 'Scrivelle')
  })

  test('WebDriver types into the editor and reads its text back', async () => {
    await session.execute(`__SCRIVELLE__.targets.editor.load('')`)
    const editor = await session.find('#app .cm-content')
    await session.request('POST', `/element/${editor}/value`, { text: 'Typed by WebDriver' })
    await session.waitFor(async () => (await session.text('#app .cm-content')) === 'Typed by WebDriver')
  })
})

test('local storage written in one run is read back in the next', async () => {
  const home = freshHome()
  let session = await start({ home })
  await session.execute(`localStorage.setItem('probe', 'kept')`)
  await session.close()
  session = await start({ home })
  try {
    assert.equal(await session.execute(`return localStorage.getItem('probe')`), 'kept')
  } finally {
    await session.close()
  }
})
