// The open document's file in the real program: changes made by other programs reach the window,
// and a text that no encoding can hold is refused with its character named.
import { test, describe, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { mkdtempSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { start } from './driver.mjs'

const sleep = (ms) => new Promise((r) => setTimeout(r, ms))

describe('the document file in the program', () => {
  let session
  let folder
  before(async () => {
    session = await start()
    folder = mkdtempSync(join(tmpdir(), 'scrivelle-files-'))
  })
  after(async () => {
    await session?.close()
    rmSync(folder, { recursive: true, force: true })
  })

  const changes = () => session.execute('return window.__changes.slice()')

  test('a rewrite in place and a rename over the file each reach the window once', async () => {
    const path = join(folder, 'Notes.md')
    writeFileSync(path, 'one')
    const set = await session.evaluate(
      `window.__changes = []
       __SHELL__.listen('file-changed', (path) => window.__changes.push(path))
       await __SHELL__.invoke('set_document', { path: args[0], untouched: false })`,
      path,
    )
    assert.ok(set.ok, JSON.stringify(set))

    writeFileSync(path, 'two')
    await session.waitFor(async () => (await changes()).length >= 1)
    writeFileSync(join(folder, '.Notes.md.tmp'), 'three')
    renameSync(join(folder, '.Notes.md.tmp'), path)
    await session.waitFor(async () => (await changes()).length >= 2)
    // Three quiet periods without a further report.
    await sleep(600)
    assert.deepEqual(await changes(), [path, path])
  })

  test('a lone surrogate is refused, naming it, and nothing is written', async () => {
    const path = join(folder, 'Lone.md')
    writeFileSync(path, 'kept')
    const result = await session.evaluate(
      `try { await __SHELL__.invoke('write_file', { path: args[0], text: 'a\\ud800b' }); return 'written' }
       catch (error) { return String(error) }`,
      path,
    )
    assert.ok(result.ok, JSON.stringify(result))
    assert.match(result.value, /U\+D800/)
    assert.equal(readFileSync(path, 'utf8'), 'kept')
  })
})
