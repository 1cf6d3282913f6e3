// @vitest-environment jsdom
/** The program's own exports, imported back, give the Markdown they were written from. */
import { readFileSync } from 'node:fs'
import { join } from 'node:path'
import { describe, expect, it } from 'vitest'
import { exportDocument } from '@/app/functions/export'
import { importDocument } from './import'

const text = readFileSync(join(__dirname, 'fixtures', 'every-block.md'), 'utf8')

describe.each(['html', 'docx', 'odt', 'rtf'])('a %s export imported back', (format) => {
  it('gives the same Markdown and loses nothing', async () => {
    const bytes = (await exportDocument(text, format, 'Report', {})) as Uint8Array
    const imported = await importDocument(bytes, `Report.${format}`)
    expect(imported.lost).toEqual([])
    expect(imported.text).toBe(text)
  })
})
