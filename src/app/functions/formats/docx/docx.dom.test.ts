// @vitest-environment jsdom
import { describe, expect, it } from 'vitest'
import { zipSync, strToU8 } from 'fflate'
import { readDocx } from './index'
import { htmlToMarkdown } from '../to-markdown'
import { withClaimedSize } from '../claimed-size'

const namespace = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"'
const paragraph = (text: string, properties = '', runProperties = '') =>
  `<w:p><w:pPr>${properties}</w:pPr><w:r><w:rPr>${runProperties}</w:rPr><w:t xml:space="preserve">${text}</w:t></w:r></w:p>`
const tab = (before: string, after: string) =>
  `<w:p><w:r><w:t>${before}</w:t></w:r><w:r><w:tab/></w:r><w:r><w:t>${after}</w:t></w:r></w:p>`

function docx(body: string, extra: Record<string, string> = {}): Uint8Array {
  return zipSync({
    '[Content_Types].xml': strToU8('<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="xml" ContentType="application/xml"/><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>'),
    '_rels/.rels': strToU8('<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>'),
    'word/document.xml': strToU8(`<?xml version="1.0"?><w:document ${namespace}><w:body>${body}</w:body></w:document>`),
    ...Object.fromEntries(Object.entries(extra).map(([name, text]) => [name, strToU8(text)])),
  })
}

async function markdownOf(bytes: Uint8Array): Promise<{ text: string; lost: string[] }> {
  const result = await readDocx(bytes)
  return { text: htmlToMarkdown(result.body as HTMLElement), lost: [...result.lost].sort() }
}

describe('readDocx', () => {
  it.each([
    ['a typed number and a tab without numbering', tab('1.', 'word'), '1. word\n'],
    ['a lone typed "3)" starts a list at 3', paragraph('3) x'), '3. x\n'],
    ['a typed bullet', tab('•', 'item'), '- item\n'],
    ['red text on a yellow highlight', paragraph('hot', '', '<w:color w:val="FF0000"/><w:highlight w:val="yellow"/>'),
      '[hot]{color:#ff0000 background:{ color:yellow }}\n'],
    ['hidden text left out, a field shown as its result', '<w:p><w:r><w:t xml:space="preserve">Shown </w:t></w:r><w:r><w:rPr><w:vanish/></w:rPr><w:t>hidden </w:t></w:r>'
      + '<w:r><w:rPr><w:vanish w:val="false"/></w:rPr><w:t xml:space="preserve">kept </w:t></w:r><w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText> PAGE </w:instrText></w:r>'
      + '<w:r><w:fldChar w:fldCharType="separate"/></w:r><w:r><w:t>3</w:t></w:r><w:r><w:fldChar w:fldCharType="end"/></w:r></w:p>', 'Shown kept 3\n'],
    ['a simple field shown as its result', '<w:p><w:r><w:t xml:space="preserve">Figure </w:t></w:r><w:fldSimple w:instr=" SEQ Figure \\* ARABIC "><w:r><w:t>1</w:t></w:r></w:fldSimple><w:r><w:t>: a map</w:t></w:r></w:p>',
      'Figure 1: a map\n'],
    ['a carriage return breaks the line, a positional tab stays a tab', '<w:p><w:r><w:t>one</w:t><w:cr/><w:t>two</w:t><w:ptab w:relativeTo="margin" w:alignment="right" w:leader="none"/><w:t>three</w:t></w:r></w:p>',
      'one\ntwo three\n'],
    ['a larger line becomes a heading', paragraph('Big', '', '<w:sz w:val="40"/>') + paragraph('Body text.', '', '<w:sz w:val="22"/>'),
      '# Big\n\nBody text.\n'],
  ])('%s', async (_, body, markdown) => {
    const { text, lost } = await markdownOf(docx(body))
    expect(text).toBe(markdown)
    expect(lost).toEqual([])
  })

  it('starts a numbered list where Word does when the headings above it are numbered too', async () => {
    const numbered = (id: number, text: string, style = '') => paragraph(text, `${style ? `<w:pStyle w:val="${style}"/>` : ''}<w:numPr><w:ilvl w:val="0"/><w:numId w:val="${id}"/></w:numPr>`)
    const level = (start: number) => `<w:lvl w:ilvl="0"><w:start w:val="${start}"/><w:numFmt w:val="decimal"/><w:lvlText w:val="%1."/></w:lvl>`
    const relations = '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
      + '<Relationship Id="rN" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering" Target="numbering.xml"/>'
      + '<Relationship Id="rS" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/></Relationships>'
    // A German Word names the heading style's id in German; its name stays "heading 1".
    const styles = `<?xml version="1.0"?><w:styles ${namespace}><w:style w:type="paragraph" w:styleId="berschrift1"><w:name w:val="heading 1"/></w:style></w:styles>`
    const numbering = `<?xml version="1.0"?><w:numbering ${namespace}><w:abstractNum w:abstractNumId="1">${level(1)}</w:abstractNum><w:abstractNum w:abstractNumId="2">${level(5)}</w:abstractNum>`
      + '<w:num w:numId="1"><w:abstractNumId w:val="1"/></w:num><w:num w:numId="2"><w:abstractNumId w:val="2"/></w:num></w:numbering>'
    const body = numbered(1, 'Title', 'berschrift1') + numbered(2, 'five') + numbered(2, 'six')
    const { text } = await markdownOf(docx(body, { 'word/_rels/document.xml.rels': relations, 'word/styles.xml': styles, 'word/numbering.xml': numbering }))
    expect(text).toBe('# Title\n\n5. five\n6. six\n')
  })

  it('reports centred text, comments and header text as lost', async () => {
    const header = `<?xml version="1.0"?><w:hdr ${namespace}><w:p><w:r><w:t>Running</w:t></w:r></w:p></w:hdr>`
    const body = paragraph('centred', '<w:jc w:val="center"/>') + '<w:p><w:r><w:t>a</w:t></w:r><w:r><w:commentReference w:id="0"/></w:r></w:p>'
    const { lost } = await markdownOf(docx(body, { 'word/header1.xml': header }))
    expect(lost).toEqual(['alignment', 'comments', 'running'])
  })

  it('takes two faces of one family as one font', async () => {
    const body = paragraph('plain words here', '', '<w:rFonts w:ascii="Arial"/>') + paragraph('strong', '', '<w:rFonts w:ascii="Arial Bold"/>')
    expect((await markdownOf(docx(body))).lost).toEqual([])
  })

  it.each([
    ['a package without its document part', zipSync({ 'word/other.xml': strToU8('<x/>') })],
    ['bytes that are no package', strToU8('PK not really')],
  ])('refuses %s', async (_, bytes) => {
    await expect(readDocx(bytes)).rejects.toEqual({ kind: 'notDocument', message: 'It is not a Word document.' })
  })

  it('refuses a package that claims to unpack beyond the budget', async () => {
    const bytes = withClaimedSize(docx(paragraph('x')), 0xfffffff0)
    await expect(readDocx(bytes)).rejects.toEqual({ kind: 'notDocument', message: 'It is not a Word document.' })
  })
})
