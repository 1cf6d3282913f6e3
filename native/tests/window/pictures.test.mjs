// Pictures in the real window: a TextBundle with a PNG, a TIFF and a HEIC of its own and a
// picture linked beside it shows all four (TIFF and HEIC through their decoding workers and the
// WebAssembly decoder, all served under the program's own scheme); the linked file changed by
// another program is drawn anew; a picture dragged from another program lands where it is dropped.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync, spawn } from 'node:child_process'
import { copyFileSync, mkdirSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { start, root, windowsNamed, documentWindows, geometry, sleep, dragSourceWindow } from './driver.mjs'

const xdotool = (...args) => execFileSync('xdotool', args.map(String))
const picture = (path, size, colour) => execFileSync('convert', ['-size', size, `xc:${colour}`, '-type', 'TrueColor', path])

/** The drawn pictures' sources and natural widths. */
const drawn = (session) => session.execute(`
  return [...document.querySelectorAll('.cm-image-picture img')].map((img) => ({ src: img.src, width: img.complete ? img.naturalWidth : 0 }))`)

test('a bundle’s PNG and TIFF and a linked picture are drawn, redrawn when changed, and a dropped picture lands at the drop', async () => {
  const home = join(execFileSync('mktemp', ['-d']).toString().trim())
  const book = join(home, 'Book.textbundle')
  mkdirSync(join(book, 'assets'), { recursive: true })
  picture(join(book, 'assets/photo.png'), '4x3', '#c04020')
  picture(join(book, 'assets/scan.tiff'), '5x2', '#2040c0')
  picture(join(home, 'linked.png'), '6x2', '#20c040')
  copyFileSync(join(root, 'e2e/pictures/fixtures/tiny.heic'), join(book, 'assets/blue.heic'))
  const opening = 'The opening paragraph of the book, long enough to wrap over several lines of the window. '.repeat(6).trim()
  writeFileSync(join(book, 'text.md'), `${opening}\n\n![](assets/photo.png)\n\n![](assets/scan.tiff)\n\n![](../linked.png)\n\n![](assets/blue.heic)\n`)
  writeFileSync(join(book, 'info.json'), '{"version":2,"type":"net.daringfireball.markdown"}\n')
  const dropped = join(home, 'dropped.png')
  picture(dropped, '7x2', '#808080')

  const session = await start({ args: [book] })
  let source
  try {
    await session.waitFor(async () => (await drawn(session)).filter(({ width }) => width > 0).length === 4, { timeout: 20000 })
      .catch(async (e) => { throw new Error(`${e.message}: ${JSON.stringify(await drawn(session))}`) })
    // The HEIC picture is decoded by the WebAssembly decoder in its worker, both served by the program.
    assert.deepEqual((await drawn(session)).map(({ width }) => width), [4, 5, 6, 16])
    for (const { src } of await drawn(session)) assert.match(src, /^blob:scrivelle:/)

    // Another program writes the linked picture anew.
    await sleep(300)
    picture(join(home, 'linked.png'), '9x2', '#20c040')
    await session.waitFor(async () => (await drawn(session))[2]?.width === 9, { timeout: 10000 })
      .catch(async (e) => { throw new Error(`${e.message}: ${JSON.stringify(await drawn(session))}`) })

    // A picture dragged from another program into the middle of the opening paragraph.
    const target = await session.execute(`
      const line = document.querySelector('.cm-line')
      const box = line.getBoundingClientRect()
      return { x: box.left + box.width / 2, y: box.top + box.height / 2 }`)
    source = spawn(join(root, 'build/native/drag_source'), [dropped], { stdio: 'ignore' })
    const sourceId = await dragSourceWindow()
    const [window] = documentWindows()
    const from = geometry(sourceId)
    const to = geometry(window)
    const end = { x: to.X + target.x, y: to.Y + target.y }
    xdotool('mousemove', from.X + 60, from.Y + 50)
    xdotool('mousedown', 1)
    for (let step = 1; step <= 12; step++) {
      xdotool('mousemove', from.X + 60 + ((end.x - from.X - 60) * step) / 12, from.Y + 50 + ((end.y - from.Y - 50) * step) / 12)
      await sleep(60)
    }
    await sleep(300)
    xdotool('mouseup', 1)
    const text = () => session.execute('return window.__SCRIVELLE__.targets.editor.getText()')
    await session.waitFor(async () => (await text()).includes('![](assets/dropped.png)'), { timeout: 10000 })
      .catch(async (e) => { throw new Error(`${e.message}: ${await text()}`) })
    // The link lands inside the paragraph, and nothing else of the drop reaches the text.
    const [first, ...rest] = (await text()).split('\n')
    assert.ok(first.includes('![](assets/dropped.png)') && !first.startsWith('!['), first)
    assert.equal(first.replace('![](assets/dropped.png)', ''), opening)
    assert.ok(!rest.join('\n').includes('dropped'), rest.join('\n'))
    await sleep(300)
    assert.equal((await text()).split('dropped').length, 2, await text())
    assert.equal(await session.url(), 'scrivelle://app/index.html')
  } finally {
    source?.kill()
    await session.close()
  }
})
