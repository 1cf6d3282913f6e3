// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { createAppHost } from '@/host/app-host'
import { createFakeShell, settle, type RecordedCall } from '@/host/testing/fake-host'
import { setWordsLanguage } from '@/app/functions/words'
import { DocumentFiles, type OpenedDocument } from './files'
import { DocumentSaving } from './saving'

function withTime(content: Uint8Array, modified = 5): Uint8Array {
  const out = new Uint8Array(content.length + 8)
  out.set(content)
  new DataView(out.buffer).setBigUint64(content.length, BigInt(modified), true)
  return out
}

/** The open flow of a window over a fake shell; `show` and `reload` put the text into a plain editor. */
function setUp({ recent = null as unknown }: { recent?: unknown } = {}) {
  const shell = createFakeShell()
  shell.answer('recent_files', recent)
  const host = createAppHost(shell)
  const editor = { text: '' }
  const saving = new DocumentSaving({ host, getText: () => editor.text, isAuto: false })
  const shown: OpenedDocument[] = []
  const reloaded: OpenedDocument[] = []
  const take = (document: OpenedDocument) => {
    saving.load(document)
    editor.text = document.text
  }
  const files = new DocumentFiles({
    host,
    saving,
    show: (document) => {
      take(document)
      shown.push(document)
    },
    reload: (document) => {
      take(document)
      reloaded.push(document)
    },
  })
  const texts: Record<string, string> = {}
  shell.answer('read_file', ({ args }: RecordedCall) => {
    const path = String(args?.path)
    if (!(path in texts)) return Promise.reject({ kind: 'io', message: 'No such file or directory' })
    return { text: texts[path], modified: 100, encoding: 'utf-8' }
  })
  return { shell, host, editor, saving, files, shown, reloaded, texts }
}

const told = (shell: ReturnType<typeof createFakeShell>) =>
  shell.dialogCalls.filter((call) => call.dialog === 'message').map((call) => [call.options.title, call.text])

beforeEach(() => {
  localStorage.clear()
  setWordsLanguage('en')
})

describe('the path the host chose this window for', () => {
  it('reads and shows it, and tells the host which document the window shows', async () => {
    const { shell, files, shown, texts } = setUp()
    texts['/docs/Notes.md'] = '# Notes\r\n'
    expect(await files.openGiven('/docs/Notes.md', true)).toBe(true)
    expect(shown).toEqual([{ path: '/docs/Notes.md', name: 'Notes.md', text: '# Notes\r\n', modified: 100, encoding: 'utf-8' }])
    files.report()
    expect(shell.callsOf('set_document').at(-1)!.args).toEqual({ path: '/docs/Notes.md', untouched: false })
  })

  it.each([
    ['at start in an untouched window: it leaves the recent list and the spare window closes', true, 1],
    ['later: it leaves the recent list, the window stays', false, 0],
  ])('a path that no longer exists, %s', async (_, isAtStart, closes) => {
    localStorage.setItem('files.recent', JSON.stringify([{ path: '/gone.md', name: 'gone.md' }, { path: '/b.md', name: 'b.md' }]))
    const { shell, files, shown } = setUp()
    expect(await files.openGiven('/gone.md', isAtStart)).toBe(false)
    expect(shown).toEqual([])
    expect(files.recent).toEqual([{ path: '/b.md', name: 'b.md' }])
    expect(told(shell)).toEqual([['The file could not be opened.', 'No such file or directory']])
    expect(shell.callsOf('close_spare')).toHaveLength(closes)
    expect(shell.callsOf('set_document').at(-1)!.args).toEqual({ path: null, untouched: true })
  })

  it('a damaged Word file says why in the reader\'s words and changes nothing', async () => {
    const { shell, files, shown, saving, editor } = setUp()
    editor.text = 'my words'
    shell.answer('read_bytes', withTime(Uint8Array.from('PK\x03\x04word/document.xml', (c) => c.charCodeAt(0))))
    setWordsLanguage('ja')
    expect(await files.openGiven('/docs/Letter.docx', false)).toBe(false)
    setWordsLanguage('en')
    expect(shell.callsOf('read_bytes').map((call) => call.args)).toEqual([{ path: '/docs/Letter.docx' }])
    expect(told(shell)).toEqual([['ファイルを開けませんでした。', 'It is not a Word document.']])
    expect([shown, editor.text, saving.path]).toEqual([[], 'my words', null])
  })

  it.each([
    ['a text that is no text', { kind: 'notText' }, 'It is not a text file.'],
    ['a folder', { kind: 'folder' }, 'Scrivelle opens only folders whose name ends in .textbundle.'],
  ])('%s is told in words', async (_, problem, text) => {
    const { shell, files } = setUp()
    shell.fail('read_file', problem)
    await files.openGiven('/x', false)
    expect(told(shell)).toEqual([['The file could not be opened.', text]])
  })

  it('reads a TextBundle folder with its pictures', async () => {
    const { shell, files, shown } = setUp()
    shell.answer('bundle_files', { root: '/d/N.textbundle/', text: 'text.md', assets: ['assets/a.png'] })
    shell.answer('read_file', { text: '![](assets/a.png)', modified: 7, encoding: 'utf-8' })
    shell.answer('read_bytes', withTime(new Uint8Array([1, 2])))
    expect(await files.openGiven('/d/N.textbundle', false)).toBe(true)
    expect(shown[0]).toMatchObject({ path: '/d/N.textbundle', name: 'N.textbundle', format: 'textbundle', modified: 7, images: [['assets/a.png', new Uint8Array([1, 2])]] })
  })
})

describe('asking before the current document is replaced', () => {
  it('an edited new document asks first; Cancel keeps it', async () => {
    const { shell, files, shown, editor, saving, texts } = setUp()
    texts['/a.md'] = 'a'
    editor.text = 'unsaved words'
    saving.edited()
    shell.answerDialog('message', 'cancel')
    await files.openPath('/a.md')
    expect(shown).toEqual([])
    expect(told(shell)[0][0]).toBe('Do you want to save the changes made to “Untitled”?')
  })
})

describe('another program changed the file', () => {
  async function opened() {
    const context = setUp()
    context.texts['/d/N.md'] = 'first'
    await context.files.openGiven('/d/N.md', true)
    return context
  }

  it.each([
    ['the same time as last seen (the program\'s own save)', 100, 0],
    ['an unknown time', null, 0],
    ['a newer time', 200, 1],
  ])('with no unsaved words and %s: reloads %i times, silently', async (_, time, reloads) => {
    const { shell, files, reloaded, texts } = await opened()
    texts['/d/N.md'] = 'second'
    shell.answer('file_modified', time)
    await files.fileChanged('/d/N.md')
    expect(reloaded.map((document) => document.text)).toEqual(reloads ? ['second'] : [])
    expect(told(shell)).toEqual([])
  })

  it('ignores a change of a path that is not the document\'s', async () => {
    const { shell, files } = await opened()
    await files.fileChanged('/d/Other.md')
    expect(shell.callsOf('file_modified')).toEqual([])
  })

  it.each([
    ['Reload takes the new version', 'ok', ['second'], false],
    ['Keep Mine keeps the words and holds the document', 'cancel', [], true],
  ])('with unsaved words the user is asked: %s', async (_, answer, texts_, isConflict) => {
    const { shell, files, reloaded, texts, editor, saving } = await opened()
    editor.text = 'first, edited'
    texts['/d/N.md'] = 'second'
    shell.answer('file_modified', 200)
    shell.answerDialog('message', answer)
    await files.fileChanged('/d/N.md')
    expect(told(shell)[0]).toEqual(['“N.md” was changed by another app.',
      'Reload to show its new version; the edits you have not saved are lost. Keep Mine to go on with your version: saving then asks to replace the file.'])
    expect(reloaded.map((document) => document.text)).toEqual(texts_)
    expect(saving.isConflict).toBe(isConflict)
    expect(editor.text).toBe(isConflict ? 'first, edited' : 'second')
  })

  it.each([
    ['no unsaved words', 'first'],
    ['unsaved words', 'first, edited'],
  ])('a new time on the same words (a touch) only takes the time, with %s: no question, no reload', async (_, words) => {
    const { shell, files, reloaded, editor, saving } = await opened()
    editor.text = words
    shell.answer('file_modified', 200)
    shell.answer('read_file', { text: 'first', modified: 200, encoding: 'utf-8' })
    await files.fileChanged('/d/N.md')
    expect(told(shell)).toEqual([])
    expect(reloaded).toEqual([])
    expect(editor.text).toBe(words)
    expect(saving.modified).toBe(200)
    expect(saving.isConflict).toBe(false)
  })

  it.each([
    ['Keep Mine keeps them', 'cancel', 'first, typed', true],
    ['Reload takes the new version', 'ok', 'second', false],
  ])('words typed while the new version is read are not dropped without asking: %s', async (_, answer, text, isConflict) => {
    const { shell, files, editor, saving } = await opened()
    shell.answer('file_modified', 200)
    shell.answer('read_file', () => {
      editor.text = 'first, typed'
      return { text: 'second', modified: 200, encoding: 'utf-8' }
    })
    shell.answerDialog('message', answer)
    await files.fileChanged('/d/N.md')
    expect(told(shell).map(([title]) => title)).toEqual(['“N.md” was changed by another app.'])
    expect(editor.text).toBe(text)
    expect(saving.isConflict).toBe(isConflict)
  })

  it('waits behind a running save, so the save\'s own change is not taken for another program\'s', async () => {
    const { shell, files, reloaded, editor, saving } = await opened()
    let finish: (time: number) => void = () => {}
    shell.answer('write_file', () => new Promise((resolve) => (finish = resolve)))
    shell.answer('file_modified', 300)
    editor.text = 'first!'
    const save = saving.save({ isAsked: true })
    const change = files.fileChanged('/d/N.md')
    await settle(10)
    expect(shell.callsOf('file_modified')).toEqual([])
    finish(300)
    await save
    await change
    expect(reloaded).toEqual([])
  })
})

describe('recent files', () => {
  it('takes the host\'s list when it has one, else sends its own', async () => {
    localStorage.setItem('files.recent', JSON.stringify([{ path: '/mine.md', name: 'mine.md' }]))
    const first = setUp()
    await settle()
    expect(first.shell.callsOf('set_recent').map((call) => call.args)).toEqual([{ files: [{ path: '/mine.md', name: 'mine.md' }] }])
    const later = setUp({ recent: [{ path: '/host.md', name: 'host.md' }] })
    await settle()
    expect(later.files.recent).toEqual([{ path: '/host.md', name: 'host.md' }])
    expect(JSON.parse(localStorage.getItem('files.recent')!)).toEqual([{ path: '/host.md', name: 'host.md' }])
    later.shell.emit('recent', [])
    expect(later.files.recent).toEqual([])
  })

  it('puts a path first, once, and keeps ten', async () => {
    const { shell, files } = setUp({ recent: [] })
    await settle()
    for (let i = 1; i <= 11; i++) files.addRecent(`/d/${i}.md`)
    files.addRecent('C:\\x\\5.md')
    files.addRecent('/d/3.md')
    const before = shell.callsOf('set_recent').length
    files.addRecent('/d/3.md')
    expect(shell.callsOf('set_recent')).toHaveLength(before)
    expect(files.recent.map((entry) => entry.name)).toEqual(['3.md', '5.md', '11.md', '10.md', '9.md', '8.md', '7.md', '6.md', '5.md', '4.md'])
  })
})

describe('routing with several windows', () => {
  it('Open hands the chosen path to the host; New asks for a window', async () => {
    const { shell, files } = setUp()
    shell.answerDialog('open', ['/d/a.docx'])
    await files.openFile()
    await files.newDocument()
    expect(shell.callsOf('open_paths').map((call) => call.args)).toEqual([{ paths: ['/d/a.docx'] }])
    expect(shell.callsOf('open_window')).toHaveLength(1)
    const filter = (shell.dialogCalls[0].options.filters as { extensions: string[] }[])[0]
    expect(filter.extensions).toEqual(['md', 'markdown', 'txt', 'rtf', 'docx', 'odt', 'pdf', 'html', 'htm', 'textpack', 'textbundle'])
    vi.restoreAllMocks()
  })
})

describe('failures of the host in the routing', () => {
  it('tells the user when Open, Open Recent or New cannot be carried out', async () => {
    const { shell, files } = setUp()
    shell.answerDialog('open', ['/d/a.md'])
    shell.fail('open_paths', 'The program is quitting.')
    shell.fail('open_window', 'No more windows.')
    await files.openFile()
    await files.openRecent('/d/b.md')
    await files.newDocument()
    await settle()
    expect(told(shell)).toEqual([
      ['The document could not be opened.', 'The program is quitting.'],
      ['The document could not be opened.', 'The program is quitting.'],
      ['A new window could not be opened.', 'No more windows.'],
    ])
  })
})
