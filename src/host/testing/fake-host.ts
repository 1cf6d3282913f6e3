/**
 * A stand-in for the shell's script interface, for the interface's tests: it records every call
 * (commands, window operations, dialogs), answers from a table, and emits events and window
 * notifications on demand.
 */
import { vi } from 'vitest'
import type { Shell, ShellButton, ShellDragDrop } from '../shell'

/** One recorded call: a command with its JSON arguments, or with its body and headers. */
export interface RecordedCall {
  command: string
  args?: Record<string, unknown>
  body?: Uint8Array
  headers?: Record<string, string>
}

type Answer = unknown | ((call: RecordedCall) => unknown)

/** A dialog call, with what the dialog was shown with. */
export interface DialogCall {
  dialog: 'message' | 'open' | 'save'
  text?: string
  options: Record<string, unknown>
}

export interface FakeShell extends Shell {
  /** Every command call, in order. */
  calls: RecordedCall[]
  /** Every window operation by name ("destroy", "setTitle"), with its arguments. */
  windowCalls: { name: string; args: unknown[] }[]
  /** Every dialog shown. */
  dialogCalls: DialogCall[]
  /** Sets the answer of a command: a value, a function of the call, or a thrown failure via `fail`. */
  answer(command: string, answer: Answer): void
  /** Makes a command reject with the given value (a Problem record, a text). */
  fail(command: string, failure: unknown): void
  /** Sets what the next dialogs answer; a function gets the call. */
  answerDialog(dialog: DialogCall['dialog'], answer: unknown | ((call: DialogCall) => unknown)): void
  /** Sends a host event to the page's listeners. */
  emit(event: string, payload: unknown): void
  /** How many listeners an event has now. */
  listeners(event: string): number
  /** Raises a close request; resolves whether a handler prevented it, once the handlers ran. */
  requestClose(): Promise<boolean>
  dragDrop(event: ShellDragDrop): void
  resize(size?: { width: number; height: number }): void
  move(position?: { x: number; y: number }): void
  changeScale(scale: number): void
  /** The commands called, by name only. */
  commandNames(): string[]
  /** The calls of one command. */
  callsOf(command: string): RecordedCall[]
  state: { isFullscreen: boolean; isMaximized: boolean; title: string }
}

/** Makes a fake shell; `label` is the window's label ("main" by default). */
export function createFakeShell({ label = 'main' }: { label?: string } = {}): FakeShell {
  const answers = new Map<string, { answer: Answer; isFailure: boolean }>()
  const dialogAnswers = new Map<string, unknown>()
  const handlers = new Map<string, Set<(payload: unknown) => void>>()
  const windowHandlers = {
    resized: new Set<(size: { width: number; height: number }) => void>(),
    moved: new Set<(position: { x: number; y: number }) => void>(),
    scale: new Set<(scale: number) => void>(),
    close: new Set<(event: { preventDefault(): void }) => void | Promise<void>>(),
    drop: new Set<(event: ShellDragDrop) => void>(),
  }
  const add = <T>(set: Set<T>, item: T) => {
    set.add(item)
    return () => void set.delete(item)
  }

  const fake: FakeShell = {
    label,
    calls: [],
    windowCalls: [],
    dialogCalls: [],
    state: { isFullscreen: false, isMaximized: false, title: '' },

    invoke(command: string, argsOrBody?: Record<string, unknown> | Uint8Array, options?: { headers: Record<string, string> }) {
      const call: RecordedCall = argsOrBody instanceof Uint8Array
        ? { command, body: argsOrBody, headers: { ...(options?.headers ?? {}) } }
        : { command, args: structuredClone(argsOrBody ?? {}) }
      fake.calls.push(call)
      const entry = answers.get(command)
      if (!entry) return Promise.resolve(null)
      const value = typeof entry.answer === 'function' ? (entry.answer as (call: RecordedCall) => unknown)(call) : entry.answer
      return entry.isFailure ? Promise.reject(value) : Promise.resolve(value)
    },
    listen(event, handler) {
      if (!handlers.has(event)) handlers.set(event, new Set())
      return add(handlers.get(event)!, handler)
    },

    window: {
      setTitle: async (title) => {
        fake.windowCalls.push({ name: 'setTitle', args: [title] })
        fake.state.title = title
      },
      show: async () => void fake.windowCalls.push({ name: 'show', args: [] }),
      close: async () => {
        fake.windowCalls.push({ name: 'close', args: [] })
        if (!(await fake.requestClose())) await fake.window.destroy()
      },
      destroy: async () => void fake.windowCalls.push({ name: 'destroy', args: [] }),
      maximize: async () => {
        fake.windowCalls.push({ name: 'maximize', args: [] })
        fake.state.isMaximized = true
      },
      unmaximize: async () => {
        fake.windowCalls.push({ name: 'unmaximize', args: [] })
        fake.state.isMaximized = false
      },
      isMaximized: async () => fake.state.isMaximized,
      setFullscreen: async (on) => {
        fake.windowCalls.push({ name: 'setFullscreen', args: [on] })
        fake.state.isFullscreen = on
      },
      isFullscreen: async () => fake.state.isFullscreen,
      startDragging: async () => void fake.windowCalls.push({ name: 'startDragging', args: [] }),
      scaleFactor: async () => 1,
      innerSize: async () => ({ width: 1200, height: 800 }),
      outerPosition: async () => ({ x: 0, y: 0 }),
      onResized: (cb) => add(windowHandlers.resized, cb),
      onMoved: (cb) => add(windowHandlers.moved, cb),
      onScaleChanged: (cb) => add(windowHandlers.scale, cb),
      onCloseRequested: (cb) => add(windowHandlers.close, cb),
      onDragDrop: (cb) => add(windowHandlers.drop, cb),
    },

    dialog: {
      message: async (text: string, options: { title?: string; kind?: string; buttons: ShellButton[] }) =>
        dialogAnswer({ dialog: 'message', text, options }) as string | null,
      open: async (options) => dialogAnswer({ dialog: 'open', options }) as string[] | null,
      save: async (options) => dialogAnswer({ dialog: 'save', options }) as string | null,
    },

    answer: (command, answer) => void answers.set(command, { answer, isFailure: false }),
    fail: (command, failure) => void answers.set(command, { answer: failure, isFailure: true }),
    answerDialog: (dialog, answer) => void dialogAnswers.set(dialog, answer),
    emit(event, payload) {
      for (const handler of [...(handlers.get(event) ?? [])]) handler(structuredClone(payload))
    },
    listeners: (event) => handlers.get(event)?.size ?? 0,
    async requestClose() {
      let isPrevented = false
      const event = { preventDefault: () => void (isPrevented = true) }
      await Promise.all([...windowHandlers.close].map((cb) => cb(event)))
      return isPrevented
    },
    dragDrop: (event) => windowHandlers.drop.forEach((cb) => cb(event)),
    resize: (size = { width: 1200, height: 800 }) => windowHandlers.resized.forEach((cb) => cb(size)),
    move: (position = { x: 0, y: 0 }) => windowHandlers.moved.forEach((cb) => cb(position)),
    changeScale: (scale) => windowHandlers.scale.forEach((cb) => cb(scale)),
    commandNames: () => fake.calls.map((call) => call.command),
    callsOf: (command) => fake.calls.filter((call) => call.command === command),
  } as FakeShell

  function dialogAnswer(call: DialogCall): unknown {
    fake.dialogCalls.push({ ...call, options: structuredClone(call.options) as Record<string, unknown> })
    const answer = dialogAnswers.get(call.dialog)
    return typeof answer === 'function' ? (answer as (call: DialogCall) => unknown)(call) : answer ?? null
  }
  return fake
}

/** Puts a fake shell on the page's global object, as the program does before the page loads. */
export function installFakeShell(options?: { label?: string }): FakeShell {
  const fake = createFakeShell(options)
  ;(globalThis as { __SHELL__?: Shell }).__SHELL__ = fake
  return fake
}

/** Removes the page's shell again, so that the next load chooses the browser's host. */
export function removeFakeShell(): void {
  delete (globalThis as { __SHELL__?: Shell }).__SHELL__
}

/**
 * Loads the host module afresh over a new fake shell, as a page load inside the program does;
 * later imports of modules that use `host` in the same test see this one.
 */
export async function loadHostWithFakeShell(options?: { label?: string }) {
  vi.resetModules()
  const shell = installFakeShell(options)
  const module = await import('../index')
  return { shell, ...module }
}

/** Lets pending promise callbacks run. */
export async function settle(turns = 5): Promise<void> {
  for (let i = 0; i < turns; i++) await Promise.resolve()
}
