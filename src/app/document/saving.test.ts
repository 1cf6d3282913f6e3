import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createAppHost } from '@/host/app-host'
import { createFakeShell, type FakeShell, type RecordedCall } from '@/host/testing/fake-host'
import { setWordsLanguage } from '@/app/functions/words'
import { allFormats } from '@/app/functions/formats'
import { pngOf } from '@/app/functions/pictures/png'
import { DocumentSaving, type SavingOptions } from './saving'

/** A window's file handling over a fake shell, with the editor as a plain text. */
function setUp(options: Partial<SavingOptions> = {}) {
  const shell = createFakeShell()
  const host = createAppHost(shell)
  const editor = { text: '' }
  const changes: { name: string; isEdited: boolean }[] = []
  const saving = new DocumentSaving({
    host,
    getText: () => editor.text,
    onChange: (state) => void changes.push(state),
    idle: (callback) => void setTimeout(callback, 0),
    getFormats: () => allFormats(false),
    ...options,
  })
  let clock = 1000
  shell.answer('write_file', () => ++clock)
  // The document's file is on the fake disk unless a test takes it away.
  shell.answer('file_modified', () => clock)
  shell.answer('free_name', ({ args }: RecordedCall) => args?.stem)
  const open = (text: string, extra: Record<string, unknown> = {}) => {
    editor.text = text
    saving.load({ path: '/docs/Notes.md', name: 'Notes.md', text, modified: 1000, ...extra })
  }
  const type = (text: string) => {
    editor.text = text
    saving.edited()
  }
  return { shell, host, editor, saving, changes, open, type }
}

const writes = (shell: FakeShell) => shell.callsOf('write_file').map((call) => call.args)
const messages = (shell: FakeShell) => shell.dialogCalls.filter((call) => call.dialog === 'message').map((call) => call.options.title)

beforeEach(() => {
  vi.useFakeTimers()
  setWordsLanguage('en')
})
afterEach(() => vi.useRealTimers())

describe('the serial queue', () => {
  it('runs tasks one after another in order, and a failed task does not stop the ones behind it', async () => {
    const { saving } = setUp()
    const order: string[] = []
    const task = (name: string, ms: number, fails = false) => () => new Promise<string>((resolve, reject) => {
      order.push(`start ${name}`)
      setTimeout(() => {
        order.push(`end ${name}`)
        if (fails) reject(new Error(name))
        else resolve(name)
      }, ms)
    })
    const a = saving.enqueue(task('a', 30))
    const b = saving.enqueue(task('b', 10, true))
    const c = saving.enqueue(task('c', 5))
    b.catch(() => {})
    await vi.runAllTimersAsync()
    expect(order).toEqual(['start a', 'end a', 'start b', 'end b', 'start c', 'end c'])
    await expect(a).resolves.toBe('a')
    await expect(b).rejects.toThrow('b')
    await expect(c).resolves.toBe('c')
  })

  it('puts a save behind a running one, so two writes of the document never overlap', async () => {
    const { shell, saving, open, type } = setUp()
    open('one')
    let inFlight = 0
    let most = 0
    shell.answer('write_file', () => {
      inFlight++
      most = Math.max(most, inFlight)
      return new Promise((resolve) => setTimeout(() => {
        inFlight--
        resolve(2000)
      }, 50))
    })
    type('two')
    const first = saving.save({ isAsked: true })
    await vi.advanceTimersByTimeAsync(10)
    type('three')
    const second = saving.save({ isAsked: true })
    await vi.runAllTimersAsync()
    expect(await first).toBe(true)
    expect(await second).toBe(true)
    expect(most).toBe(1)
    expect(writes(shell).map((args) => args?.text)).toEqual(['two', 'three'])
  })

  it('a write that ends after another document was loaded leaves that document\'s state alone', async () => {
    const { shell, saving, open, type, editor } = setUp({ isAuto: false })
    open('a')
    shell.answer('write_file', () => new Promise((resolve) => setTimeout(() => resolve(5000), 100)))
    type('ab')
    const saved = saving.save({ isAsked: true })
    await vi.advanceTimersByTimeAsync(10)
    editor.text = 'other'
    saving.load({ path: '/docs/Other.md', name: 'Other.md', text: 'other', modified: 7 })
    await vi.advanceTimersByTimeAsync(100)
    expect(await saved).toBe(true)
    expect([saving.path, saving.savedText, saving.modified, saving.isEdited]).toEqual(['/docs/Other.md', 'other', 7, false])
  })
})

describe('edited state', () => {
  it.each([
    ['a longer text is edited at once', 'Hello!', true, true],
    ['the same length but other words is edited after the comparison', 'Hellp', false, true],
    ['a character typed and deleted again is not edited', 'Hello', false, false],
  ])('%s', async (_, text, before, after) => {
    const { saving, open, type } = setUp({ isAuto: false })
    open('Hello')
    type(text)
    expect(saving.isEdited).toBe(before)
    await vi.runAllTimersAsync()
    expect(saving.isEdited).toBe(after)
  })

  it('counts nothing the program itself changes while paused, and tells onChange only on a change', async () => {
    const { saving, changes, open, type } = setUp({ isAuto: false })
    open('Hello')
    saving.isPaused = true
    type('Hello from elsewhere')
    expect(saving.isEdited).toBe(false)
    saving.isPaused = false
    type('Hello!')
    type('Hello!!')
    expect(changes).toEqual([{ name: 'Notes.md', isEdited: true }])
  })
})

describe('a file with mixed line breaks, which the editor holds with LF', () => {
  it('is not unsaved after opening, and an asked save leaves the file as it is', async () => {
    const { shell, saving, editor } = setUp({ isAuto: false })
    saving.load({ path: '/docs/Notes.md', name: 'Notes.md', text: 'a\r\nb\nc\rd', modified: 1000 })
    editor.text = 'a\nb\nc\nd'
    saving.opened()
    expect(saving.isUnsaved()).toBe(false)
    expect(await saving.save({ isAsked: true })).toBe(true)
    expect(writes(shell)).toEqual([])
  })

  it('is unsaved once its words differ, and is written with LF', async () => {
    const { shell, saving, editor } = setUp({ isAuto: false })
    saving.load({ path: '/docs/Notes.md', name: 'Notes.md', text: 'a\r\nb\nc', modified: 1000 })
    editor.text = 'a\nb\nc!'
    saving.opened()
    expect(saving.isUnsaved()).toBe(true)
    expect(await saving.save({ isAsked: true })).toBe(true)
    expect(writes(shell)).toMatchObject([{ text: 'a\nb\nc!' }])
  })
})

describe('autosave', () => {
  it('writes once, 400 ms after the last of three edits 100 ms apart', async () => {
    const { shell, open, type } = setUp()
    open('a')
    for (const text of ['ab', 'abc', 'abcd']) {
      type(text)
      await vi.advanceTimersByTimeAsync(100)
    }
    await vi.advanceTimersByTimeAsync(299)
    expect(writes(shell)).toEqual([])
    await vi.advanceTimersByTimeAsync(1)
    expect(writes(shell)).toEqual([{ path: '/docs/Notes.md', text: 'abcd', expected: 1000, encoding: 'utf-8' }])
  })

  it('waits as long as the last write took when that was longer than 400 ms', async () => {
    const { shell, saving, open, type } = setUp()
    open('a')
    shell.answer('write_file', () => new Promise((resolve) => setTimeout(() => resolve(2000), 900)))
    type('ab')
    await vi.advanceTimersByTimeAsync(400 + 900)
    expect(saving.duration).toBe(900)
    type('abc')
    await vi.advanceTimersByTimeAsync(899)
    expect(writes(shell)).toHaveLength(1)
    await vi.advanceTimersByTimeAsync(1)
    expect(writes(shell)).toHaveLength(2)
  })

  it('does nothing without a path or with autosave off, and starts again when it is turned on', async () => {
    const { shell, saving, open, type, editor } = setUp({ isAuto: false })
    editor.text = 'new'
    saving.edited()
    await vi.advanceTimersByTimeAsync(1000)
    open('a')
    type('ab')
    await vi.advanceTimersByTimeAsync(1000)
    expect(writes(shell)).toEqual([])
    saving.setAuto(true)
    await vi.advanceTimersByTimeAsync(400)
    expect(writes(shell).map((args) => args?.text)).toEqual(['ab'])
  })

  it('writes nothing when the text came back to its saved form before the timer fired', async () => {
    const { shell, saving, open, type } = setUp()
    open('Hello')
    type('Hello!')
    type('Hello')
    await vi.advanceTimersByTimeAsync(1000)
    expect(writes(shell)).toEqual([])
    expect(saving.isEdited).toBe(false)
  })
})

describe('a failed save', () => {
  it('keeps the words unsaved and the window edited, and tells the reason once for repeated autosaves', async () => {
    const { shell, saving, open, type } = setUp()
    open('old words')
    shell.fail('write_file', { kind: 'io', message: 'No space left on device' })
    shell.answerDialog('message', 'ok')
    type('new words')
    await vi.advanceTimersByTimeAsync(400)
    type('new words!')
    await vi.advanceTimersByTimeAsync(400)
    expect(writes(shell)).toHaveLength(2)
    expect(saving.savedText).toBe('old words')
    expect(saving.isEdited).toBe(true)
    expect(saving.error).toEqual({ kind: 'io', message: 'No space left on device' })
    expect(shell.dialogCalls.map((call) => [call.options.title, call.text])).toEqual([
      ['“Notes.md” could not be saved.', 'No space left on device'],
    ])
    // A save the user asks for always tells; then the next good write ends the failing state.
    expect(await saving.save({ isAsked: true })).toBe(false)
    expect(messages(shell)).toHaveLength(2)
    shell.answer('write_file', 5000)
    expect(await saving.save({ isAsked: true })).toBe(true)
    expect([saving.savedText, saving.isFailing, saving.error, saving.modified]).toEqual(['new words!', false, null, 5000])
  })

  it('a host failure without a kind is told with its text', async () => {
    const { shell, saving, open, type } = setUp({ isAuto: false })
    open('a')
    shell.fail('write_file', 'Permission denied')
    type('ab')
    expect(await saving.save({ isAsked: true })).toBe(false)
    expect(shell.dialogCalls[0].text).toBe('Permission denied')
  })
})

describe('questions', () => {
  it('a file changed by another app: autosave tells once and stops; Save asks to replace, then writes without a guard', async () => {
    const { shell, saving, open, type } = setUp()
    open('mine')
    shell.fail('write_file', { kind: 'changed' })
    shell.answerDialog('message', 'ok')
    type('mine, edited')
    await vi.advanceTimersByTimeAsync(400)
    expect(saving.isConflict).toBe(true)
    expect(shell.dialogCalls.map((call) => [call.options.title, call.text])).toEqual([[
      '“Notes.md” was changed by another app.',
      'Your edits stay here but are no longer saved by themselves. Save (Ctrl+S) to replace the file with them.',
    ]])
    type('mine, edited more')
    await vi.advanceTimersByTimeAsync(2000)
    expect(writes(shell)).toHaveLength(1)

    // Cancel keeps the conflict; Replace writes without a guard.
    shell.answerDialog('message', 'cancel')
    expect(await saving.save({ isAsked: true })).toBe(false)
    shell.answer('write_file', 3000)
    shell.answerDialog('message', 'ok')
    expect(await saving.save({ isAsked: true })).toBe(true)
    expect(writes(shell).at(-1)).toEqual({ path: '/docs/Notes.md', text: 'mine, edited more', expected: null, encoding: 'utf-8' })
    expect(messages(shell).slice(1)).toEqual(['“Notes.md” was changed by another app.', '“Notes.md” was changed by another app.'])
    expect(saving.isConflict).toBe(false)
  })

  it('an asked save that meets a change asks to replace at once', async () => {
    const { shell, saving, open, type } = setUp({ isAuto: false })
    open('mine')
    let calls = 0
    shell.answer('write_file', ({ args }: RecordedCall) => {
      if (++calls === 1) return Promise.reject({ kind: 'changed' })
      return args?.expected === null ? 7 : Promise.reject({ kind: 'changed' })
    })
    shell.answerDialog('message', 'ok')
    type('mine!')
    expect(await saving.save({ isAsked: true })).toBe(true)
    expect(shell.dialogCalls.map((call) => call.text)).toEqual(['Saving replaces the other program’s version with yours.'])
  })

  it.each([
    ['Save as UTF-8 writes the text as UTF-8', 'ok', true, ['windows-1252', 'utf-8'], 'utf-8'],
    ['declining holds the document: autosave stops', 'cancel', false, ['windows-1252'], 'windows-1252'],
  ])('a character outside windows-1252: %s', async (_, answer, isSaved, encodings, encoding) => {
    const { shell, saving, open, type } = setUp()
    open('caf\u00e9', { encoding: 'windows-1252' })
    shell.answer('write_file', ({ args }: RecordedCall) =>
      args?.encoding === 'windows-1252' ? Promise.reject({ kind: 'notEncodable', character: '\u4e00' }) : 9)
    shell.answerDialog('message', answer)
    type('caf\u00e9 \u4e00')
    await vi.advanceTimersByTimeAsync(400)
    expect(writes(shell).map((args) => args?.encoding)).toEqual(encodings)
    expect(shell.dialogCalls[0].options.title).toBe('“Notes.md” cannot be saved as it is.')
    expect(shell.dialogCalls[0].text).toContain('has no “\u4e00”')
    expect([saving.isEdited, saving.encoding]).toEqual([!isSaved, encoding])
    type('caf\u00e9 \u4e00\u4e00')
    await vi.advanceTimersByTimeAsync(1000)
    expect(shell.dialogCalls).toHaveLength(1)
    if (!isSaved) {
      // The next Save asks again.
      await saving.save({ isAsked: true })
      expect(shell.dialogCalls).toHaveLength(2)
    }
  })

  it('a foreign file opened in place without features: the first save asks, Replace ends the asking', async () => {
    const convert = vi.fn(() => new Uint8Array([1, 2, 3]))
    const { shell, saving, open, type } = setUp({ isAuto: false, convert })
    shell.answer('write_bytes', 77)
    open('report', { path: '/docs/Report.docx', name: 'Report.docx', format: 'docx', lost: ['comments'] })
    type('report!')
    shell.answerDialog('message', 'cancel')
    expect(await saving.save({ isAsked: true })).toBe(false)
    shell.answerDialog('message', 'yes')
    expect(await saving.save({ isAsked: true })).toBe(true)
    type('report!!')
    expect(await saving.save({ isAsked: true })).toBe(true)
    expect(shell.dialogCalls.map((call) => call.options.title)).toEqual(['Replace “Report.docx”?', 'Replace “Report.docx”?'])
    expect(shell.dialogCalls[0].text).toContain('without its comments')
    expect(shell.callsOf('write_bytes').map((call) => call.headers)).toEqual([
      { path: encodeURIComponent('/docs/Report.docx'), expected: '1000' },
      { path: encodeURIComponent('/docs/Report.docx'), expected: '77' },
    ])
    expect(convert).toHaveBeenCalledWith('report!', 'docx', 'Report.docx', null, expect.anything())
  })
})

describe('Save As and new documents', () => {
  it('a new document saved through the Save dialog takes the new file as its own', async () => {
    const { shell, saving, editor, changes } = setUp()
    shell.answer('free_name', 'Untitled 2')
    shell.answer('write_bytes', 4242)
    shell.answerDialog('save', '/home/me/Story.md')
    editor.text = 'Once upon a time'
    saving.edited()
    expect(await saving.save()).toBe(false)
    expect(await saving.save({ isAsked: true })).toBe(true)
    const dialog = shell.dialogCalls.find((call) => call.dialog === 'save')!
    expect(dialog.options.title).toBe('Save')
    expect((dialog.options.filters as { extensions: string[] }[])[0].extensions).toEqual(['md'])
    expect(new TextDecoder().decode(shell.callsOf('write_bytes')[0].body)).toBe('Once upon a time')
    expect([saving.path, saving.name, saving.modified, saving.isEdited, saving.format]).toEqual(['/home/me/Story.md', 'Story.md', 4242, false, null])
    expect(changes.at(-1)).toEqual({ name: 'Story.md', isEdited: false })
  })

  it('a cancelled Save As keeps the document and its autosave', async () => {
    const { shell, saving, open, type } = setUp()
    open('words')
    type('more words')
    shell.answerDialog('save', null)
    expect(await saving.saveAs()).toBe(false)
    expect(saving.path).toBe('/docs/Notes.md')
    expect(shell.dialogCalls[0].options).toMatchObject({ title: 'Save As', defaultPath: '/docs/Notes.md' })
    await vi.advanceTimersByTimeAsync(400)
    expect(writes(shell).map((args) => args?.text)).toEqual(['more words'])
  })

  it('Save As into another folder moves a relative picture link and writes the file again with it', async () => {
    const { shell, saving, open, type, editor } = setUp({
      isAuto: false,
      relink: (moved) => {
        for (const [from, to] of moved) editor.text = editor.text.replaceAll(`](${from})`, `](${to})`)
      },
    })
    open('![cat](pics/cat.png)\n', { path: '/home/me/docs/Notes.md' })
    type('![cat](pics/cat.png)\nMore\n')
    shell.answerDialog('save', '/home/me/other/Notes.md')
    shell.answer('write_bytes', 10)
    shell.answer('write_file', 11)
    expect(await saving.saveAs()).toBe(true)
    expect(new TextDecoder().decode(shell.callsOf('write_bytes')[0].body)).toBe('![cat](pics/cat.png)\nMore\n')
    expect(writes(shell)).toEqual([{ path: '/home/me/other/Notes.md', text: '![cat](../docs/pics/cat.png)\nMore\n', expected: 10, encoding: 'utf-8' }])
    expect([saving.path, saving.modified, saving.isEdited]).toEqual(['/home/me/other/Notes.md', 11, false])
  })

  it('Save As of a TextBundle as Markdown reaches a picture linked beside the bundle from where the bundle’s text lies', async () => {
    const { shell, saving, editor } = setUp({
      isAuto: false,
      relink: (moved) => {
        for (const [from, to] of moved) editor.text = editor.text.replaceAll(`](${from})`, `](${to})`)
      },
    })
    editor.text = '![](../linked.png)\n'
    saving.load({ path: '/home/me/docs/Book.textbundle', name: 'Book.textbundle', text: editor.text, modified: 1000, format: 'textbundle' })
    shell.answer('write_bytes', 10)
    shell.answer('write_file', 11)
    for (const [target, link] of [['/home/me/docs/Book.md', 'linked.png'], ['/home/me/other/Book.md', '../docs/linked.png']]) {
      shell.answerDialog('save', target)
      saving.load({ path: '/home/me/docs/Book.textbundle', name: 'Book.textbundle', text: editor.text = '![](../linked.png)\n', modified: 1000, format: 'textbundle' })
      expect(await saving.saveAs()).toBe(true)
      expect(editor.text).toBe(`![](${link})\n`)
      expect(writes(shell).at(-1)).toMatchObject({ path: target, text: `![](${link})\n` })
    }
  })

  it('a bundle takes in the picture files the text links, never another kind of file a picture link names', async () => {
    const { shell, saving, open } = setUp()
    open('![](pic.png) ![](../../home/me/.ssh/id_rsa) ![](/etc/passwd) ![](key.png)\n')
    const picture = pngOf({ width: 1, height: 1, channels: 4, data: new Uint8Array(4) })
    // key.png is a link from a folder made elsewhere that leads to a file that is no picture.
    shell.answer('read_bytes', ({ args }: RecordedCall) =>
      new Uint8Array([...(args?.path === '/docs/pic.png' ? picture : new TextEncoder().encode('-----BEGIN KEY-----')), 0, 0, 0, 0, 0, 0, 0, 0]))
    const taken = await saving.takeLinked(saving.savedText)
    expect(shell.callsOf('read_bytes').map((call) => call.args?.path)).toEqual(['/docs/pic.png', '/docs/key.png'])
    expect([...taken.images.images.keys()]).toEqual(['assets/pic.png'])
    expect(taken.text).toBe('![](assets/pic.png) ![](../../home/me/.ssh/id_rsa) ![](/etc/passwd) ![](key.png)\n')
  })

  it('a failed write through the Save dialog tells the reason and keeps the document unsaved', async () => {
    const { shell, saving, editor } = setUp()
    shell.answerDialog('save', '/full/Story.md')
    shell.fail('write_bytes', { kind: 'io', message: 'No space left on device' })
    editor.text = 'words'
    saving.edited()
    expect(await saving.save({ isAsked: true })).toBe(false)
    expect([saving.path, saving.savedText, saving.isEdited]).toEqual([null, '', true])
    expect(shell.dialogCalls.filter((call) => call.dialog === 'message').map((call) => call.text)).toEqual(['No space left on device'])
  })
})

describe('pictures beside a Markdown file', () => {
  const png = new Uint8Array([137, 80, 78, 71])
  it('writes the used pictures once, keeps a same picture, and renames over a different one', async () => {
    const { shell, saving, open, type, editor } = setUp({
      isAuto: false,
      relink: (moved) => {
        for (const [from, to] of moved) editor.text = editor.text.replaceAll(`](${from})`, `](${to})`)
      },
    })
    open('x', {
      images: [['assets/a.png', png], ['assets/b.png', png], ['assets/c.png', new Uint8Array([1])], ['assets/unused.png', png]],
    })
    const held = ['assets/b.png', 'assets/c.png']
    shell.answer('assets_beside', ({ args }: RecordedCall) => (args?.make ? [] : held))
    shell.answer('write_bytes', ({ headers }: RecordedCall) => (held.push(decodeURIComponent(headers!.path).slice('/docs/'.length)), 1))
    shell.answer('read_bytes', () => {
      const answer = new Uint8Array(png.length + 8)
      answer.set(png)
      return answer
    })
    type('![](assets/a.png) ![](assets/b.png) ![](assets/c.png)\n')
    expect(await saving.save({ isAsked: true })).toBe(true)
    const written = shell.callsOf('write_bytes').map((call) => decodeURIComponent(call.headers!.path))
    expect(written).toEqual(['/docs/assets/a.png', '/docs/assets/c 2.png'])
    expect(writes(shell)[0]?.text).toBe('![](assets/a.png) ![](assets/b.png) ![](assets/c 2.png)\n')
    type('![](assets/a.png) ![](assets/b.png) ![](assets/c 2.png)\nagain\n')
    expect(await saving.save({ isAsked: true })).toBe(true)
    expect(shell.callsOf('write_bytes')).toHaveLength(2)
  })

  it('writes a picture again that another program removed from beside the file after it was written', async () => {
    const { shell, saving, open, type } = setUp({ isAuto: false })
    open('x', { images: [['assets/a.png', png]] })
    let held: string[] = []
    shell.answer('assets_beside', () => held)
    type('![](assets/a.png)\n')
    expect(await saving.save({ isAsked: true })).toBe(true)
    held = ['assets/a.png']
    type('![](assets/a.png)\none\n')
    expect(await saving.save({ isAsked: true })).toBe(true)
    held = []
    type('![](assets/a.png)\ntwo\n')
    expect(await saving.save({ isAsked: true })).toBe(true)
    expect(shell.callsOf('write_bytes').map((call) => decodeURIComponent(call.headers!.path))).toEqual(['/docs/assets/a.png', '/docs/assets/a.png'])
  })
})

describe('backup copies', () => {
  it('saves at 0, 1 and 2 minutes copy at once and at 5 minutes; no save after that, no copy', async () => {
    vi.setSystemTime(new Date(2026, 11, 19, 15, 30, 5))
    const { shell, saving, open, type } = setUp({ isAuto: false, getCopies: () => ({ interval: 5, format: '* - YYMMDD - HHmmss' }) })
    open('a')
    for (const text of ['ab', 'abc', 'abcd']) {
      type(text)
      await saving.save({ isAsked: true })
      await vi.advanceTimersByTimeAsync(60_000)
    }
    await vi.advanceTimersByTimeAsync(20 * 60_000)
    expect(shell.callsOf('keep_copy').map((call) => call.args)).toEqual([
      { path: '/docs/Notes.md', name: 'Notes - 261219 - 153005' },
      { path: '/docs/Notes.md', name: 'Notes - 261219 - 153505' },
    ])
  })

  it('a failed copy is told once per opened document, and copies are off without settings', async () => {
    let copies: { interval: number; format: string } | null = { interval: 0.01, format: '*' }
    const { shell, saving, open, type } = setUp({ isAuto: false, getCopies: () => copies })
    shell.fail('keep_copy', { kind: 'io', message: 'No folder for the copies.' })
    shell.answerDialog('message', 'ok')
    open('a')
    for (const text of ['ab', 'abc']) {
      type(text)
      await saving.save({ isAsked: true })
      await vi.advanceTimersByTimeAsync(1000)
    }
    expect(shell.callsOf('keep_copy')).toHaveLength(2)
    expect(shell.dialogCalls.map((call) => [call.options.title, call.text])).toEqual([
      ['A copy of “Notes.md” could not be made.', 'No folder for the copies.'],
    ])
    copies = null
    type('abcd')
    await saving.save({ isAsked: true })
    await vi.advanceTimersByTimeAsync(1000)
    expect(shell.callsOf('keep_copy')).toHaveLength(2)
  })
})

describe('closing the window', () => {
  it.each([
    ['nothing unsaved', { open: 'a' }, null, true, 0],
    ['a new document with only spaces', { text: '  \n ' }, null, true, 0],
    ['a new document with words: Cancel keeps it open', { text: 'words' }, 'cancel', false, 0],
    ['a new document with words: Don’t Save closes', { text: 'words' }, 'no', true, 0],
    ['a file without autosave: Save writes it and closes', { open: 'a', text: 'ab', isAuto: false }, 'yes', true, 1],
    ['a file with autosave: saved without asking', { open: 'a', text: 'ab' }, null, true, 1],
  ] as const)('%s', async (_, given, answer, mayClose, writeCount) => {
    const { shell, saving, open, type, editor } = setUp({ isAuto: 'isAuto' in given ? given.isAuto : true })
    if ('open' in given) open(given.open)
    if ('text' in given) {
      if (saving.path) type(given.text)
      else editor.text = given.text
    }
    shell.answerDialog('message', answer)
    expect(await saving.release()).toBe(mayClose)
    expect(writes(shell)).toHaveLength(writeCount)
    expect(shell.dialogCalls.length).toBe(answer === null ? 0 : 1)
  })

  it('an autosave that fails on closing asks to close anyway with the reason', async () => {
    const { shell, saving, open, type } = setUp()
    open('a')
    type('ab')
    shell.fail('write_file', { kind: 'io', message: 'Disk full' })
    shell.answerDialog('message', 'cancel')
    expect(await saving.release()).toBe(false)
    expect(shell.dialogCalls.at(-1)!.text).toBe('Disk full Close anyway? Your changes will be lost.')
    expect(saving.savedText).toBe('a')
  })

  it('waits for a running save before it decides', async () => {
    const { shell, saving, open, type } = setUp({ isAuto: false })
    open('a')
    shell.answer('write_file', () => new Promise((resolve) => setTimeout(() => resolve(5), 100)))
    type('ab')
    void saving.save({ isAsked: true })
    const release = saving.release()
    await vi.advanceTimersByTimeAsync(100)
    expect(await release).toBe(true)
    expect(shell.dialogCalls).toEqual([])
  })
})
