import { afterEach, describe, expect, it, vi } from 'vitest'
import { createAppHost } from './app-host'
import { clearAppDialog, setAppDialog } from './ask'
import { createBrowserHost } from './browser-host'
import { fileExtension, fileName, pathSeparator } from './paths'
import { createFakeShell, settle, type RecordedCall } from './testing/fake-host'

function withTime(content: number[], modified: bigint): Uint8Array {
  const out = new Uint8Array(content.length + 8)
  out.set(content)
  new DataView(out.buffer).setBigUint64(content.length, modified, true)
  return out
}

describe('path functions', () => {
  it.each([
    ['a/b\\c.md', 'c.md', 'md', '\\'],
    ['x/Y.MD', 'Y.MD', 'md', '/'],
    ['a.', 'a.', '', '/'],
    ['plain', 'plain', '', '/'],
    ['dir.d/name', 'name', '', '/'],
    ['C:\\docs\\', '', '', '\\'],
    ['.hidden', '.hidden', 'hidden', '/'],
  ])('%s', (path, name, extension, separator) => {
    expect(fileName(path)).toBe(name)
    expect(fileExtension(path)).toBe(extension)
    expect(pathSeparator(path)).toBe(separator)
  })
})

describe('file methods', () => {
  it.each([
    ['no time given: no header', null, undefined],
    ['zero is a time', 0, '0'],
    ['a time', 1734300000123, '1734300000123'],
  ])('writeBytes with %s', async (_, expected, header) => {
    const shell = createFakeShell()
    shell.answer('write_bytes', 42)
    const host = createAppHost(shell)
    await expect(host.writeBytes('/tmp/a.png', new Uint8Array([1, 2]), expected)).resolves.toBe(42)
    const [call] = shell.callsOf('write_bytes')
    expect(call.body).toEqual(new Uint8Array([1, 2]))
    expect(call.headers?.expected).toBe(header)
    expect('expected' in (call.headers ?? {})).toBe(header !== undefined)
  })

  it('sends a path with "ä" and a space percent-encoded, so it decodes to the very name', async () => {
    const shell = createFakeShell()
    const host = createAppHost(shell)
    await host.writeBytes('/home/u/Bilder/Schöne Grüße/ä b.png', new Uint8Array(), null)
    const sent = shell.callsOf('write_bytes')[0].headers!.path
    expect(sent).toBe('%2Fhome%2Fu%2FBilder%2FSch%C3%B6ne%20Gr%C3%BC%C3%9Fe%2F%C3%A4%20b.png')
    expect(sent).toMatch(/^[\x21-\x7e]+$/)
    expect(decodeURIComponent(sent)).toBe('/home/u/Bilder/Schöne Grüße/ä b.png')
  })

  it('readBytes splits off the 8-byte modification time, also of an empty file', async () => {
    const shell = createFakeShell()
    const answers: Record<string, Uint8Array> = {
      '/a.bin': withTime([7, 8, 9], 1734300000123n),
      '/empty': withTime([], 5n),
    }
    shell.answer('read_bytes', (call: RecordedCall) => answers[call.args!.path as string])
    const host = createAppHost(shell)
    expect(await host.readBytes('/a.bin')).toEqual({ path: '/a.bin', name: 'a.bin', bytes: new Uint8Array([7, 8, 9]), modified: 1734300000123 })
    expect(await host.readBytes('/empty')).toEqual({ path: '/empty', name: 'empty', bytes: new Uint8Array(), modified: 5 })
  })

  it.each([
    ['a problem passes unchanged', { kind: 'changed' }, { kind: 'changed' }],
    ['a problem keeps its fields', { kind: 'notEncodable', character: '€' }, { kind: 'notEncodable', character: '€' }],
    ['a text becomes io', 'Permission denied', { kind: 'io', message: 'Permission denied' }],
    ['a script error becomes io', new TypeError('boom'), { kind: 'io', message: 'boom' }],
    ['an empty kind is no kind', { kind: '', message: 'x' }, { kind: 'io', message: 'x' }],
  ])('file failures reach the caller as HostError: %s', async (_, failure, thrown) => {
    const shell = createFakeShell()
    shell.fail('write_file', failure)
    const host = createAppHost(shell)
    await expect(host.writeFile('/a.md', 'x', 3)).rejects.toEqual(thrown)
  })

  it('other commands pass the host rejection on unchanged', async () => {
    const shell = createFakeShell()
    shell.fail('fetch_url', 'notWeb')
    await expect(createAppHost(shell).fetchUrl('ftp://x')).rejects.toBe('notWeb')
  })

  it('readFile answers the record with path and name', async () => {
    const shell = createFakeShell()
    shell.answer('read_file', { text: '# Hi', modified: 10, encoding: 'utf-16le' })
    expect(await createAppHost(shell).readFile('/d/x.md')).toEqual({ path: '/d/x.md', name: 'x.md', text: '# Hi', modified: 10, encoding: 'utf-16le' })
    expect(shell.calls).toEqual([{ command: 'read_file', args: { path: '/d/x.md' } }])
  })

  it('writeBundle writes the text, then only new pictures in order, then prunes', async () => {
    const shell = createFakeShell()
    shell.answer('make_bundle', { root: '/d/a.textbundle/', text: 'text.md', assets: ['assets/old.png'] })
    shell.answer('write_file', 77)
    const host = createAppHost(shell)
    const modified = await host.writeBundle('/d/a.textbundle', {
      info: '{}',
      text: 'body',
      images: [['assets/old.png', new Uint8Array([1])], ['assets/new 1.png', new Uint8Array([2])]],
    }, 5, 'utf-16le')
    expect(modified).toBe(77)
    expect(shell.calls.map((c) => [c.command, c.args ?? c.headers])).toEqual([
      ['make_bundle', { path: '/d/a.textbundle', info: '{}' }],
      ['write_file', { path: '/d/a.textbundle/text.md', text: 'body', expected: 5, encoding: 'utf-16le' }],
      ['write_bytes', { path: encodeURIComponent('/d/a.textbundle/assets/new 1.png') }],
      ['remove_assets', { path: '/d/a.textbundle', keep: ['assets/old.png', 'assets/new 1.png'] }],
    ])
  })

  it('writeBundle without a known modification time keeps a same-named picture only when its bytes are equal', async () => {
    const shell = createFakeShell()
    shell.answer('make_bundle', { root: '/d/b.textbundle/', text: 'text.md', assets: ['assets/same.png', 'assets/other.png', 'assets/x.png'] })
    shell.answer('write_file', 9)
    shell.answer('read_bytes', (call: RecordedCall) =>
      String(call.args?.path).endsWith('same.png') ? withTime([1, 2], 3n) : withTime([7, 7], 3n))
    await createAppHost(shell).writeBundle('/d/b.textbundle', {
      info: '{}',
      text: 'body',
      images: [['assets/same.png', new Uint8Array([1, 2])], ['assets/other.png', new Uint8Array([1, 2])]],
    }, null)
    expect(shell.calls.filter((c) => c.command !== 'read_bytes').map((c) => [c.command, c.args ?? c.headers])).toEqual([
      ['make_bundle', { path: '/d/b.textbundle', info: '{}' }],
      ['write_file', { path: '/d/b.textbundle/text.md', text: 'body', expected: null, encoding: null }],
      ['remove_assets', { path: '/d/b.textbundle', keep: ['assets/same.png'] }],
      ['write_bytes', { path: encodeURIComponent('/d/b.textbundle/assets/other.png') }],
      ['remove_assets', { path: '/d/b.textbundle', keep: ['assets/same.png', 'assets/other.png'] }],
    ])
  })

  it.each([
    ['writeBundle', (host: ReturnType<typeof createAppHost>, images: [string, Uint8Array][]) =>
      host.writeBundle('/d/a.textbundle', { info: '{}', text: 't', images }, 1)],
    ['writeBeside', (host: ReturnType<typeof createAppHost>, images: [string, Uint8Array][]) =>
      host.writeBeside('/d/a.md', images)],
  ])('%s refuses a picture name outside the assets folder and writes nothing', async (_, write) => {
    const shell = createFakeShell()
    const images: [string, Uint8Array][] = [['assets/ok.png', new Uint8Array([1])], ['assets/../../x', new Uint8Array([2])]]
    await expect(write(createAppHost(shell), images)).rejects.toMatchObject({ kind: 'io' })
    expect(shell.calls).toEqual([])
  })

  it('readBundle reads pictures with the root\'s own separator and answers under the bundle\'s name', async () => {
    const shell = createFakeShell()
    shell.answer('bundle_files', { root: 'C:\\d\\a.textbundle\\', text: 'text.md', assets: ['assets/p.png'] })
    shell.answer('read_file', { text: 't', modified: 1, encoding: 'utf-8' })
    shell.answer('read_bytes', withTime([3], 2n))
    const read = await createAppHost(shell).readBundle('C:\\d\\a.textbundle')
    expect(shell.callsOf('read_bytes')[0].args).toEqual({ path: 'C:\\d\\a.textbundle\\assets\\p.png' })
    expect(read).toMatchObject({ path: 'C:\\d\\a.textbundle', name: 'a.textbundle', text: 't', images: [['assets/p.png', new Uint8Array([3])]] })
  })
})

describe('save dialogs', () => {
  const formats = [{ name: 'PDF', extensions: ['pdf'] }, { name: 'Word', extensions: ['docx'] }]

  it('saveWithFormat offers the free name and writes the path the dialog answers as it stands', async () => {
    const shell = createFakeShell()
    shell.answer('free_name', 'Report 2')
    shell.answer('write_bytes', 9)
    shell.answerDialog('save', '/d/Report 2.docx')
    const build = vi.fn(() => new Uint8Array([1]))
    const saved = await createAppHost(shell).saveWithFormat('Export', '/d/', 'Report', formats, 'docx', build)
    expect(shell.callsOf('free_name')[0].args).toEqual({ directory: '/d/', stem: 'Report', extension: 'docx' })
    expect(shell.dialogCalls[0].options).toMatchObject({ title: 'Export', defaultPath: '/d/Report 2.docx', filters: [formats[1], formats[0]] })
    expect(build).toHaveBeenCalledWith('docx', 'Report 2.docx')
    expect(decodeURIComponent(shell.callsOf('write_bytes')[0].headers!.path)).toBe('/d/Report 2.docx')
    expect(saved).toEqual({ path: '/d/Report 2.docx', name: 'Report 2.docx', modified: 9, extension: 'docx' })
  })

  it('saveWithFormat keeps the name when free_name fails, and answers null when cancelled', async () => {
    const shell = createFakeShell()
    shell.fail('free_name', 'nope')
    const build = vi.fn()
    expect(await createAppHost(shell).saveWithFormat('Export', '/d/', 'Report', formats, 'rtf', build)).toBeNull()
    expect(shell.dialogCalls[0].options.defaultPath).toBe('/d/Report.pdf')
    expect(build).not.toHaveBeenCalled()
    expect(shell.callsOf('write_bytes')).toEqual([])
  })

  it('saveAs writes without a conflict check under the chosen path', async () => {
    const shell = createFakeShell()
    shell.answerDialog('save', '/d/Notes.md')
    shell.answer('write_file', 12)
    const saved = await createAppHost(shell).saveAs('text', 'Notes', null)
    expect(shell.dialogCalls[0].options.defaultPath).toBe('Notes')
    expect(shell.callsOf('write_file')[0].args).toEqual({ path: '/d/Notes.md', text: 'text', expected: null, encoding: null })
    expect(saved).toEqual({ path: '/d/Notes.md', name: 'Notes.md', modified: 12 })
  })
})

describe('questions', () => {
  afterEach(clearAppDialog)

  it.each([
    ['yes', 'save'],
    ['no', 'discard'],
    ['cancel', 'cancel'],
    [null, 'cancel'],
  ])('askToSave in the native box: %s answers %s', async (pressed, answer) => {
    const shell = createFakeShell()
    shell.answerDialog('message', pressed)
    expect(await createAppHost(shell).askToSave('a.md')).toBe(answer)
    expect(shell.dialogCalls[0].options).toMatchObject({ kind: 'warning', buttons: [{ key: 'yes' }, { key: 'no' }, { key: 'cancel' }] })
  })

  it('uses the in-app dialog once it is registered, matching the answer by label', async () => {
    const shell = createFakeShell()
    const host = createAppHost(shell)
    const dialog = vi.fn(async ({ buttons }: { buttons: Record<string, string> }) => buttons.no)
    setAppDialog(dialog as never)
    expect(await host.askToSave('a.md')).toBe('discard')
    setAppDialog(async () => null)
    expect(await host.askToSave('a.md')).toBe('cancel')
    expect(shell.dialogCalls).toEqual([])
  })

  it('askToClose names the kind of an error without a message, the message otherwise', async () => {
    const shell = createFakeShell()
    const host = createAppHost(shell)
    shell.answerDialog('message', 'ok')
    expect(await host.askToClose('a.md', { kind: 'changed' })).toBe(true)
    await host.askToClose('a.md', { kind: 'io', message: 'Disk full' })
    expect(shell.dialogCalls.map((c) => [c.text, c.options.kind, c.options.title, c.options.defaultKey])).toEqual([
      ['changed Close anyway? Your changes will be lost.', 'error', '“a.md” could not be saved.', 'cancel'],
      ['Disk full Close anyway? Your changes will be lost.', 'error', '“a.md” could not be saved.', 'cancel'],
    ])
  })
})

describe('events and the window', () => {
  it('onFileOpen listens before asking, calls back once with the opening path, then per open-file', async () => {
    const shell = createFakeShell()
    shell.answer('take_opened_file', () => {
      expect(shell.listeners('open-file')).toBe(1)
      return '/d/start.md'
    })
    const handler = vi.fn()
    await createAppHost(shell).onFileOpen(handler)
    expect(handler.mock.calls).toEqual([['/d/start.md', true]])
    shell.emit('open-file', '/d/later.md')
    shell.emit('open-file', '/d/again.md')
    expect(handler.mock.calls).toEqual([['/d/start.md', true], ['/d/later.md', false], ['/d/again.md', false]])
  })

  it('onFileOpen without an opening path calls back only for open-file', async () => {
    const shell = createFakeShell()
    const handler = vi.fn()
    await createAppHost(shell).onFileOpen(handler)
    expect(handler).not.toHaveBeenCalled()
  })

  it('onFileOpen in a screenshot scenario hands over its document and asks nothing', async () => {
    const shell = createFakeShell()
    const handler = vi.fn()
    await createAppHost(shell, { document: '# Shot' }).onFileOpen(handler)
    expect(handler.mock.calls).toEqual([['# Shot', true]])
    expect(shell.calls).toEqual([])
  })

  it('onSetting hands the two payload elements over, and stops when asked', async () => {
    const shell = createFakeShell()
    const handler = vi.fn()
    const stop = await createAppHost(shell).onSetting(handler)
    shell.emit('setting', ['app.settings', { a: 1 }])
    stop()
    shell.emit('setting', ['app.settings', {}])
    expect(handler.mock.calls).toEqual([['app.settings', { a: 1 }]])
  })

  it('onFileDrop reports page pixels on a display scaled to 150 %', async () => {
    vi.stubGlobal('devicePixelRatio', 1.5)
    const shell = createFakeShell()
    const onDrop = vi.fn()
    const onDrag = vi.fn()
    await createAppHost(shell).onFileDrop(onDrop, onDrag)
    shell.dragDrop({ type: 'enter', paths: ['/a.png'], position: { x: 300, y: 150 } })
    shell.dragDrop({ type: 'over', paths: [], position: { x: 303, y: 153 } })
    shell.dragDrop({ type: 'drop', paths: ['/a.png'], position: { x: 303, y: 153 } })
    shell.dragDrop({ type: 'leave', paths: [], position: { x: 0, y: 0 } })
    expect(onDrag.mock.calls).toEqual([
      [['/a.png'], { x: 200, y: 100 }],
      [['/a.png'], { x: 202, y: 102 }],
      [null, { x: 202, y: 102 }],
      [null, { x: 0, y: 0 }],
    ])
    expect(onDrop.mock.calls).toEqual([[['/a.png'], { x: 202, y: 102 }]])
    vi.unstubAllGlobals()
  })

  it.each([
    ['may close: destroyed', async () => true, ['destroy'], []],
    ['refused: close_cancelled', async () => false, [], ['close_cancelled']],
    ['failed: kept and cancelled', async () => { throw new Error('x') }, [], ['close_cancelled']],
  ])('onCloseRequested, %s', async (_, handler, windowCalls, commands) => {
    const shell = createFakeShell()
    await createAppHost(shell).onCloseRequested(handler)
    expect(await shell.requestClose()).toBe(true)
    await settle()
    expect(shell.windowCalls.map((c) => c.name)).toEqual(windowCalls)
    expect(shell.commandNames()).toEqual(commands)
  })

  it('in a screenshot scenario the menu, recent, share and theme methods send nothing', async () => {
    const shell = createFakeShell()
    const host = createAppHost(shell, { platform: 'windows' })
    await Promise.all([
      host.setShortcuts({ save: 'Ctrl+S' }), host.setLanguage('de'), host.setRecent([]),
      host.setViewItem('page', false), host.shareSetting('app.settings', {}), host.setTheme('dark'),
      host.setTitleBar('rgb(1, 2, 3)', false),
    ])
    expect(shell.calls).toEqual([])
    await host.setTheme('auto')
    await createAppHost(shell).setTheme('auto')
    expect(shell.calls).toEqual([{ command: 'set_theme', args: { theme: null } }])
  })

  it('setBackground takes the first three numbers of the colour text, white without them', async () => {
    const shell = createFakeShell()
    const host = createAppHost(shell)
    await host.setBackground('rgb(12, 34.4, 255)')
    await host.setBackground('transparent')
    expect(shell.callsOf('set_background').map((c) => c.args)).toEqual([
      { red: 12, green: 34, blue: 255 },
      { red: 255, green: 255, blue: 255 },
    ])
  })
})

describe('in a plain browser', () => {
  const host = createBrowserHost()

  it.each([
    ['readFile', () => host.readFile('/a.md'), 'A browser cannot read files by path.'],
    ['readBytes', () => host.readBytes('/a.png'), 'A browser cannot read files by path.'],
    ['writeFile', () => host.writeFile('/a.md', 'x', null), 'A browser cannot write files.'],
    ['writeBytes', () => host.writeBytes('/a', new Uint8Array(), null), 'A browser cannot write files.'],
    ['readBundle', () => host.readBundle('/a.textbundle'), 'A browser cannot read folders.'],
  ])('%s fails with an io HostError', async (_, call, message) => {
    await expect(call()).rejects.toEqual({ kind: 'io', message })
  })

  it('answers fresh copies of its constants', async () => {
    const first = await host.heldBeside('/a')
    first.push('x')
    expect(await host.heldBeside('/a')).toEqual([])
    expect(await host.checkUpdate()).toBe('latest')
    expect(await host.askToReplace('a', 'b')).toBe('cancel')
    expect(host.isApp).toBe(false)
  })

  it('answers stop functions from its listening methods, so callers can always stop', async () => {
    const stops = await Promise.all([host.onMenu(() => {}), host.onSetting(() => {}), host.onFileDrop(() => {}), host.onCloseRequested(() => true)])
    for (const stop of stops) expect(() => stop()).not.toThrow()
  })
})

describe('choosing the host', () => {
  it('is the program\'s host when the shell is on the page, the browser\'s otherwise', async () => {
    const { host, shell } = await (await import('./testing/fake-host')).loadHostWithFakeShell()
    expect(host.isApp).toBe(true)
    await host.ready()
    expect(shell.commandNames()).toEqual(['show_window'])
    const { removeFakeShell } = await import('./testing/fake-host')
    removeFakeShell()
    vi.resetModules()
    expect((await import('./index')).host.isApp).toBe(false)
  })
})

describe('the host object’s own imports', () => {
  it('reach nothing of the interface above it', async () => {
    const { readdirSync, readFileSync } = await import('node:fs')
    const { dirname, join, relative, resolve } = await import('node:path')
    const folder = __dirname
    const sources = (dir: string): string[] =>
      readdirSync(dir, { withFileTypes: true }).flatMap((entry) =>
        entry.isDirectory() ? sources(join(dir, entry.name)) : /\.ts$/.test(entry.name) && !/\.test\.ts$/.test(entry.name) ? [join(dir, entry.name)] : [],
      )
    const reaching: string[] = []
    for (const file of sources(folder)) {
      for (const [, target] of readFileSync(file, 'utf8').matchAll(/\bfrom\s+'([^']+)'/g)) {
        const path = target.startsWith('@/') ? resolve(folder, '..', target.slice(2)) : target.startsWith('.') ? resolve(dirname(file), target) : null
        if (path && relative(resolve(folder, '..', 'app'), path).split(/[\\/]/)[0] !== '..') reaching.push(`${relative(folder, file)}: ${target}`)
      }
    }
    expect(reaching).toEqual([])
  })
})
