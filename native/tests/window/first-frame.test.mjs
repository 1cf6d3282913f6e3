// The first moments of a window: it is mapped only once its page's first frame is ready, and it
// shows its theme's background from its first frame (its pixels read back from the screen).
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { fakePortal, freshHome, launch, start, startWithDocument, documentWindows, shownWindow, sleep, windowPixels } from './driver.mjs'

test('a new window is mapped only after its page has its first frame ready', async () => {
  const session = await start()
  try {
    // A window that WebDriver asks for is a document window made as any other; unlike "main",
    // which the session shows at once, its page shows it.
    const { handle } = await session.request('POST', '/window/new', { type: 'window' })
    await session.request('POST', '/window', { handle })
    const marks = await session.waitFor(() =>
      session.execute(
        `const at = (name) => performance.getEntriesByName(name)[0]?.startTime ?? null
         const marks = { ready: at('scrivelle:first-frame'), shown: at('scrivelle:window-shown') }
         return marks.shown === null ? null : marks`,
      ),
    )
    // The page started hidden, so the moment its window was mapped is marked, after its first
    // frame was ready.
    assert.ok(marks.ready !== null && marks.ready <= marks.shown, JSON.stringify(marks))
  } finally {
    await session.close()
  }
})

test('a window opened for a file builds its editor once, with its text, and opening leaves no undo step', async () => {
  const text = '# A heading\n\nSome text.\n'
  const { session } = await startWithDocument('a.md', text)
  try {
    const seen = await session.execute(
      `const editor = __SCRIVELLE__.targets.editor
       const view = editor.view()
       const shown = view.state.doc.toString()
       const caret = view.state.selection.main.head
       editor.undo()
       const afterUndo = editor.view().state.doc.toString()
       // Loading the text into the built editor again shows where a fresh document puts the caret.
       editor.load(shown)
       return {
         builds: performance.getEntriesByName('scrivelle:editor-built').map((mark) => mark.detail.length),
         shown, afterUndo, isCaretAsLoaded: caret === editor.view().state.selection.main.head,
       }`,
    )
    assert.deepEqual(seen, { builds: [text.length], shown: text, afterUndo: text, isCaretAsLoaded: true })
  } finally {
    await session.close()
  }
})

/** Red, green and blue of every 97th pixel of a window, as the screen shows it now. */
function pixelsOf(id) {
  const raw = windowPixels(id)
  if (!raw) return null
  const pixels = []
  for (let at = 0; at + 3 <= raw.length; at += 3 * 97) pixels.push([raw[at], raw[at + 1], raw[at + 2]])
  return pixels
}

// Every frame read in the first second and a half after the window appears, the first
// included, is nearly all of the theme's background: dark on a dark desktop, light on a light
// one, never black or the other theme's colour for a moment (the text itself differs).
for (const { desktop, portal: portalArguments, isDark } of [
  { desktop: 'dark', portal: ['--dark'], isDark: true },
  { desktop: 'light', portal: [], isDark: false },
]) {
  test(`on a ${desktop} desktop a new window is ${desktop} from its first frame`, async () => {
    const portal = await fakePortal(portalArguments)
    const address = portal.address
    const home = freshHome()
    writeFileSync(join(home, 'a.md'), '# A heading\n\nSome text.\n')
    await sleep(200)
    const program = launch({ home, cwd: home, args: ['a.md'], env: { DBUS_SESSION_BUS_ADDRESS: address } })
    try {
      const id = shownWindow(program.output)
      const frames = []
      for (const end = Date.now() + 1500; Date.now() < end; ) {
        const pixels = pixelsOf(id)
        if (pixels) frames.push(pixels)
      }
      assert.ok(frames.length > 0)
      for (const [index, pixels] of frames.entries()) {
        const luma = ([r, g, b]) => 0.3 * r + 0.59 * g + 0.11 * b
        const off = pixels.filter((pixel) => (isDark ? luma(pixel) > 128 : luma(pixel) < 200)).length
        assert.ok(off / pixels.length < 0.05, `frame ${index}: ${off} of ${pixels.length} pixels off the theme, first ${pixels[0]}`)
      }
    } finally {
      program.kill()
      await program.exited
      portal.stop()
    }
  })
}

test('on a light desktop the page settles light: the window behind it takes the page\'s own background', async () => {
  const session = await start()
  try {
    await session.waitFor(() => session.execute('return !!document.querySelector(".cm-content")'))
    const [id] = documentWindows()
    // The page's background reaches the window as bytes; an oklch text once turned it near black.
    const light = await session.waitFor(() => {
      const pixels = pixelsOf(id)
      return pixels && pixels.filter(([r, g, b]) => r > 240 && g > 240 && b > 240).length > pixels.length * 0.9 && pixels
    })
    assert.ok(light)
  } finally {
    await session.close()
  }
})
