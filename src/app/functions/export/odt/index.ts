/**
 * The ODT writer: a document's blocks model as an OpenDocument text (version 1.3), with the
 * document style as named styles, own settings as shared automatic styles, ten-level lists,
 * tables, framed pictures and running rows on the master page.
 */
import { strToU8, zipSync, type Zippable } from 'fflate'
import type { DocumentModel } from '@/app/functions/blocks'
import { isoNow, writerSetup, type WriterOptions } from '../paged'
import { escapeXml, xmlHead } from '../docx/xml'
import { OdtBody } from './body'
import { masterStyles } from './running'
import { OdtState } from './state'
import { fontFaces, namedStyles } from './styles'

/** The options of the ODT writer; `now` stamps a new meta part. */
export interface OdtOptions extends WriterOptions {
  now?: Date
}

const mimeType = 'application/vnd.oasis.opendocument.text'

const namespaces = [
  'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"',
  'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"',
  'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"',
  'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"',
  'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"',
  'xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"',
  'xmlns:xlink="http://www.w3.org/1999/xlink"',
  'xmlns:dc="http://purl.org/dc/elements/1.1/"',
  'xmlns:meta="urn:oasis:names:tc:opendocument:xmlns:meta:1.0"',
  'xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"',
].join(' ')

/**
 * The meta part: the imported one unchanged, else a title and a creation time. The time keeps
 * its "Z": without it readers take a UTC time as local time.
 */
export function metaXml(title: string, properties: Record<string, unknown> | null, now: Date): string {
  if (typeof properties?.meta === 'string') return properties.meta
  return (
    xmlHead +
    `<office:document-meta ${namespaces} office:version="1.3"><office:meta>` +
    `<dc:title>${escapeXml(title)}</dc:title><meta:creation-date>${isoNow(now)}</meta:creation-date>` +
    '</office:meta></office:document-meta>'
  )
}

/** The ODT bytes of a model. */
export function writeOdt(model: DocumentModel, title = '', _markdown = '', options: OdtOptions = {}): Uint8Array {
  const state = new OdtState(writerSetup(options))
  const body = new OdtBody(state, model).write(model)
  const { layout, master } = masterStyles(state, model, options)
  const automatic = state.text.toXml() + state.paragraphs.toXml() + state.graphics.toXml() + state.others.join('')
  const content =
    xmlHead +
    `<office:document-content ${namespaces} office:version="1.3">${fontFaces(state)}` +
    `<office:automatic-styles>${automatic}</office:automatic-styles>` +
    `<office:body><office:text>${body}</office:text></office:body></office:document-content>`
  const styles =
    xmlHead +
    `<office:document-styles ${namespaces} office:version="1.3">${fontFaces(state)}${namedStyles(state.setup)}` +
    `<office:automatic-styles>${layout}${state.text.toXml()}${state.graphics.toXml()}${state.runningStyles.join('')}</office:automatic-styles>${master}</office:document-styles>`
  const pictures = [...state.pictures.values()]
  const manifest =
    xmlHead +
    '<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.3">' +
    `<manifest:file-entry manifest:full-path="/" manifest:version="1.3" manifest:media-type="${mimeType}"/>` +
    ['content.xml', 'styles.xml', 'meta.xml'].map((name) => `<manifest:file-entry manifest:full-path="${name}" manifest:media-type="text/xml"/>`).join('') +
    pictures.map((entry) => `<manifest:file-entry manifest:full-path="${escapeXml(entry.entry)}" manifest:media-type="${escapeXml(entry.picture.type)}"/>`).join('') +
    '</manifest:manifest>'
  const files: Zippable = {
    mimetype: [strToU8(mimeType), { level: 0 }],
    'META-INF/manifest.xml': strToU8(manifest),
    'content.xml': strToU8(content),
    'styles.xml': strToU8(styles),
    'meta.xml': strToU8(metaXml(title, state.setup.properties, options.now ?? new Date())),
  }
  for (const entry of pictures) files[entry.entry] = entry.picture.bytes
  return zipSync(files)
}
