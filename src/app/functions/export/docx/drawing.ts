/** DrawingML pictures: inline in a run, or anchored beside the text with a caption text box. */
import type { ShadowPreset } from '@/app/functions/pictures'
import type { DocxContext, MediaEntry } from './context'
import { escapeXml } from './xml'
import { emu } from './units'

const svgBlipUri = '{96DAC541-7B7A-43D3-8B79-37D633B846F1}'
const aNs = 'http://schemas.openxmlformats.org/drawingml/2006/main'
const picNs = 'http://schemas.openxmlformats.org/drawingml/2006/picture'

/** What a drawing shows and how large, in pt. */
export interface DrawingSpec {
  entry: MediaEntry
  path: string
  alt: string
  title: string
  width: number
  height: number
  shadow?: ShadowPreset | null
}

function fileName(path: string): string {
  const parts = path.split(/[\\/]/)
  return parts[parts.length - 1] || 'image'
}

function docPr(id: number, alt: string, title: string, name = `Picture ${id}`): string {
  const descr = alt ? ` descr="${escapeXml(alt)}"` : ''
  const titled = title ? ` title="${escapeXml(title)}"` : ''
  return `<wp:docPr id="${id}" name="${escapeXml(name)}"${descr}${titled}/>`
}

function pictureGraphic(spec: DrawingSpec): string {
  const { entry } = spec
  const id = `rIdImage${entry.number}`
  const isSvg = entry.picture.kind === 'svg'
  const blip = isSvg
    ? `<a:blip r:embed="${id}Png"><a:extLst><a:ext uri="${svgBlipUri}"><asvg:svgBlip xmlns:asvg="http://schemas.microsoft.com/office/drawing/2016/SVG/main" r:embed="${id}"/></a:ext></a:extLst></a:blip>`
    : `<a:blip r:embed="${id}"/>`
  const cx = emu(spec.width)
  const cy = emu(spec.height)
  const shadow = spec.shadow
    ? `<a:effectLst><a:outerShdw blurRad="${emu(spec.shadow.blur)}" dist="${emu(spec.shadow.y)}" dir="5400000" algn="ctr" rotWithShape="0">` +
      `<a:srgbClr val="000000"><a:alpha val="${Math.round(spec.shadow.opacity.light * 100000)}"/></a:srgbClr></a:outerShdw></a:effectLst>`
    : ''
  return (
    `<a:graphic xmlns:a="${aNs}"><a:graphicData uri="${picNs}"><pic:pic xmlns:pic="${picNs}">` +
    `<pic:nvPicPr><pic:cNvPr id="0" name="${escapeXml(fileName(spec.path))}"/><pic:cNvPicPr/></pic:nvPicPr>` +
    `<pic:blipFill>${blip}<a:stretch><a:fillRect/></a:stretch></pic:blipFill>` +
    `<pic:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="${cx}" cy="${cy}"/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom>${shadow}</pic:spPr>` +
    `</pic:pic></a:graphicData></a:graphic>`
  )
}

const frameLocks = `<wp:cNvGraphicFramePr><a:graphicFrameLocks xmlns:a="${aNs}" noChangeAspect="1"/></wp:cNvGraphicFramePr>`

/** A picture inline in its run. */
export function inlineDrawing(cx: DocxContext, spec: DrawingSpec): string {
  const id = cx.nextDrawing()
  const shadow = spec.shadow
  const effect = shadow
    ? `<wp:effectExtent l="${emu(shadow.blur)}" t="${emu(Math.max(0, shadow.blur - shadow.y))}" r="${emu(shadow.blur)}" b="${emu(shadow.blur + shadow.y)}"/>`
    : ''
  return (
    `<w:drawing><wp:inline distT="0" distB="0" distL="0" distR="0"><wp:extent cx="${emu(spec.width)}" cy="${emu(spec.height)}"/>${effect}` +
    docPr(id, spec.alt, spec.title) +
    frameLocks +
    pictureGraphic(spec) +
    `</wp:inline></w:drawing>`
  )
}

/** Where an anchored drawing stands: its side, offsets and distances in pt. */
export interface AnchorPlace {
  side: 'left' | 'right'
  /** The distance from the margin edge on the picture's own side, or null to align at it. */
  inset: number | null
  top: number
  gap: number
  below: number
  textWidth: number
}

function anchorXml(id: number, spec: { width: number; height: number }, place: AnchorPlace, body: string): string {
  const distSide = place.side === 'left' ? ` distL="0" distR="${emu(place.gap)}"` : ` distL="${emu(place.gap)}" distR="0"`
  const horizontal =
    place.inset === null
      ? `<wp:align>${place.side}</wp:align>`
      : `<wp:posOffset>${emu(place.side === 'left' ? place.inset : place.textWidth - spec.width - place.inset)}</wp:posOffset>`
  return (
    `<w:drawing><wp:anchor distT="0" distB="${emu(place.below)}"${distSide} simplePos="0" relativeHeight="${251658240 + id}" behindDoc="0" locked="0" layoutInCell="1" allowOverlap="0">` +
    `<wp:simplePos x="0" y="0"/><wp:positionH relativeFrom="margin">${horizontal}</wp:positionH>` +
    `<wp:positionV relativeFrom="paragraph"><wp:posOffset>${emu(place.top)}</wp:posOffset></wp:positionV>` +
    `<wp:extent cx="${emu(spec.width)}" cy="${emu(spec.height)}"/><wp:effectExtent l="0" t="0" r="0" b="0"/><wp:wrapSquare wrapText="bothSides"/>` +
    body +
    `</wp:anchor></w:drawing>`
  )
}

/** A picture anchored at a side of the text, which flows around it. */
export function anchoredDrawing(cx: DocxContext, spec: DrawingSpec, place: AnchorPlace): string {
  const id = cx.nextDrawing()
  return anchorXml(id, spec, place, docPr(id, spec.alt, spec.title) + frameLocks + pictureGraphic(spec))
}

/** A text box anchored below a side picture, holding its caption paragraph. */
export function captionBox(cx: DocxContext, size: { width: number; height: number }, place: AnchorPlace, paragraph: string): string {
  const id = cx.nextDrawing()
  const graphic =
    `<a:graphic xmlns:a="${aNs}"><a:graphicData uri="http://schemas.microsoft.com/office/word/2010/wordprocessingShape"><wps:wsp>` +
    `<wps:cNvSpPr txBox="1"/><wps:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="${emu(size.width)}" cy="${emu(size.height)}"/></a:xfrm>` +
    `<a:prstGeom prst="rect"><a:avLst/></a:prstGeom><a:noFill/><a:ln><a:noFill/></a:ln></wps:spPr>` +
    `<wps:txbx><w:txbxContent>${paragraph}</w:txbxContent></wps:txbx>` +
    `<wps:bodyPr rot="0" wrap="square" lIns="0" tIns="0" rIns="0" bIns="0" anchor="t"><a:spAutoFit/></wps:bodyPr>` +
    `</wps:wsp></a:graphicData></a:graphic>`
  const anchor = anchorXml(id, size, place, `<wp:docPr id="${id}" name="Text Box ${id}"/><wp:cNvGraphicFramePr/>` + graphic)
  // Word shapes are marked as such so that readers without them skip the box instead of failing.
  return `<mc:AlternateContent><mc:Choice Requires="wps">${anchor}</mc:Choice></mc:AlternateContent>`
}
