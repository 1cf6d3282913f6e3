// @vitest-environment jsdom
import { describe, expect, it } from 'vitest'
import { strToU8, zipSync } from 'fflate'
import { resolve } from '@/config/document/schema/looks'
import { exportDocument } from '@/app/functions/export'
import { readRtfSettings } from './rtf/settings'
import { readHtmlSettings } from './html/settings'
import { readDocxSettings } from './docx/settings'
import { readOdtSettings } from './odt/settings'

const latin = (text: string) => Uint8Array.from(text, (c) => c.charCodeAt(0))

describe('readRtfSettings', () => {
  it('looks a style\'s words up along its base, and reads the page', () => {
    const rtf = '{\\rtf1\\ansi{\\fonttbl{\\f0 Georgia;}{\\f1 Helvetica;}}{\\stylesheet{\\s0\\f0\\fs24 Normal;}'
      + '{\\s1\\sbasedon0\\b heading 1;}}\\paperw12240\\paperh15840\\margl1440 x}'
    const settings = readRtfSettings(latin(rtf))!.settings as Record<string, any>
    expect(settings.text.font).toEqual({ family: 'Georgia', size: 12 })
    // The heading has no size of its own: it takes the body's 24 half-points, so it is as large as the text.
    expect(settings.heading[1].font.size).toBe(1)
    expect(settings.page).toMatchObject({ size: 'letter', margin: { left: 72 } })
  })

  it.each([['no RTF', 'hello'], ['a document as the factory has it', '{\\rtf1 plain}']])('gives null for %s', (_, text) => {
    expect(readRtfSettings(latin(text))).toBeNull()
  })
})

describe('readHtmlSettings', () => {
  it('reads back the look the program\'s own HTML export wrote', async () => {
    const written = { text: { font: { family: 'Georgia', size: 13 } }, heading: { 1: { font: { size: 2 } } } }
    const bytes = await exportDocument('# A\n\n> q\n\ntext\n', 'html', 'N', { styles: resolve(written as never) }) as Uint8Array
    const settings = readHtmlSettings(bytes)!.settings as Record<string, any>
    expect(settings).toEqual(written)
  })

  it('gives null for HTML without a style sheet', () => {
    expect(readHtmlSettings(strToU8('<p>plain</p>'))).toBeNull()
  })
})

describe('readDocxSettings and readOdtSettings', () => {
  const w = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"'
  it('reads a Letter page and a Word style; an A4 page with the factory margins gives no page', () => {
    const docx = (size: string) => zipSync({
      'word/document.xml': strToU8(`<w:document ${w}><w:body><w:p/><w:sectPr><w:pgSz ${size}/></w:sectPr></w:body></w:document>`),
      'word/styles.xml': strToU8(`<w:styles ${w}><w:style w:type="paragraph" w:styleId="Normal"><w:name w:val="Normal"/><w:rPr><w:rFonts w:ascii="Cambria"/><w:sz w:val="28"/></w:rPr></w:style></w:styles>`),
    })
    const letter = readDocxSettings(docx('w:w="12240" w:h="15840"'))!.settings as Record<string, any>
    expect(letter.page).toMatchObject({ size: 'letter' })
    expect(letter.text.font).toEqual({ family: 'Cambria', size: 14 })
    expect((readDocxSettings(docx('w:w="11906" w:h="16838"'))!.settings as Record<string, any>).page).toBeUndefined()
  })

  it('gives the empty record for an ODT without styles.xml, and null for no package', () => {
    expect(readOdtSettings(zipSync({ 'content.xml': strToU8('<x/>') }))).toEqual({ version: 1, settings: {}, rest: [] })
    expect(readOdtSettings(strToU8('not a zip'))).toBeNull()
    expect(readDocxSettings(strToU8('not a zip'))).toBeNull()
  })
})
