import { strFromU8, unzipSync } from 'fflate'
import { describe, expect, it } from 'vitest'
import { ImageStore } from '@/app/functions/pictures'
import { pngOf } from '@/app/functions/pictures/png'
import { readDocumentSettings } from '@/app/functions/markdown/settings'
import { resolve } from '@/config/document/schema/looks'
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

  it('set header cells in the document’s header look and a table’s cells in its own face', async () => {
    const text = [
      '<!-- scrivelle v1',
      'table:{ header:{ color:purple font:{ family:"Inter" size:1.5 } } }',
      '-->',
      '| Head one | Head two |',
      '| --- | --- |',
      '| cell A | cell B |',
      '',
      '<!-- font:{ family:"Cantarell" } -->',
      '| Own one | Own two |',
      '| --- | --- |',
      '| cell C | cell D |',
    ].join('\n')
    const styles = resolve(readDocumentSettings(text)!.settings)
    const [docx, odt, rtf] = await Promise.all(['docx', 'odt', 'rtf'].map((format) => exportDocument(text, format, 'Notes', { styles })))
    const body = strFromU8(unzipSync(docx as Uint8Array)['word/document.xml'])
    const runOf = (words: string) => new RegExp(`<w:r><w:rPr>((?:(?!</w:rPr>).)*)</w:rPr><w:t[^>]*>${words}<`).exec(body)?.[1] ?? ''
    for (const words of ['Head one', 'Own two']) {
      expect(runOf(words), words).toContain('w:ascii="Inter"')
      expect(runOf(words), words).toContain('<w:color w:val="8944AB"/>')
      expect(runOf(words), words).toContain('<w:sz w:val="33"/>')
    }
    expect(runOf('cell D')).toContain('w:ascii="Cantarell"')

    const content = strFromU8(unzipSync(odt as Uint8Array)['content.xml'])
    const headStyle = /<text:p text:style-name="(P\d+)"><text:span[^>]*>Head one</.exec(content)?.[1]
    expect(headStyle).toBeDefined()
    const props = new RegExp(`style:name="${headStyle}"[^]*?<style:text-properties ([^>]*)/>`).exec(content)?.[1] ?? ''
    expect(props).toMatch(/fo:color="#8944ab"/i)
    expect(props).toContain('fo:font-size="16.5pt"')
    const face = /style:font-name="([^"]+)"/.exec(props)?.[1]
    expect(content).toMatch(new RegExp(`style:name="${face}" svg:font-family="'Inter'`))

    const words = new TextDecoder().decode(rtf as Uint8Array)
    const fontNumber = (name: string) => new RegExp(`\\\\f(\\d+)\\\\fnil\\\\fcharset0 ${name}\\{`).exec(words)?.[1]
    expect(words).toMatch(new RegExp(`\\\\intbl\\\\f${fontNumber('Inter')}\\\\b[^ ]*\\\\fs33\\\\cf\\d[^ ]* \\{[^}]*Head one\\}`))
    expect(words).toMatch(new RegExp(`\\\\intbl\\\\f${fontNumber('Cantarell')}[^ ]* \\{[^}]*cell C\\}`))
  })
})
