/**
 * The page's first script: draws the document the window was opened for as the opening view,
 * lets the host show the window on that frame, and only then loads the application, which
 * takes over beneath it. A window with nothing the opening view draws exactly starts the
 * application at once.
 */
import { earlyHost } from '@/host/early-host'
import { drawnRgb } from '@/app/functions/appearance/drawn-colour'
import { rootStyle, writeRootStyle } from '@/app/functions/appearance/variables'
import { extensionOf } from '@/app/functions/formats/extensions'
import { getPath } from '@/config/document/schema'
import { askOpenedFileEarly, earlyPage } from '../early-open'
import { firstFrameWaits, markWindowShown, openingFrameMark } from '../first-frame'
import { holdHostRequests, passCloseRequests } from './held-requests'
import { keepKeys, takeKeptKeys } from './kept-keys'
import { openingLines, settingsCommentText } from './opening-lines'
import { openingLook } from './opening-look'
import { drawOpeningView, openingViewId, placeOpeningFirstLine, removeOpeningView } from './opening-view'

const delay = <T>(ms: number, value: T) => new Promise<T>((resolve) => setTimeout(() => resolve(value), ms))

/** The longest the opening view waits for the window to be shown and painted. */
export const openingWaits = { shownMs: 1000 }

/** The source lines that surely fill the window's height: no drawn line is lower than this. */
const lowestLinePx = 16

/** Whether the opening view is on the page, so the application takes over from it. */
export function isOpeningShown(): boolean {
  return document.getElementById(openingViewId) !== null
}

/** Draws the opening view when the window's document can be drawn: true when it was. */
async function drawOpening(): Promise<boolean> {
  const host = earlyHost()
  if (!host) return false
  askOpenedFileEarly(host)
  const early = earlyPage.earlyOpen
  if (!early) return false
  const isAsked = await Promise.race([early.asked.then(() => true, () => false), delay(firstFrameWaits.openMs, false)])
  const read = earlyPage.earlyRead
  if (!isAsked || !read || !['md', 'markdown', 'txt'].includes(extensionOf(read.path))) return false
  const answer = await Promise.race([read.reading.catch(() => null), delay(firstFrameWaits.openMs, null)])
  if (!answer || 'images' in answer || !('text' in answer) || typeof answer.text !== 'string') return false
  const { text } = answer
  const lines = openingLines(text, Math.ceil(globalThis.innerHeight / lowestLinePx) + 2)
  if (!lines) return false

  const look = openingLook(settingsCommentText(text))
  const appearance = (getPath(look.app, 'appearance') ?? {}) as Record<string, unknown>
  writeRootStyle(document.documentElement, rootStyle(appearance, null))
  const view = drawOpeningView(lines, look)
  keepKeys()
  holdHostRequests(host)
  const theme = String(appearance.theme ?? 'auto')
  const ignore = () => {}
  host.setTheme(theme === 'light' || theme === 'dark' ? theme : 'auto').catch(ignore)
  const editor = view.querySelector('.cm-editor')
  const colour = editor ? getComputedStyle(editor).backgroundColor : 'transparent'
  const isClear = colour === 'transparent' || /rgba\(.*,\s*0\)$/.test(colour)
  host.setBackground(drawnRgb(isClear ? 'var(--color--background--primary)' : colour) ?? 'rgb(255, 255, 255)').catch(ignore)
  // As for the editor's first frame: the fonts the drawn text asks for are in before the window shows.
  await Promise.race([document.fonts?.ready.catch(() => {}), delay(firstFrameWaits.fontsMs, undefined)])
  placeOpeningFirstLine(view)
  document.documentElement.getBoundingClientRect()
  performance.mark(openingFrameMark)
  await host.ready().catch(ignore)
  return true
}

/**
 * Resolves once the shown window has painted the opening view: it became visible, then one
 * animation frame, then a task. Bounded, since a window that is never mapped paints nothing.
 */
function windowPainted(doc: Document = document): Promise<void> {
  const painted = new Promise<void>((resolve) => {
    const afterPaint = () => requestAnimationFrame(() => setTimeout(resolve, 0))
    if (doc.visibilityState !== 'hidden') return afterPaint()
    const onChange = () => {
      if (doc.visibilityState === 'hidden') return
      doc.removeEventListener('visibilitychange', onChange)
      afterPaint()
    }
    doc.addEventListener('visibilitychange', onChange)
  })
  return Promise.race([painted, delay(openingWaits.shownMs, undefined)])
}

/** Starts the page: the opening view when it can be drawn, then the application. */
export async function startWithOpening(startApp: () => Promise<void>): Promise<void> {
  markWindowShown()
  const isDrawn = await drawOpening().catch(() => false)
  if (isDrawn) await windowPainted()
  try {
    await startApp()
  } catch (failure) {
    // Without the application the opening view would stand for an editor that never comes.
    takeKeptKeys()
    passCloseRequests(null)
    removeOpeningView()
    throw failure
  }
}
