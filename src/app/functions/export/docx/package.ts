/** The package's own parts: content types, relationships and document properties. */
import { isoNow } from '../paged'
import type { DocxContext, PartRelations } from './context'
import { escapeXml, xmlHead } from './xml'

/** The DOCX properties parts an imported file may carry back. */
export const docxParts = ['docProps/core.xml', 'docProps/app.xml', 'docProps/custom.xml'] as const

const propertyKinds: Record<string, { type: string; relation: string }> = {
  'docProps/core.xml': {
    type: 'application/vnd.openxmlformats-package.core-properties+xml',
    relation: 'http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties',
  },
  'docProps/app.xml': {
    type: 'application/vnd.openxmlformats-officedocument.extended-properties+xml',
    relation: 'http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties',
  },
  'docProps/custom.xml': {
    type: 'application/vnd.openxmlformats-officedocument.custom-properties+xml',
    relation: 'http://schemas.openxmlformats.org/officeDocument/2006/relationships/custom-properties',
  },
}

const pictureTypes: Record<string, string> = { png: 'image/png', jpg: 'image/jpeg', gif: 'image/gif', bmp: 'image/bmp', svg: 'image/svg+xml', webp: 'image/webp' }

const relationNs = 'http://schemas.openxmlformats.org/package/2006/relationships'
const officeRelation = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships'

/** The properties parts to write: the imported DOCX parts unchanged, else new core properties. */
export function propertyParts(title: string, properties: Record<string, unknown> | null, now: Date): [string, string][] {
  const imported = docxParts.flatMap((name): [string, string][] => (typeof properties?.[name] === 'string' ? [[name, properties[name] as string]] : []))
  if (imported.length) return imported
  const core =
    xmlHead +
    '<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" xmlns:dc="http://purl.org/dc/elements/1.1/" ' +
    'xmlns:dcterms="http://purl.org/dc/terms/" xmlns:dcmitype="http://purl.org/dc/dcmitype/" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">' +
    `<dc:title>${escapeXml(title)}</dc:title><dcterms:created xsi:type="dcterms:W3CDTF">${isoNow(now)}</dcterms:created></cp:coreProperties>`
  return [['docProps/core.xml', core]]
}

/** `[Content_Types].xml`. */
export function contentTypes(extensions: readonly string[], properties: readonly string[], running: readonly string[]): string {
  const defaults = [
    '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>',
    '<Default Extension="xml" ContentType="application/xml"/>',
    ...extensions.filter((extension) => pictureTypes[extension]).map((extension) => `<Default Extension="${extension}" ContentType="${pictureTypes[extension]}"/>`),
  ]
  const main = 'application/vnd.openxmlformats-officedocument.wordprocessingml'
  const overrides = [
    `<Override PartName="/word/document.xml" ContentType="${main}.document.main+xml"/>`,
    `<Override PartName="/word/styles.xml" ContentType="${main}.styles+xml"/>`,
    `<Override PartName="/word/numbering.xml" ContentType="${main}.numbering+xml"/>`,
    ...running.map((name) => `<Override PartName="/word/${name}" ContentType="${main}.${name.startsWith('header') ? 'header' : 'footer'}+xml"/>`),
    ...properties.map((name) => `<Override PartName="/${name}" ContentType="${propertyKinds[name].type}"/>`),
  ]
  return xmlHead + `<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">${defaults.join('')}${overrides.join('')}</Types>`
}

/** `_rels/.rels`: the main document, then each properties part. */
export function packageRelations(properties: readonly string[]): string {
  const relations = [
    `<Relationship Id="rId1" Type="${officeRelation}/officeDocument" Target="word/document.xml"/>`,
    ...properties.map((name, index) => `<Relationship Id="rId${index + 2}" Type="${propertyKinds[name].relation}" Target="${name}"/>`),
  ]
  return xmlHead + `<Relationships xmlns="${relationNs}">${relations.join('')}</Relationships>`
}

/** The links and pictures a part uses, as relationships. */
function usedRelations(cx: DocxContext, part: PartRelations): string[] {
  const relations: string[] = []
  for (const [url, number] of cx.links.entries()) {
    if (part.links.has(number)) relations.push(`<Relationship Id="rIdLink${number}" Type="${officeRelation}/hyperlink" Target="${escapeXml(url)}" TargetMode="External"/>`)
  }
  for (const entry of cx.media.values()) {
    if (!part.images.has(entry.number)) continue
    const id = `rIdImage${entry.number}`
    if (entry.picture.kind === 'svg') {
      relations.push(`<Relationship Id="${id}" Type="${officeRelation}/image" Target="media/image${entry.number}.svg"/>`)
      relations.push(`<Relationship Id="${id}Png" Type="${officeRelation}/image" Target="media/image${entry.number}.png"/>`)
    } else relations.push(`<Relationship Id="${id}" Type="${officeRelation}/image" Target="media/image${entry.number}.${entry.shown.extension}"/>`)
  }
  return relations
}

/** `word/_rels/document.xml.rels`: styles, numbering, the running parts, then links and pictures. */
export function documentRelations(cx: DocxContext, part: PartRelations, running: readonly { id: string; name: string }[]): string {
  const relations = [
    `<Relationship Id="rIdStyles" Type="${officeRelation}/styles" Target="styles.xml"/>`,
    `<Relationship Id="rIdNumbering" Type="${officeRelation}/numbering" Target="numbering.xml"/>`,
    ...running.map((entry) => `<Relationship Id="${entry.id}" Type="${officeRelation}/${entry.name.startsWith('header') ? 'header' : 'footer'}" Target="${entry.name}"/>`),
    ...usedRelations(cx, part),
  ]
  return xmlHead + `<Relationships xmlns="${relationNs}">${relations.join('')}</Relationships>`
}

/** A header's or footer's relationships part. */
export function partRelations(cx: DocxContext, part: PartRelations): string {
  return xmlHead + `<Relationships xmlns="${relationNs}">${usedRelations(cx, part).join('')}</Relationships>`
}
