/**
 * The interface's one way to the host. `host` is chosen once, when the module loads: the program's
 * host when the page runs inside the shell, the browser's stand-in otherwise.
 */
import { createAppHost } from './app-host'
import { createBrowserHost } from './browser-host'
import { limitContextMenu } from './context-menu'
import { readScenario } from './scenario'
import { pageShell } from './shell'
import type { Host } from './types'

import { askWithButtons as askThrough } from './ask'

export { hasAppDialog, setAppDialog, showAppDialog } from './ask'
export type { HostError } from './errors'
export { asHostError, isHostError } from './errors'
export { documentFilters, markdownFileFilter, pictureExtensions } from './filters'
export { fileExtension, fileName, pathSeparator } from './paths'
export { isLinux, isMac, isWindows } from './platform'
export type * from './contract'
export type * from './types'

const shell = pageShell()

export const host: Host = shell ? createAppHost(shell, readScenario()) : createBrowserHost()

/** Whether the page runs inside the program. */
export const isApp = host.isApp

/**
 * Asks the user one question through the in-app dialog when it is registered, else the native
 * message box (an alert in a browser); answers the pressed button's key, or null when dismissed.
 */
export function askWithButtons(text: string, options: Parameters<typeof askThrough>[2]): ReturnType<typeof askThrough> {
  const native: Parameters<typeof askThrough>[0] = shell
    ? (t, o) => shell.dialog.message(t, o)
    : async (t, { title }) => {
      globalThis.alert?.(title ? `${title}\n\n${t}` : t)
      return null
    }
  return askThrough(native, text, options)
}

if (typeof document !== 'undefined') limitContextMenu(document)
