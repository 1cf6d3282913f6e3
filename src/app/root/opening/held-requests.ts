/**
 * What the host asks of the window while the opening view shows and the application is still
 * loading: a close request waits for the application's answer when keys are kept that it has
 * not taken, and menu commands are held until the application takes them, in order.
 */
import type { EarlyHost } from '@/host/early-host'
import { heldCalls } from '../held-calls'
import { hasKeptKeys } from './kept-keys'

type Release = () => Promise<boolean>

const held = {
  close: null as { pass(release: Release | null): void } | null,
  menu: null as ReturnType<typeof heldCalls<[string]>> | null,
}

/**
 * Listens for close requests and menu commands now, before the application does. A close
 * with no kept keys closes at once, as an untouched window does; with kept keys it waits for
 * the application's own answer, which may ask to save.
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
