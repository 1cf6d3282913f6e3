// Drives the real program in a window: starts WebKitWebDriver, which starts build/scrivelle
// with --automation, and speaks W3C WebDriver to it. Every test gets a fresh HOME unless it
// passes one, so settings and window state never leak between tests.
import assert from 'node:assert/strict'
import { spawn, execFileSync } from 'node:child_process'
import { once } from 'node:events'
import { existsSync, mkdtempSync, readdirSync, readFileSync, readlinkSync, writeFileSync } from 'node:fs'
import { createServer } from 'node:net'
import { tmpdir } from 'node:os'
import { join, resolve } from 'node:path'

export const root = resolve(import.meta.dirname, '../../..')
export const binary = join(root, 'build/scrivelle')

/**
 * The session bus of a test home. The program is one instance per session, so each home gets a
 * session of its own: programs of different homes never meet, those of one home do.
 */
const buses = new Map()
const drivers = new Set()

/**
 * Ends what the test file started once the file's process ends, also when the test runner stops
 * it at its time limit: a program left running would take the keyboard and the screen from the
 * next test files' windows.
 */
function endEverything() {
  for (const home of buses.keys())
    for (const pid of programsOf(home))
      try {
        process.kill(pid, 'SIGKILL')
      } catch {}
  for (const driver of drivers) driver.kill('SIGKILL')
  for (const daemon of buses.values()) daemon.kill()
}
process.once('exit', endEverything)
for (const [signal, code] of [['SIGTERM', 143], ['SIGINT', 130]])
  process.once(signal, () => {
    endEverything()
    process.exit(code)
  })
function sessionBus(home) {
  const socket = join(home, '.session-bus')
  if (!buses.has(home)) {
    const daemon = spawn('dbus-daemon', ['--session', '--nofork', `--address=unix:path=${socket}`], { stdio: 'ignore' })
    // The daemon ends with the test file's process; it never keeps that process waiting.
    daemon.unref()
    buses.set(home, daemon)
    // Wait (at most two seconds) until the daemon listens, so no start finds the session missing.
    const pause = new Int32Array(new SharedArrayBuffer(4))
    for (let i = 0; i < 200 && !existsSync(socket); i++) Atomics.wait(pause, 0, 0, 10)
  }
  return `unix:path=${socket}`
}

export function freshHome() {
  return mkdtempSync(join(tmpdir(), 'scrivelle-home-'))
}

function freePort() {
  return new Promise((done, fail) => {
    const server = createServer()
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address()
      server.close(() => done(port))
    })
    server.on('error', fail)
  })
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms))

/** The process ids of the instances of the program started with this HOME. */
export function programsOf(home) {
  return readdirSync('/proc')
    .filter((entry) => /^\d+$/.test(entry))
    .filter((pid) => {
      try {
        return (
          readlinkSync(`/proc/${pid}/exe`) === binary &&
          readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0').includes(`HOME=${home}`)
        )
      } catch {
        return false
      }
    })
    .map(Number)
}

/** Ends every instance of the program started with this HOME (one a driver left behind). */
async function endPrograms(home) {
  const alive = () => programsOf(home)
  for (let i = 0; i < 40; i++) {
    const pids = alive()
    if (pids.length === 0) return
    for (const pid of pids) {
      try {
        process.kill(pid, i < 20 ? 'SIGTERM' : 'SIGKILL')
      } catch {}
    }
    await sleep(100)
  }
}

export class Session {
  constructor(driver, port, id, home) {
    Object.assign(this, { driver, port, id, home })
  }

  async request(method, path, body) {
    const response = await fetch(`http://127.0.0.1:${this.port}/session/${this.id}${path}`, {
      method,
      headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    })
    const json = await response.json()
    if (json.value && json.value.error) throw new Error(`${json.value.error}: ${json.value.message}`)
    return json.value
  }

  /** Runs a script in the page; `args` are passed as arguments. */
  execute(script, ...args) {
    return this.request('POST', '/execute/sync', { script, args })
  }

  /** Runs an async script; the page calls `arguments[arguments.length - 1]` with the result. */
  executeAsync(script, ...args) {
    return this.request('POST', '/execute/async', { script, args })
  }

  /** Awaits a promise made by `expression` (a function body returning a promise) in the page. */
  evaluate(body, ...args) {
    return this.executeAsync(
      `const done = arguments[arguments.length - 1];
       Promise.resolve((async (...args) => { ${body} })(...Array.from(arguments).slice(0, -1)))
         .then((value) => done({ ok: true, value }), (error) => done({ ok: false, error: error instanceof Error ? String(error) : error }))`,
      ...args,
    )
  }

  /** Like `evaluate`, but answers the value and throws the page's error when the body fails. */
  async run(body, ...args) {
    const result = await this.evaluate(body, ...args)
    if (!result.ok) throw new Error(`the page failed: ${JSON.stringify(result.error)}`)
    return result.value
  }

  async find(css) {
    const value = await this.request('POST', '/element', { using: 'css selector', value: css })
    return Object.values(value)[0]
  }

  async text(css) {
    return this.request('GET', `/element/${await this.find(css)}/text`)
  }

  url() {
    return this.request('GET', '/url')
  }

  async waitFor(check, { timeout = 10000, interval = 100 } = {}) {
    const end = Date.now() + timeout
    for (;;) {
      const value = await check()
      if (value) return value
      if (Date.now() > end) throw new Error('timed out waiting')
      await sleep(interval)
    }
  }

  async close() {
    try {
      await this.request('DELETE', '')
    } catch {}
    this.driver.kill()
    await new Promise((r) => (this.driver.exitCode !== null ? r() : this.driver.once('exit', r)))
    await endPrograms(this.home)
  }
}

/** Starts the program under WebDriver; resolves a session on the window "main". */
export async function start({ home = freshHome(), args = [], env = {}, cwd = root } = {}) {
  const port = await freePort()
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], {
    cwd,
    env: { ...process.env, HOME: home, XDG_CONFIG_HOME: '', XDG_RUNTIME_DIR: home, DBUS_SESSION_BUS_ADDRESS: sessionBus(home), ...env },
    stdio: 'ignore',
  })
  drivers.add(driver)
  driver.once('exit', () => drivers.delete(driver))
  for (let i = 0; ; i++) {
    try {
      await fetch(`http://127.0.0.1:${port}/status`)
      break
    } catch {
      if (i > 100) throw new Error('WebKitWebDriver did not start')
      await sleep(50)
    }
  }
  const response = await fetch(`http://127.0.0.1:${port}/session`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args: ['--automation', ...args] } } },
    }),
  })
  const json = await response.json()
  if (!json.value?.sessionId) {
    driver.kill()
    throw new Error(`no session: ${JSON.stringify(json)}`)
  }
  const session = new Session(driver, port, json.value.sessionId, home)
  // The page is ready for a test once the interface has mounted and put up its automation handle.
  await session.waitFor(() =>
    session.execute('return document.readyState === "complete" && !!document.querySelector("#app") && !!window.__SCRIVELLE__'),
  )
  return session
}

/** Starts the program directly, without WebDriver. */
export function launch({ home = freshHome(), args = [], env = {}, cwd = root } = {}) {
  const child = spawn(binary, args, {
    cwd,
    env: { ...process.env, HOME: home, XDG_CONFIG_HOME: '', XDG_RUNTIME_DIR: home, DBUS_SESSION_BUS_ADDRESS: sessionBus(home), ...env },
    stdio: ['ignore', 'pipe', 'pipe'],
  })
  child.home = home
  child.output = ''
  child.stdout.on('data', (d) => (child.output += d))
  child.stderr.on('data', (d) => (child.output += d))
  child.exited = new Promise((r) => child.once('exit', (code) => r(code)))
  return child
}

/** X window ids of the visible top-level windows titled `title`. */
export function windowsNamed(title) {
  return search(['--name', `^${title}$`])
}

function search(how) {
  try {
    return execFileSync('xdotool', ['search', '--onlyvisible', ...how], { encoding: 'utf8' })
      .split('\n')
      .filter(Boolean)
  } catch {
    return []
  }
}

/** Whether a window is a dialog over another one (a message box, an Open or Save dialog). */
/**
 * Writes a document into a new folder and starts the program on it; answers once the window
 * shows it, with the session, the folder and the document's path.
 */
export async function startWithDocument(name, text, prefix = 'scrivelle-document-') {
  const folder = mkdtempSync(join(tmpdir(), prefix))
  const path = join(folder, name)
  writeFileSync(path, text)
  const session = await start({ args: [path] })
  await session.waitFor(() => session.execute('return __SCRIVELLE__.targets.saving.path === arguments[0]', path))
  return { session, folder, path }
}

/** Waits for the one message box or file dialog over the windows and answers it with a key. */
export async function answerDialog(session, key = 'Return', { timeout = 15000 } = {}) {
  const [dialog] = await session.waitFor(() => {
    const found = dialogWindows()
    return found.length === 1 && found
  }, { timeout })
  execFileSync('xdotool', ['windowactivate', '--sync', dialog])
  execFileSync('xdotool', ['key', '--clearmodifiers', key])
}

/** The window of the test drag source (`build/native/drag_source`), once it has opened. */
export async function dragSourceWindow() {
  for (let i = 0; i < 50; i++) {
    const [id] = windowsNamed('drag source')
    if (id) return id
    await sleep(100)
  }
  throw new Error('the drag source did not open')
}

export function isDialog(id) {
  try {
    return /window id/.test(execFileSync('xprop', ['-id', id, 'WM_TRANSIENT_FOR'], { encoding: 'utf8' }))
  } catch {
    return false
  }
}

/** The program's visible document windows. */
export function documentWindows() {
  return search(['--classname', '^scrivelle$']).filter((id) => !isDialog(id))
}

/** Waits, looking as often as it can, until one of the program's document windows shows; its id. */
export function shownWindow(message = 'no window showed') {
  let id
  for (let i = 0; i < 3000 && !id; i++) [id] = documentWindows()
  assert.ok(id, message)
  return id
}

/** A window's pixels as read from the screen, 8-bit RGB, or null when it cannot be read. */
export function windowPixels(id) {
  try {
    return execFileSync('import', ['-silent', '-window', id, '-depth', '8', 'rgb:-'], {
      maxBuffer: 64 << 20,
      stdio: ['ignore', 'pipe', 'ignore'],
    })
  } catch {
    return null
  }
}

/** The program's visible dialogs. */
export function dialogWindows() {
  return search(['--classname', '^scrivelle$']).filter(isDialog)
}

export function xprop(id, property) {
  return execFileSync('xprop', ['-id', id, property], { encoding: 'utf8' })
}

export function geometry(id) {
  const out = execFileSync('xdotool', ['getwindowgeometry', '--shell', id], { encoding: 'utf8' })
  return Object.fromEntries(out.trim().split('\n').map((l) => l.split('=')).map(([k, v]) => [k, Number(v)]))
}

/** Waits until `check()` holds, looking every 100 ms; rejects after `timeout` ms. */
export async function waitUntil(check, timeout = 5000) {
  for (const end = Date.now() + timeout; ; await sleep(100)) {
    if (await check()) return
    if (Date.now() > end) throw new Error('timed out waiting')
  }
}

/**
 * A private session bus with the stand-in desktop portal on it (`args` as for `fake_portal`):
 * the program started with `DBUS_SESSION_BUS_ADDRESS: address` follows that portal.
 */
export async function fakePortal(args = []) {
  const bus = spawn('dbus-daemon', ['--session', '--nofork', '--print-address'], { stdio: ['ignore', 'pipe', 'ignore'] })
  const address = String((await once(bus.stdout, 'data'))[0]).trim()
  const portal = spawn(join(root, 'build/native/fake_portal'), args, {
    stdio: 'ignore',
    env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: address },
  })
  return {
    address,
    stop() {
      portal.kill()
      bus.kill()
    },
  }
}

export { sleep }
