// @vitest-environment jsdom
import { describe, expect, it } from 'vitest'
import { zipSync, strToU8 } from 'fflate'
import { readOdt } from './index'
import { htmlToMarkdown } from '../to-markdown'

const namespaces = [
  'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"',
  'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"',
  'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"',
  'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"',
  'xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"',
  'xmlns:xlink="http://www.w3.org/1999/xlink"',
].join(' ')

function odt(text: string, automatic = '', styles?: string): Uint8Array {
  const files: Record<string, Uint8Array> = {
    mimetype: strToU8('application/vnd.oasis.opendocument.text'),
    'content.xml': strToU8(`<?xml version="1.0"?><office:document-content ${namespaces}><office:automatic-styles>${automatic}</office:automatic-styles><office:body><office:text>${text}</office:text></office:body></office:document-content>`),
  }
  if (styles !== undefined) files['styles.xml'] = strToU8(`<?xml version="1.0"?><office:document-styles ${namespaces}>${styles}</office:document-styles>`)
  return zipSync(files)
}

async function markdownOf(bytes: Uint8Array): Promise<{ text: string; lost: string[] }> {
  const result = await readOdt(bytes)
  return { text: htmlToMarkdown(result.body as HTMLElement), lost: [...result.lost].sort() }
}

const bold = '<style:style style:name="B" style:family="text"><style:text-properties fo:font-weight="bold"/></style:style>'

describe('readOdt', () => {
  it.each([
    ['headings, marks, blanks and links', '<text:h text:outline-level="2">Part</text:h><text:p>a<text:s text:c="2"/>b <text:span text:style-name="B">bold</text:span> <text:a xlink:href="https://x.org/?a&amp;b">link</text:a></text:p>',
      bold, '## Part\n\na b **bold** [link](https://x.org/?a&b)\n'],
    ['hidden text left out', '<text:p>Shown <text:span text:style-name="H">hidden </text:span>end</text:p>',
      '<style:style style:name="H" style:family="text"><style:text-properties text:display="none"/></style:style>', 'Shown end\n'],
    ['no-break spaces kept while other white space collapses', '<text:p>Non\u00a0breaking \n  words</text:p>', '', 'Non\u00a0breaking words\n'],
    ['a footnote as a citation with its text at the end', '<text:p>Said.<text:note text:note-class="footnote"><text:note-citation>1</text:note-citation><text:note-body><text:p>The source.</text:p></text:note-body></text:note></text:p>',
      '', 'Said.[1]\n\n[1] The source.\n'],
    ['a numbered list with its start', '<text:list text:style-name="L"><text:list-item text:start-value="4"><text:p>four</text:p></text:list-item><text:list-item><text:p>five</text:p></text:list-item></text:list>',
      '<text:list-style style:name="L"><text:list-level-style-number text:level="1" style:num-format="1"/></text:list-style>', '4. four\n5. five\n'],
    ['a table', '<table:table><table:table-row><table:table-cell><text:p>a</text:p></table:table-cell><table:table-cell><text:p>b</text:p></table:table-cell></table:table-row><table:table-row><table:table-cell><text:p>c</text:p></table:table-cell><table:table-cell><text:p>d</text:p></table:table-cell></table:table-row></table:table>',
      '', '| a | b |\n| --- | --- |\n| c | d |\n'],
  ])('%s', async (_, text, automatic, markdown) => {
    expect((await markdownOf(odt(text, automatic))).text).toBe(markdown)
  })

  it('reports justified text as lost alignment, a centred caption not', async () => {
    const automatic = '<style:style style:name="J" style:family="paragraph"><style:paragraph-properties fo:text-align="justify"/></style:style>'
      + '<style:style style:name="C" style:family="paragraph" style:display-name="Caption"><style:paragraph-properties fo:text-align="center"/></style:style>'
    expect((await markdownOf(odt('<text:p text:style-name="C">A caption</text:p>', automatic))).lost).toEqual([])
    expect((await markdownOf(odt('<text:p text:style-name="J">Justified</text:p>', automatic))).lost).toEqual(['alignment'])
  })

  it('reads a text without styles.xml, and reports header text and comments as lost', async () => {
    expect((await markdownOf(odt('<text:p>plain</text:p>'))).text).toBe('plain\n')
    const styles = '<office:master-styles><style:master-page style:name="Standard"><style:header><text:p>Head</text:p></style:header></style:master-page></office:master-styles>'
    const withNote = odt('<text:p>a<office:annotation><text:p>remark</text:p></office:annotation></text:p>', '', styles)
    expect(await markdownOf(withNote)).toEqual({ text: 'a\n', lost: ['comments', 'running'] })
  })

  it.each([
    ['no content.xml', zipSync({ 'styles.xml': strToU8('<x/>') })],
    ['content without a text', zipSync({ 'content.xml': strToU8(`<office:document-content ${namespaces}/>`) })],
    ['no package at all', strToU8('PK nope')],
  ])('refuses a file with %s', async (_, bytes) => {
    await expect(readOdt(bytes)).rejects.toEqual({ kind: 'notDocument', message: 'It is not an OpenDocument text.' })
  })
})
