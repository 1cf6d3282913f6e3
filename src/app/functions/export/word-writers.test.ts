import { strFromU8, unzipSync } from 'fflate'
import { describe, expect, it } from 'vitest'
import { ImageStore } from '@/app/functions/pictures'
import { pngOf } from '@/app/functions/pictures/png'
import { exportDocument } from '.'

const png = pngOf({ width: 2, height: 1, channels: 3, data: new Uint8Array(6).fill(90) })
const app = '<?xml version="1.0"?><Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties"/>'

describe('the word-processor writers through the dispatcher', () => {
  it('write DOCX, ODT and RTF with the store’s pictures', async () => {
    const text = '# Title\n\n![cat](cat.png)'
    const images = new ImageStore([['cat.png', png]])
    const [docx, odt, rtf] = await Promise.all(['docx', 'odt', 'rtf'].map((format) => exportDocument(text, format, 'Notes', { images })))
    const word = unzipSync(docx as Uint8Array)
    expect(Object.keys(word)).toContain('word/media/image1.png')
    expect(strFromU8(word['word/document.xml'])).toContain('Title')
    const open = unzipSync(odt as Uint8Array)
    expect(strFromU8(open.mimetype)).toBe('application/vnd.oasis.opendocument.text')
    expect(Object.keys(open)).toContain('Pictures/image1.png')
    expect(new TextDecoder().decode(rtf as Uint8Array)).toMatch(/^\{\\rtf1[\s\S]*\\pngblip[\s\S]*\}\n$/)
  })

  it('write their own properties when the record came from another format', async () => {
    const properties = { 'docProps/app.xml': app }
    const docx = unzipSync((await exportDocument('x', 'docx', 'N', { properties })) as Uint8Array)
    expect(strFromU8(docx['docProps/app.xml'])).toBe(app)
    const odt = unzipSync((await exportDocument('x', 'odt', 'N', { properties })) as Uint8Array)
    expect(strFromU8(odt['meta.xml'])).toContain('<dc:title>N</dc:title>')
    const rtf = new TextDecoder().decode((await exportDocument('x', 'rtf', 'N', { properties })) as Uint8Array)
    expect(rtf).not.toContain('Properties')
  })
})
