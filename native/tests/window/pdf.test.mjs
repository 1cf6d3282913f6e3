// A PDF copy written in the real window: its fonts are the interface's own, embedded as
// subsets, and its Markdown is attached byte for byte.
import { test, describe, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { readFileSync, rmSync } from 'node:fs'
import { join } from 'node:path'
import { dialogWindows, answerDialog, startWithDocument } from './driver.mjs'

const page = '__SCRIVELLE__.targets'
// An empty code block and an empty cell are set in faces of their own that hold none of their text.
const text = '# Letter home\n\nA day by **the sea**, and かもめ overhead.\n\n- shells\n- [x] swim\n\n```\n```\n\n| a |  |\n|---|---|\n|  | b |\n'
const run = (program, ...args) => execFileSync(program, args, { encoding: 'utf8' })

describe('a PDF copy in the program', () => {
  let session
  let folder
  before(async () => {
    ;({ session, folder } = await startWithDocument('Letter.md', text, 'scrivelle-pdf-'))
  })
  after(async () => {
    await session?.close()
    rmSync(folder, { recursive: true, force: true })
  })

  test('is written with embedded subset fonts and its Markdown attached', async () => {
    await session.execute(`window.__copied = null; ${page}.exporting.saveCopy('pdf').then(() => (window.__copied = 'yes'), (e) => (window.__copied = String(e?.message ?? e)))`)
    await answerDialog(session)
    // A notice that other fonts stood in for the document's is acknowledged; the copy goes on.
    await session.waitFor(async () => {
      if (await session.execute('return window.__copied !== null')) return true
      const notice = dialogWindows()
      if (notice.length === 1) {
        execFileSync('xdotool', ['windowactivate', '--sync', notice[0]])
        execFileSync('xdotool', ['key', '--clearmodifiers', 'Return'])
      }
      return false
    }, { timeout: 60000, interval: 500 })
    assert.equal(await session.execute('return window.__copied'), 'yes')
    const pdf = join(folder, 'Letter.pdf')
    assert.match(run('pdfinfo', pdf), /^Creator:\s+Scrivelle$/m)
    const fonts = run('pdffonts', pdf).split('\n').slice(2).filter((line) => line.trim() !== '')
    assert.ok(fonts.length >= 2)
    for (const line of fonts) assert.match(line, /^[A-Z]{6}\+\S+.*\byes\s+yes\s+yes\b/)
    assert.ok(fonts.some((line) => /CJK/.test(line)), 'the kana are set in a Japanese face')
    run('pdfdetach', '-saveall', '-o', folder, pdf)
    assert.equal(readFileSync(join(folder, 'Letter.md'), 'utf8'), text)
    assert.match(run('pdftotext', pdf, '-'), /Letter home[\s\S]*the sea[\s\S]*かもめ/)
  })
})
