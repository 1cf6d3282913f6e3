/**
 * The DOCX writer: a document's blocks model as a WordprocessingML package, with the document
 * style carried by named styles, lists as numbering, pictures as drawings and running rows as
 * header and footer parts.
 */
import { strToU8, zipSync, type Zippable } from 'fflate'
import type { DocumentModel } from '@/app/functions/blocks'
import { writerSetup, type WriterOptions } from '../paged'
import { bodyXml } from './body'
import { DocxContext, PartRelations } from './context'
import { documentNamespaces } from './namespaces'
import { numberingXml } from './numbering'
import { contentTypes, documentRelations, packageRelations, partRelations, propertyParts } from './package'
import { runningParts } from './running'
import { stylesXml } from './styles'
import { twips } from './units'
import { xmlHead } from './xml'

export { escapeXml } from './xml'

/** The options of the DOCX writer; `now` stamps new core properties. */
export interface DocxOptions extends WriterOptions {
  now?: Date
}

/** The DOCX bytes of a model. */
export function writeDocx(model: DocumentModel, title = '', _markdown = '', options: DocxOptions = {}): Uint8Array {
  const setup = writerSetup(options)
  const cx = new DocxContext(setup)
  const body = new PartRelations()
  const { xml, lists } = bodyXml(cx, body, model)
  const running = runningParts(cx, model, options)
  const { page } = setup

  const references = running
    .map((part) => `<w:${part.place}Reference w:type="${part.kind}" r:id="${part.id}"/>`)
    .join('')
  const isLandscape = page.width > page.height
  const section =
    `<w:sectPr>${references}` +
    `<w:pgSz w:w="${twips(page.width)}" w:h="${twips(page.height)}"${isLandscape ? ' w:orient="landscape"' : ''}/>` +
    `<w:pgMar w:top="${twips(page.margin.top)}" w:right="${twips(page.margin.right)}" w:bottom="${twips(page.margin.bottom)}" w:left="${twips(page.margin.left)}" ` +
    `w:header="${twips(page.header)}" w:footer="${twips(page.footer)}" w:gutter="0"/>` +
    (model.running?.first ? '<w:titlePg/>' : '') +
    '</w:sectPr>'
  const document = `${xmlHead}<w:document ${documentNamespaces}><w:body>${xml}${section}</w:body></w:document>`

  const properties = propertyParts(title, setup.properties, options.now ?? new Date())
  const extensions = new Set<string>()
  for (const entry of cx.media.values()) {
    extensions.add(entry.shown.extension)
    if (entry.picture.kind === 'svg') extensions.add('svg')
  }

  const files: [string, Uint8Array][] = [
    ['[Content_Types].xml', strToU8(contentTypes([...extensions], properties.map(([name]) => name), running.map((part) => part.name)))],
    ['_rels/.rels', strToU8(packageRelations(properties.map(([name]) => name)))],
    ...properties.map(([name, text]): [string, Uint8Array] => [name, strToU8(text)]),
    ['word/document.xml', strToU8(document)],
    ['word/_rels/document.xml.rels', strToU8(documentRelations(cx, body, running))],
    ['word/styles.xml', strToU8(stylesXml(setup))],
    ['word/numbering.xml', strToU8(numberingXml(setup, lists))],
  ]
  for (const part of running) {
    files.push([`word/${part.name}`, strToU8(part.xml)])
    files.push([`word/_rels/${part.name}.rels`, strToU8(partRelations(cx, part.relations))])
  }
  for (const entry of cx.media.values()) {
    if (entry.picture.kind === 'svg') {
      files.push([`word/media/image${entry.number}.svg`, entry.picture.bytes])
      files.push([`word/media/image${entry.number}.png`, entry.shown.bytes])
    } else files.push([`word/media/image${entry.number}.${entry.shown.extension}`, entry.shown.bytes])
  }
  const zippable: Zippable = {}
  for (const [name, bytes] of files) zippable[name] = bytes
  return zipSync(zippable)
}
