/**
 * What the host asks of the window while the opening view shows and the application is still
 * loading: a close request waits for the application's answer when keys are kept that it has
 * not taken, and menu commands are held until the application takes them, in order.
 */
import type { EarlyHost } from '@/host/early-host'
import { heldCalls } from '../held-calls'
import { hasKeptKeys } from './kept-keys'

type Release = () => Promise<boolean>

/** How long a close waits for the application to load when no keys are kept. */
const appWaitMs = 3000
/** The pause in typing after which no further key is on its way, and the longest wait for it. */
const quiet = { pauseMs: 250, longestMs: 1500 }

const delay = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms))

/** Resolves once no key has reached the page for a short pause (bounded). */
function keysQuiet(target: Pick<Window, 'addEventListener' | 'removeEventListener'> = globalThis): Promise<void> {
  return new Promise((resolve) => {
    let pause = setTimeout(done, quiet.pauseMs)
    const longest = setTimeout(done, quiet.longestMs)
    function onKey() {
      clearTimeout(pause)
      pause = setTimeout(done, quiet.pauseMs)
    }
    function done() {
      clearTimeout(pause)
      clearTimeout(longest)
      target.removeEventListener('keydown', onKey, true)
      resolve()
    }
    target.addEventListener('keydown', onKey, true)
  })
}

const held = {
  close: null as { pass(release: Release | null): void } | null,
  menu: null as ReturnType<typeof heldCalls<[string]>> | null,
}

/**
 * Listens for close requests and menu commands now, before the application does. A close
 * waits for the application's own answer, which may ask to save; when no key was typed and the
 * application does not come, it closes as an untouched window does.
 */
export function holdHostRequests(host: EarlyHost): void {
  if (held.close) return
  let release: Release | null = null
  let isSettled = false
  let settle: () => void = () => {}
  const settled = new Promise<void>((resolve) => (settle = resolve))
  held.close = {
    pass(next) {
      release = next
      isSettled = true
      settle()
    },
  }
  host.onCloseRequested(async () => {
    // While the application loads, the keys typed just before the close reach the page only
    // after it, one by one: the close waits for the application (bounded, in case it never
    // comes) and for those keys, so that the document asked to close holds them.
    if (!isSettled) await Promise.race([settled, delay(appWaitMs)])
    await keysQuiet()
    if (!isSettled && !hasKeptKeys()) return true
    await settled
    return release ? release() : true
  }).catch(() => {})
  const menu = heldCalls<[string]>()
  held.menu = menu
  host.onMenu((id) => menu.hold(id)).catch(() => {})
}

/**
 * Hands the application's close answer to the held listener: true when one was held (the
 * application then registers none of its own). Null says the application did not load.
 */
export function passCloseRequests(release: Release | null): boolean {
  if (!held.close) return false
  held.close.pass(release)
  return true
}

/** Hands the held menu commands to the application's router: true when they were held. */
export function passMenuCommands(run: (id: string) => void): boolean {
  if (!held.menu) return false
  held.menu.pass(run)
  return true
}
