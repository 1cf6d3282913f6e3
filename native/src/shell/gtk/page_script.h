/*
 * Turns calls made in the page into POST requests to the shell and hands the shell's events to the
 * page's handlers. `invoke` posts to `/__shell/invoke/`, while the window and dialog functions go
 * through `op` to `/__shell/op/`; both end in `post`, which adds the proof, and `reply`, which
 * gives back bytes or parsed JSON, or throws the parsed error. In the other direction `__emit`
 * runs the handlers gathered by `listen`. The paths, header names and operation names must agree
 * with `serve` and `run_operation`, which receive them.
 */
#pragma once
// The script the shell puts into the application's own pages, before their own scripts: the
// global `__SHELL__` with the command channel, event listeners, window and dialog functions.

namespace shell {

// `__ORIGIN__`, `__PROOF__` and `__LABEL__` stand unquoted, so JavaScript literals must replace
// them before the script runs. A second run returns early, since defining the fixed `__SHELL__`
// property again would throw. Handler sets are copied before they are walked, so a handler may
// remove itself while running. Close handlers are awaited one after another; one that throws is
// logged and does not stop the close. Unless one calls `preventDefault`, and so also when there
// are none, `window:destroy` follows. In `post` the proof is spread last, so a caller's header of
// that name cannot replace it.
inline constexpr const char* page_script = R"JS(
(() => {
  if (location.origin !== __ORIGIN__ || window.__SHELL__) return
  // Sent with every call and kept in this closure only: the shell answers no call without it.
  const proof = __PROOF__
  const listeners = new Map()
  const listen = (event, handler) => {
    if (!listeners.has(event)) listeners.set(event, new Set())
    listeners.get(event).add(handler)
    return () => listeners.get(event)?.delete(handler)
  }
  const reply = async (response) => {
    const type = response.headers.get('content-type') || ''
    if (!response.ok) {
      let error
      try { error = await response.json() } catch { error = 'the host gave no answer (' + response.status + ')' }
      throw error
    }
    if (type.startsWith('application/octet-stream')) return new Uint8Array(await response.arrayBuffer())
    return response.json()
  }
  const post = (path, body, headers) =>
    fetch(path, { method: 'POST', body, headers: { ...headers, 'x-shell-proof': proof }, cache: 'no-store' }).then(reply)
  const invoke = (command, args, options) => {
    const path = '/__shell/invoke/' + encodeURIComponent(command)
    if (args instanceof Uint8Array || args instanceof ArrayBuffer)
      return post(path, args, { ...(options?.headers ?? {}), 'x-shell-form': 'bytes' })
    return post(path, JSON.stringify(args ?? {}), { 'content-type': 'application/json', 'x-shell-form': 'json' })
  }
  const op = (name, args) =>
    post('/__shell/op/' + name, JSON.stringify(args ?? {}), { 'content-type': 'application/json', 'x-shell-form': 'json' })

  const closeRequested = async () => {
    let prevented = false
    const event = { preventDefault() { prevented = true } }
    for (const handler of [...(listeners.get('shell:close-requested') ?? [])]) {
      try { await handler(event) } catch (error) { console.error(error) }
    }
    if (!prevented) await op('window:destroy')
  }

  Object.defineProperty(window, '__SHELL__', {
    configurable: false,
    writable: false,
    value: Object.freeze({
      label: __LABEL__,
      invoke,
      listen,
      __emit(event, payload) {
        if (event === 'shell:close-requested') return void closeRequested()
        for (const handler of [...(listeners.get(event) ?? [])]) {
          try { handler(payload) } catch (error) { console.error(error) }
        }
      },
      window: Object.freeze({
        setTitle: (title) => op('window:set-title', { title }),
        show: () => op('window:show'),
        close: () => op('window:close'),
        destroy: () => op('window:destroy'),
        maximize: () => op('window:maximize'),
        unmaximize: () => op('window:unmaximize'),
        minimize: () => op('window:minimize'),
        isMaximized: () => op('window:query-is-maximized'),
        setFullscreen: (on) => op('window:set-fullscreen', { on }),
        isFullscreen: () => op('window:query-is-fullscreen'),
        startDragging: () => op('window:start-dragging'),
        scaleFactor: () => op('window:query-scale-factor'),
        innerSize: () => op('window:query-inner-size'),
        outerPosition: () => op('window:query-outer-position'),
        onResized: (cb) => listen('shell:resized', cb),
        onMoved: (cb) => listen('shell:moved', cb),
        onScaleChanged: (cb) => listen('shell:scale-changed', cb),
        onCloseRequested: (cb) => listen('shell:close-requested', cb),
        onDragDrop: (cb) => listen('shell:drag-drop', cb),
      }),
      dialog: Object.freeze({
        message: (text, options) => op('dialog:message', { text, ...(options ?? {}) }),
        open: (options) => op('dialog:open', options ?? {}),
        save: (options) => op('dialog:save', options ?? {}),
      }),
    }),
  })
  // A file dropped on the window never replaces the page; the shell reports it instead.
  for (const type of ['dragover', 'drop']) {
    window.addEventListener(type, (event) => {
      if (event.dataTransfer && [...event.dataTransfer.types].includes('Files')) event.preventDefault()
    })
  }
})()
)JS";

}  // namespace shell
