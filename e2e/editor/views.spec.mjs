// The editor's view modes and scrolling in a plain browser: the view switch keeps the reader's
// top line, a layout change widens for its time, and the user's wheel stops a smooth scroll.
import assert from 'node:assert/strict'
import { test } from 'node:test'
import { openPage } from '../support/context.mjs'

/** 400 paragraphs of different lengths, so lines wrap differently in the two views. */
const longDocument = Array.from({ length: 400 }, (_, i) => `Paragraph ${i + 1} ${'words that wrap '.repeat(1 + (i % 7))}`).join('\n\n')

async function openEditor(t, text = longDocument) {
  const page = await openPage(t)
  await page.setViewportSize({ width: 1000, height: 700 })
  await page.locator('.cm-content').waitFor()
  await page.evaluate((text) => window.__SCRIVELLE__.targets.editor.load(text), text)
  return page
}

/** The top of paragraph `n`'s line below the scroller's top edge, in pixels. */
function paragraphTop(page, n) {
  return page.evaluate((n) => {
    const { editor } = window.__SCRIVELLE__.targets
    const view = editor.view()
    const pos = view.state.doc.line(2 * n - 1).from
    const { scrolling } = window.__SCRIVELLE__
    const scroller = scrolling.scrollerOf(view)
    return scrolling.lineTop(view, pos) - scroller.scrollTop
  }, n)
}

/** Waits until the editor's scroll position has not moved for ten frames. */
function settled(page) {
  return page.evaluate(() => new Promise((done) => {
    const scroller = document.querySelector('.cm-scroller')
    let last = -1
    let still = 0
    const frame = () => {
      still = scroller.scrollTop === last ? still + 1 : 0
      last = scroller.scrollTop
      if (still >= 10) done()
      else requestAnimationFrame(frame)
    }
    requestAnimationFrame(frame)
  }))
}

test('switching text → Markdown → text keeps paragraph 200 of 400 at its height', async (t) => {
  const page = await openEditor(t)
  // Line heights are estimates until drawn, so the scroll is set again until it holds.
  for (let i = 0; i < 5; i++) {
    await page.evaluate(() => {
      const view = window.__SCRIVELLE__.targets.editor.view()
      const { scrolling } = window.__SCRIVELLE__
      const scroller = scrolling.scrollerOf(view)
      scroller.scrollTop = scrolling.lineTop(view, view.state.doc.line(399).from) - 4
    })
    await settled(page)
  }
  const before = await paragraphTop(page, 200)
  assert.ok(Math.abs(before - 4) <= 1, `paragraph 200 starts ${before}px below the top`)
  const heights = []
  for (const view of ['markdown', 'text']) {
    await page.evaluate(() => window.__SCRIVELLE__.targets.window.toggleMarkdown())
    await page.locator(view === 'markdown' ? '.cm-editor.cm-markdown' : '.cm-editor.cm-text').waitFor()
    await settled(page)
    heights.push(await paragraphTop(page, 200))
  }
  for (const height of heights) assert.ok(Math.abs(height - before) <= 1, `paragraph 200 moved from ${before} to ${heights}`)
})

test('at the very top the view stays at the top through a switch', async (t) => {
  const page = await openEditor(t)
  await page.evaluate(() => window.__SCRIVELLE__.targets.window.toggleMarkdown())
  await page.locator('.cm-editor.cm-markdown').waitFor()
  await settled(page)
  assert.equal(await page.evaluate(() => document.querySelector('.cm-scroller').scrollTop), 0)
})

test('centered ↔ flush widens for 325 ms, then measures', async (t) => {
  const page = await openEditor(t, 'Some text')
  const root = page.locator('.editor')
  assert.ok((await root.getAttribute('class')).includes('centered'))
  const started = await page.evaluate(async () => {
    window.__SCRIVELLE__.targets.window.toggleLayout('centered')
    const began = performance.now()
    await new Promise((done) => setTimeout(done, 0))
    const classes = document.querySelector('.editor').className
    return { began, classes }
  })
  assert.match(started.classes, /\bflush\b/)
  assert.match(started.classes, /\bwidening\b/)
  const ended = await page.evaluate(() => new Promise((done) => {
    const check = () => (document.querySelector('.editor').classList.contains('widening') ? requestAnimationFrame(check) : done(performance.now()))
    check()
  }))
  assert.ok(ended - started.began >= 325, `widening ended after ${ended - started.began} ms`)

  await page.evaluate(() => {
    const window_ = window.__SCRIVELLE__.targets.window
    window_.isLayoutInstant = true
    window_.toggleLayout('centered')
  })
  await page.waitForFunction(() => document.querySelector('.editor').classList.contains('centered'))
  assert.doesNotMatch(await root.getAttribute('class'), /\bwidening\b/)
})

test('a wheel turn stops a smooth scroll at once', async (t) => {
  const page = await openEditor(t)
  await page.evaluate(() => {
    const view = window.__SCRIVELLE__.targets.editor.view()
    window.__SCRIVELLE__.scrolling.smoothScrollTo(view, () => 20000)
  })
  await page.waitForFunction(() => document.querySelector('.cm-scroller').scrollTop > 50)
  await page.mouse.move(500, 350)
  await page.mouse.wheel(0, 1)
  const stopped = await page.evaluate(() => window.__SCRIVELLE__.scrolling.isFollowing(window.__SCRIVELLE__.targets.editor.view()))
  assert.equal(stopped, false)
  const at = await page.evaluate(() => document.querySelector('.cm-scroller').scrollTop)
  await settled(page)
  const after = await page.evaluate(() => document.querySelector('.cm-scroller').scrollTop)
  assert.ok(after < 20000 && Math.abs(after - at) < 100, `the scroll went on from ${at} to ${after}`)
})

test('with reduced motion a smooth scroll lands at once and settles', async (t) => {
  const page = await openEditor(t)
  await page.emulateMedia({ reducedMotion: 'reduce' })
  const frames = await page.evaluate(() => new Promise((done) => {
    const view = window.__SCRIVELLE__.targets.editor.view()
    const { scrolling } = window.__SCRIVELLE__
    const scroller = scrolling.scrollerOf(view)
    const target = Math.floor((scroller.scrollHeight - scroller.clientHeight) / 2)
    scrolling.smoothScrollTo(view, () => target)
    let count = 0
    const frame = () => {
      count++
      if (scroller.scrollTop === target) done(count)
      else if (count > 5) done(-scroller.scrollTop)
      else requestAnimationFrame(frame)
    }
    requestAnimationFrame(frame)
  }))
  assert.ok(frames > 0 && frames <= 2, `took ${frames} frames`)
  await page.waitForFunction(() => !window.__SCRIVELLE__.scrolling.isFollowing(window.__SCRIVELLE__.targets.editor.view()))
})

test('the page view shows the text on a sheet that scrolls in the outer scroller', async (t) => {
  const page = await openEditor(t)
  await page.evaluate(() => window.__SCRIVELLE__.targets.window.toggleLayout('page'))
  await page.locator('.editor.page .sheet').waitFor({ state: 'attached' })
  const found = await page.evaluate(() => {
    const view = window.__SCRIVELLE__.targets.editor.view()
    const scroller = window.__SCRIVELLE__.scrolling.scrollerOf(view)
    scroller.scrollTop = 2000
    return {
      isOuter: scroller.classList.contains('scroller'),
      scrolled: scroller.scrollTop,
      inner: view.scrollDOM.scrollTop,
      text: view.contentDOM.textContent.slice(0, 11),
    }
  })
  assert.deepEqual(found, { isOuter: true, scrolled: 2000, inner: 0, text: 'Paragraph 1' })
})

test('a selection made in the Markdown view inside hidden marks is typed over soundly in the text view', async (t) => {
  const page = await openEditor(t, '')
  // [text with the Markdown view's selection between "‸" marks, text after typing "Z" in the text view]
  const cases = [
    ['x [a link](https:‸//x.y/9) to wr‸ap', 'x [a link](https://x.y/9)Z‸ap'],
    ['x *‸*bold** y‸', 'x Z‸'],
    ['x **bold*‸* y‸z', 'x **bold**Z‸z'],
    ['x <u‸>und</u> y‸', 'x Z‸'],
    ['x ![p](a.p‸ng) y‸', 'x ![p](a.png)Z‸'],
  ]
  const failures = []
  for (const [marked, after] of cases) {
    await page.evaluate(() => window.__SCRIVELLE__.targets.window.toggleMarkdown())
    await page.locator('.cm-editor.cm-markdown').waitFor()
    await page.evaluate((marked) => {
      const editor = window.__SCRIVELLE__.targets.editor
      const anchor = marked.indexOf('‸')
      const head = marked.indexOf('‸', anchor + 1) - 1
      editor.load(marked.replaceAll('‸', ''))
      editor.view().dispatch({ selection: { anchor, head } })
      editor.view().focus()
    }, marked)
    await page.evaluate(() => window.__SCRIVELLE__.targets.window.toggleMarkdown())
    await page.locator('.cm-editor.cm-text').waitFor()
    await page.keyboard.type('Z')
    const got = await page.evaluate(() => {
      const view = window.__SCRIVELLE__.targets.editor.view()
      const text = view.state.doc.toString()
      const at = view.state.selection.main.head
      return text.slice(0, at) + '‸' + text.slice(at)
    })
    if (got !== after) failures.push(`${JSON.stringify(marked)} → ${JSON.stringify(got)}, wanted ${JSON.stringify(after)}`)
  }
  assert.deepEqual(failures, [])
})
