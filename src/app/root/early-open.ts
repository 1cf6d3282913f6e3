/**
 * The window's own document, asked for as early as the page can: the opened-file listener is
 * registered before the root mounts, with its calls held until the root takes them, and the
 * file is read as soon as its path is in. Light enough for the page's first script.
 */
import { heldCalls, type HeldCalls } from './held-calls'
import { awaitStartDocument, knowStartDocument } from './start-document'
import type { Host } from '@/host'
import { readByPath, type ReadAnswer } from '@/app/document/read-by-path'

export const earlyPage = {
  /** The opened-file listener registered before the root mounted, with its calls held. */
  earlyOpen: null as { asked: Promise<void>; calls: HeldCalls<[unknown, boolean]> } | null,
  /** The read of the window's own file, started as soon as its path came in. */
  earlyRead: null as { path: string; reading: Promise<ReadAnswer> } | null,
  /** Whether the root's host listeners are in, after which nothing is asked early. */
  isHostListening: false,
}

/**
 * Starts listening for opened files and asks for the window's own document while the page is
 * still loading its words and mounting, so the answer is in by the time the editor is; what
 * arrives before the root takes it is held. Screenshot scenarios hand their document over at
 * mount instead.
 */
export function askOpenedFileEarly(host: Pick<Host, 'shot' | 'onFileOpen' | 'readFile' | 'readBytes' | 'readBundle'>): void {
  if (earlyPage.earlyOpen || earlyPage.isHostListening || host.shot) return
  const calls = heldCalls<[unknown, boolean]>()
  let isFileGiven = false
  awaitStartDocument()
  const asked = host.onFileOpen((given, isAtStart) => {
    if (isAtStart && typeof given === 'string' && given !== '') {
      isFileGiven = true
      // The file is read while the page mounts; its answer (or failure) is taken by the open.
      const reading = readByPath(host, given)
      reading.catch(() => {})
      earlyPage.earlyRead = { path: given, reading }
    }
    calls.hold(given, isAtStart)
  })
  // Without a file the start document is the empty one; with one, its opening says when it is
  // in. A failure of the question is told once the root listens, with the others of its kind.
  asked.then(() => {
    if (!isFileGiven) knowStartDocument()
  }, knowStartDocument)
  earlyPage.earlyOpen = { asked, calls }
}
