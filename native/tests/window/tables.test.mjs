// Tables in the real window: letters typed at a cell's start or end land in that cell (the
// page caret is kept in the cell's text), and Tab in the last cell adds a row.
import { test, describe, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { freshHome, start, documentWindows } from './driver.mjs'

const type = (text) => execFileSync('xdotool', ['type', '--delay', '20', text])
const key = (...keys) => execFileSync('xdotool', ['key', '--clearmodifiers', ...keys])

describe('tables in the window', () => {
  let session
  const table = '| ab | cd |\n| --- | --- |\n| ef | gh |\n'

  before(async () => {
    const home = freshHome()
    writeFileSync(join(home, 'table.md'), 'text\n\n' + table)
    session = await start({ home, cwd: home, args: ['table.md'] })
    await session.waitFor(async () => (await session.execute('return document.querySelector(".cm-content")?.textContent ?? ""')).includes('gh'))
    const [id] = documentWindows()
    execFileSync('xdotool', ['windowactivate', '--sync', id])
    await session.waitFor(() => session.execute('return document.activeElement?.classList.contains("cm-content")'))
  })
  after(async () => session?.close())

  /** Loads the text, puts the caret at `caret`, presses the keys and answers the text. */
  async function typed(caret, press) {
    await session.execute(
      `const editor = __SCRIVELLE__.targets.editor
       editor.load(arguments[0])
       const view = editor.view()
       view.focus()
       view.dispatch({ selection: { anchor: arguments[1] }, userEvent: 'select' })`,
      'text\n\n' + table,
      caret,
    )
    await session.evaluate('await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)))')
    press()
    const before = 'text\n\n' + table
    await session.waitFor(async () => (await session.execute('return __SCRIVELLE__.targets.editor.getText()')) !== before)
    return session.execute('return __SCRIVELLE__.targets.editor.getText()')
  }

  test('letters typed at a cell start and at a cell end stay in that cell', async () => {
    const secondCellStart = 'text\n\n| ab | '.length
    assert.equal(await typed(secondCellStart, () => type('x')), 'text\n\n| ab | xcd |\n| --- | --- |\n| ef | gh |\n')
    const firstCellEnd = 'text\n\n| ab'.length
    assert.equal(await typed(firstCellEnd, () => type('y')), 'text\n\n| aby | cd |\n| --- | --- |\n| ef | gh |\n')
  })

  test('Tab in the last cell adds a row', async () => {
    const lastCellEnd = ('text\n\n' + table).length - 3
    assert.equal(await typed(lastCellEnd, () => key('Tab')), 'text\n\n' + table.trimEnd() + '\n|  |  |\n')
  })
})
