/** `word/numbering.xml`: one abstract numbering and one numbering per top-level list. */
import { getPath } from '@/config/document/schema'
import { markerGlyph, type Look } from '@/config/document/schema/looks'
import { colorHex, type WriterSetup } from '../paged'
import type { FlatList } from '../flat'
import { halfPoints, levelTwips } from './units'
import { escapeXml, xmlHead } from './xml'

const levelCount = 9

/** The look a list's markers are drawn with: its own list role, else the bulleted list's. */
export function markerLook(setup: WriterSetup, list: FlatList): Look {
  return setup.looks[list.kind.startsWith('list.') ? list.kind : 'list.bullet']
}

function levelXml(setup: WriterSetup, list: FlatList, level: number): string {
  const indent = `<w:pPr><w:ind w:left="${levelTwips * (level + 1)}" w:hanging="360"/></w:pPr>`
  if (list.levels[level]) {
    const start = list.starts[level] ?? 1
    return `<w:lvl w:ilvl="${level}"><w:start w:val="${start}"/><w:numFmt w:val="decimal"/><w:lvlText w:val="%${level + 1}."/><w:lvlJc w:val="left"/>${indent}</w:lvl>`
  }
  if (list.tasks[level]) {
    return `<w:lvl w:ilvl="${level}"><w:start w:val="1"/><w:numFmt w:val="bullet"/><w:suff w:val="nothing"/><w:lvlText w:val=""/><w:lvlJc w:val="left"/>${indent}</w:lvl>`
  }
  const look = markerLook(setup, list)
  const glyph = markerGlyph(look, level)
  const size = typeof look.sizePt === 'number' ? look.sizePt : 11
  const color = colorHex(getPath(look, 'marker.color'))
  const runs =
    (color ? `<w:color w:val="${color}"/>` : '') +
    `<w:position w:val="${Math.round(glyph.raise * size * 2)}"/>` +
    `<w:sz w:val="${halfPoints(size * glyph.size)}"/><w:szCs w:val="${halfPoints(size * glyph.size)}"/>`
  return (
    `<w:lvl w:ilvl="${level}"><w:start w:val="1"/><w:numFmt w:val="bullet"/><w:lvlText w:val="${escapeXml(glyph.symbol)}"/><w:lvlJc w:val="left"/>` +
    `${indent}<w:rPr>${runs}</w:rPr></w:lvl>`
  )
}

/** The numbering part: abstract numbering and numbering ids from 1, one per list. */
export function numberingXml(setup: WriterSetup, lists: readonly FlatList[]): string {
  const abstracts = lists.map((list, index) => {
    const levels = Array.from({ length: levelCount }, (_value, level) => levelXml(setup, list, level)).join('')
    return `<w:abstractNum w:abstractNumId="${index + 1}"><w:multiLevelType w:val="hybridMultilevel"/>${levels}</w:abstractNum>`
  })
  const nums = lists.map((_list, index) => `<w:num w:numId="${index + 1}"><w:abstractNumId w:val="${index + 1}"/></w:num>`)
  return xmlHead + '<w:numbering xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">' + abstracts.join('') + nums.join('') + '</w:numbering>'
}
