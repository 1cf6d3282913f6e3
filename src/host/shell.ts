/** The script interface that the GTK shell injects into the application's own pages. */

/** One button of a message box: the key answered when it is pressed, and its label. */
export interface ShellButton {
  key: string
  label: string
}

/** A file-type filter of the native open and save dialogs. */
export interface FileFilter {
  name: string
  extensions: string[]
}

/** A drag-and-drop notification of the web view; the position is in physical pixels. */
export interface ShellDragDrop {
  type: 'enter' | 'over' | 'drop' | 'leave'
  paths: string[]
  position: { x: number; y: number }
}

export type Unlisten = () => void

/** The page's own window. */
export interface ShellWindow {
  setTitle(title: string): Promise<void>
  show(): Promise<void>
  /** A close request: the close-requested handlers run; unless one prevents it, the window goes. */
  close(): Promise<void>
  destroy(): Promise<void>
  maximize(): Promise<void>
  unmaximize(): Promise<void>
  isMaximized(): Promise<boolean>
  setFullscreen(on: boolean): Promise<void>
  isFullscreen(): Promise<boolean>
  startDragging(): Promise<void>
  scaleFactor(): Promise<number>
  innerSize(): Promise<{ width: number; height: number }>
  outerPosition(): Promise<{ x: number; y: number }>
  onResized(cb: (size: { width: number; height: number }) => void): Unlisten
  onMoved(cb: (position: { x: number; y: number }) => void): Unlisten
  onScaleChanged(cb: (scale: number) => void): Unlisten
  onCloseRequested(cb: (event: { preventDefault(): void }) => void | Promise<void>): Unlisten
  onDragDrop(cb: (event: ShellDragDrop) => void): Unlisten
}

/** The native dialogs. */
export interface ShellDialogs {
  /** Resolves the pressed button's key, or null when the box was dismissed. */
  message(
    text: string,
    options: {
      title?: string
      kind?: 'info' | 'warning' | 'error'
      buttons: ShellButton[]
      /** The button that has the focus and answers Enter; the first one when absent. */
      defaultKey?: string
    },
  ): Promise<string | null>
  open(options: {
    multiple?: boolean
    directory?: boolean
    filters?: FileFilter[]
    defaultPath?: string
    title?: string
  }): Promise<string[] | null>
  /**
   * The final path: the shell appends the chosen filter's extension itself and asks before
   * replacing an existing file under that final name.
   */
  save(options: { filters?: FileFilter[]; defaultPath?: string; title?: string }): Promise<string | null>
}

export interface Shell {
  /** This window's label ("main", "document-3"). */
  label: string
  /** JSON form resolves the reply's JSON value; byte replies resolve a Uint8Array. */
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>
  /** Byte form: raw body plus request headers (text values). */
  invoke(command: string, body: Uint8Array, options: { headers: Record<string, string> }): Promise<unknown>
  listen(event: string, handler: (payload: unknown) => void): Unlisten
  window: ShellWindow
  dialog: ShellDialogs
}

/** The shell of this page, or null in a plain browser. */
export function pageShell(): Shell | null {
  const shell = (globalThis as { __SHELL__?: Shell }).__SHELL__
  return shell ?? null
}
