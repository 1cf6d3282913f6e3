// TextBundle folders through the real program: a bundle made, filled and listed from the page,
// its unused pictures tidied away, and links under assets never followed out of the bundle.
import { test, describe, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, symlinkSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { start } from './driver.mjs'

describe('TextBundle folders in the program', () => {
  let session
  let folder
  before(async () => {
    session = await start()
    folder = mkdtempSync(join(tmpdir(), 'scrivelle-bundles-'))
  })
  after(async () => {
    await session?.close()
    rmSync(folder, { recursive: true, force: true })
  })

  test('a bundle is made, its pictures written and read back, and an unused one removed', async () => {
    const book = join(folder, 'Book.textbundle')
    mkdirSync(join(book, 'assets/old'), { recursive: true })
    writeFileSync(join(book, 'assets/old/q.png'), 'unused')
    const result = await session.evaluate(
      `const [path] = args
       const made = await __SHELL__.invoke('make_bundle', { path, info: '{}\\n' })
       await __SHELL__.invoke('write_file', { path: made.root + made.text, text: '![p](assets/p.png)' })
       const picture = Uint8Array.from({ length: 3000 }, (_, i) => (i * 31) % 256)
       await __SHELL__.invoke('write_bytes', picture, { headers: { path: encodeURIComponent(made.root + 'assets/p.png') } })
       const listed = await __SHELL__.invoke('bundle_files', { path })
       const back = await __SHELL__.invoke('read_bytes', { path: listed.root + 'assets/p.png' })
       const same = back.length === picture.length + 8 && picture.every((b, i) => back[i] === b)
       await __SHELL__.invoke('remove_assets', { path, keep: ['assets/p.png'] })
       return { made, listed, same, after: (await __SHELL__.invoke('bundle_files', { path })).assets }`,
      book,
    )
    assert.ok(result.ok, JSON.stringify(result))
    assert.deepEqual(result.value.made, { root: book + '/', text: 'text.md', assets: ['assets/old/q.png'] })
    assert.deepEqual(result.value.listed.assets, ['assets/old/q.png', 'assets/p.png'])
    assert.ok(result.value.same)
    assert.deepEqual(result.value.after, ['assets/p.png'])
    assert.equal(readFileSync(join(book, 'info.json'), 'utf8'), '{}\n')
    assert.ok(!existsSync(join(book, 'assets/old')))
  })

  test('a link loop and a link to an outside folder are neither listed nor removed through', async () => {
    const book = join(folder, 'Linked.textbundle')
    mkdirSync(join(book, 'assets'), { recursive: true })
    mkdirSync(join(folder, 'outside'))
    writeFileSync(join(folder, 'outside/keep.png'), 'keep')
    writeFileSync(join(book, 'text.md'), 't')
    symlinkSync('..', join(book, 'assets/loop'))
    symlinkSync(join(folder, 'outside'), join(book, 'assets/out'))
    const result = await session.evaluate(
      `const [path] = args
       const listed = await __SHELL__.invoke('bundle_files', { path })
       await __SHELL__.invoke('remove_assets', { path, keep: [] })
       return listed.assets`,
      book,
    )
    assert.ok(result.ok, JSON.stringify(result))
    assert.deepEqual(result.value, [])
    assert.equal(readFileSync(join(folder, 'outside/keep.png'), 'utf8'), 'keep')
  })

  test('a folder without a text file is refused with the notBundle words', async () => {
    const empty = join(folder, 'Empty.textbundle')
    mkdirSync(empty)
    const result = await session.evaluate(
      `try { await __SHELL__.invoke('bundle_files', { path: args[0] }); return 'listed' }
       catch (error) { return error }`,
      empty,
    )
    assert.ok(result.ok, JSON.stringify(result))
    assert.deepEqual(result.value, { kind: 'io', message: 'It is not a TextBundle: it has no text file.' })
  })
})
