// @vitest-environment jsdom
/**
 * Files written by other programs from one Markdown sample, imported back: the headings, lists,
 * table, link and picture must come through.
 */
import { execFileSync } from 'node:child_process'
import { mkdtempSync, readFileSync, copyFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { beforeAll, describe, expect, it } from 'vitest'
import { importDocument } from './import'

const fixtures = join(__dirname, 'fixtures')
let folder = ''

beforeAll(() => {
  folder = mkdtempSync(join(tmpdir(), 'scrivelle-import-'))
  for (const name of ['sample.md', 'dot.png']) copyFileSync(join(fixtures, name), join(folder, name))
  const run = (command: string, ...args: string[]) => execFileSync(command, args, { cwd: folder, stdio: 'pipe' })
  run('pandoc', '-s', 'sample.md', '--metadata', 'title=Trip', '-t', 'rtf', '-o', 'pandoc.rtf')
  run('pandoc', '-s', 'sample.md', '--metadata', 'title=Trip', '--self-contained', '-t', 'html', '-o', 'pandoc.html')
  run('pandoc', 'sample.md', '-o', 'office.docx')
  const profile = `-env:UserInstallation=file://${join(folder, 'profile')}`
  run('soffice', profile, '--headless', '--convert-to', 'rtf', 'office.docx')
  run('soffice', profile, '--headless', '--convert-to', 'html', 'office.docx')
}, 120_000)

describe.each(['pandoc.rtf', 'pandoc.html', 'office.rtf', 'office.html'])('%s imported back', (name) => {
  it('keeps headings, lists, the table, the link and the picture', async () => {
    const imported = await importDocument(new Uint8Array(readFileSync(join(folder, name))), name)
    const text = imported.text
    expect(text).toMatch(/^# Trip report$/m)
    expect(text).toMatch(/^## Lists$/m)
    expect(text).toMatch(/\*\*bold\*\*/)
    expect(text).toMatch(/\*italic\*/)
    expect(text).toMatch(/^- apple\n- pear$/m)
    expect(text).toMatch(/^9\. nine\n10\. ten$/m)
    expect(text).toMatch(/^\| Name \| Count \|\n\| --- \| --- \|\n\| a \| 1 \|\n\| b \| 2 \|$/m)
    expect(text).toContain('[link](https://example.org/?a=1&b=2)')
    if (name.endsWith('.rtf') || name === 'pandoc.html') {
      expect(imported.images).toHaveLength(1)
      expect(text).toMatch(/!\[[^\]]*\]\([^)]+\.png( "[^"]*")?\)/)
    } else {
      expect(text).toMatch(/!\[[^\]]*\]\([^)]+\)/)
    }
  })
})

describe('files made by other programs, committed beside the tests', () => {
  const read = async (name: string) => importDocument(new Uint8Array(readFileSync(join(fixtures, name))), name)

  it.each(['pandoc.docx', 'pandoc.odt'])('%s keeps headings, code, quotes and footnotes', async (name) => {
    const { text } = await read(name)
    expect(text).toMatch(/^# Field notes$/m)
    // A heading style that is italic in the source keeps its italic.
    expect(text).toMatch(/^## \*?Code\*?$/m)
    expect(text).toMatch(/^```\nlet x = 1\n```$/m)
    expect(text).toMatch(/^> A quoted line\.$/m)
    expect(text).toContain('The note')
  })

  it.each(['office.docx', 'office.odt'])('%s says its comments and header are lost', async (name) => {
    const { text, lost } = await read(name)
    expect(text).toMatch(/^# Minutes$/m)
    expect(text).toContain('We met. Then we left.')
    expect(text).not.toContain('A remark')
    expect(text).not.toContain('Header text')
    expect(lost).toEqual(expect.arrayContaining(['comments', 'running']))
  })
})
