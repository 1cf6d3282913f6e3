/**
 * The few host calls a window makes before its interface has loaded: asking for and reading
 * the document it was opened for, telling the host the window may be shown with its theme and
 * background, and hearing close requests and menu commands. The host object uses the same
 * functions, so both answer alike; this module stays light enough for the page's first script.
 */
import type { BundleFiles, ReadFile } from './contract'
import { colourBytes } from './colour'
import { asHostError } from './errors'
import { fileName, joinRelative } from './paths'
import { pageShell, type Shell, type Unlisten } from './shell'
import type { Host, ReadBundle, ReadBytes, ReadDocument } from './types'

/** The last 8 bytes of a `read_bytes` answer: the modification time, little-endian. */
function splitModified(answer: Uint8Array): { bytes: Uint8Array; modified: number } {
  if (answer.length < 8) return { bytes: new Uint8Array(0), modified: 0 }
  const at = answer.length - 8
  const view = new DataView(answer.buffer, answer.byteOffset + at, 8)
  return { bytes: answer.subarray(0, at), modified: Number(view.getBigUint64(0, true)) }
}

/** A byte answer of the shell as bytes. */
export function asBytes(answer: unknown): Uint8Array {
  if (answer instanceof Uint8Array) return answer
  if (answer instanceof ArrayBuffer) return new Uint8Array(answer)
  if (Array.isArray(answer)) return Uint8Array.from(answer as number[])
  return new Uint8Array(0)
}

/** Reading documents: a text file, a file's bytes, a TextBundle with its pictures. */
export function documentReads(shell: Shell): Pick<Host, 'readFile' | 'readBytes' | 'readBundle'> {
  const invoke = (command: string, args: Record<string, unknown>) => shell.invoke(command, args)
  const readFile = (path: string): Promise<ReadDocument> => asHostError(async () => {
    const read = (await invoke('read_file', { path })) as ReadFile
    return { path, name: fileName(path), text: read.text, modified: read.modified, encoding: read.encoding }
  })
  const readBytes = (path: string): Promise<ReadBytes> => asHostError(async () => {
    const { bytes, modified } = splitModified(asBytes(await invoke('read_bytes', { path })))
    return { path, name: fileName(path), bytes, modified }
  })
  const readBundle = (path: string): Promise<ReadBundle> => asHostError(async () => {
    const files = (await invoke('bundle_files', { path })) as BundleFiles
    const [text, images] = await Promise.all([
      readFile(files.root + files.text),
      Promise.all(files.assets.map(async (asset) =>
        [asset, (await readBytes(joinRelative(files.root, asset))).bytes] as [string, Uint8Array])),
    ])
    return { ...text, path, name: fileName(path), images }
  })
  return { readFile, readBytes, readBundle }
}

/** Listens for `open-file` first, then asks `take_opened_file` (the host sends a path only to a window that has asked). */
export function openedFileListener(shell: Shell): Host['onFileOpen'] {
  return async (handler) => {
    shell.listen('open-file', (path) => handler(path, false))
    const path = await shell.invoke('take_opened_file', {})
    if (typeof path === 'string') handler(path, true)
  }
}

/** A close request answered by `handler`: true destroys the window, anything else cancels the close. */
export function closeRequestListener(shell: Shell): (handler: () => Promise<boolean> | boolean) => Promise<Unlisten> {
  return async (handler) => shell.window.onCloseRequested(async (event) => {
    event.preventDefault()
    let mayClose = false
    try {
      mayClose = (await handler()) === true
    } catch {
      // A failed release keeps the window and its document.
    }
    if (mayClose) await shell.window.destroy()
    else await shell.invoke('close_cancelled', {})
  })
}

/** The window's colour behind the page, as bytes. */
export async function sendBackground(shell: Shell, colour: string): Promise<void> {
  const [red, green, blue] = colourBytes(colour) ?? [255, 255, 255]
  await shell.invoke('set_background', { red, green, blue })
}

/** What the page's first script asks of the host. */
export type EarlyHost = Pick<Host, 'onFileOpen' | 'readFile' | 'readBytes' | 'readBundle' | 'ready' | 'setBackground' | 'onMenu'> & {
  readonly shot: null
  setTheme(theme: 'auto' | 'light' | 'dark'): Promise<void>
  onCloseRequested(handler: () => Promise<boolean> | boolean): Promise<Unlisten>
}

/** Whether the page shows a screenshot scenario, read without taking it. */
function isScenarioPage(): boolean {
  if ((globalThis as { __SHOT__?: unknown }).__SHOT__ !== undefined) return true
  try {
    return globalThis.sessionStorage?.getItem('develop.scene') != null
  } catch {
    return false
  }
}

/** The early host calls of a page inside the program, or null in a browser or a screenshot scenario. */
export function earlyHost(): EarlyHost | null {
  const shell = pageShell()
  if (!shell || isScenarioPage()) return null
  return {
    shot: null,
    onFileOpen: openedFileListener(shell),
    ...documentReads(shell),
    ready: async () => void (await shell.invoke('show_window', {})),
    setTheme: async (theme) => void (await shell.invoke('set_theme', { theme: theme === 'auto' ? null : theme })),
    setBackground: (colour) => sendBackground(shell, colour),
    onCloseRequested: closeRequestListener(shell),
    onMenu: async (handler) => shell.listen('menu', (id) => handler(id as string)),
  }
}
