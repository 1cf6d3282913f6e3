/**
 * What a PDF page draws: text pieces with their fonts, positions and links, the lines they
 * make, and the pictures painted on it.
 */
import { pngOf } from '@/app/functions/pictures/png'
import { fontBaseName } from '../guessing'
import { OPS, type PdfPage } from './library'

/** A run of characters of one text item with one link. */
export interface Piece {
  text: string
  x: number
  y: number
  width: number
  size: number
  font: string
  isBold: boolean
  isItalic: boolean
  isMono: boolean
  link: string | null
  id: number | null
}

/** Merged pieces of one look inside a line. */
export interface LineRun {
  text: string
  size: number
  font: string
  isBold: boolean
  isItalic: boolean
  isMono: boolean
  link: string | null
}

export interface Line {
  x: number
  right: number
  y: number
  size: number
  runs: LineRun[]
  text: string
  ids: Set<number>
}

export interface PagePicture {
  x: number
  top: number
  width: number
  height: number
  mcid: number | null
  png: Uint8Array
}

export interface ReadPage {
  number: number
  width: number
  height: number
  pieces: Piece[]
  lines: Line[]
  pictures: PagePicture[]
  hasDrawings: boolean
  tree: StructNode | null
}

/** A node of a page's structure tree as the library gives it. */
export interface StructNode {
  role?: string
  type?: string
  id?: string
  alt?: string
  children?: StructNode[]
}

const cjk = /[\u2e80-\u9fff\uf900-\ufaff\uff00-\uffef]/
const monoNames = /courier|mono|menlo|monaco|consolas|inconsolata|code|fixed|typewriter|lucida console|andale|sf mono|hack/i

/** Whether a text holds Chinese, Japanese or Korean characters. */
export const hasCjk = (text: string): boolean => cjk.test(text)

type Matrix = [number, number, number, number, number, number]

const multiply = (m: Matrix, n: Matrix): Matrix => [
  m[0] * n[0] + m[2] * n[1], m[1] * n[0] + m[3] * n[1],
  m[0] * n[2] + m[2] * n[3], m[1] * n[2] + m[3] * n[3],
  m[0] * n[4] + m[2] * n[5] + m[4], m[1] * n[4] + m[3] * n[5] + m[5],
]

interface FontFacts {
  name?: string
  bold?: boolean
  black?: boolean
  italic?: boolean
}

function fontOf(page: PdfPage, id: string): FontFacts {
  try {
    const objs = (page as unknown as { commonObjs: { has(id: string): boolean; get(id: string): unknown } }).commonObjs
    return objs.has(id) ? ((objs.get(id) as FontFacts) ?? {}) : {}
  } catch {
    return {}
  }
}

interface LinkArea {
  rect: [number, number, number, number]
  url: string
}

/** The text pieces of a page, with the marked-content ids they stand in. */
async function piecesOf(page: PdfPage, links: LinkArea[]): Promise<Piece[]> {
  const content = await page.getTextContent({ includeMarkedContent: true })
  const pieces: Piece[] = []
  const ids: (number | null)[] = []
  for (const item of content.items as Record<string, unknown>[]) {
    if (item.type === 'beginMarkedContentProps' || item.type === 'beginMarkedContent') {
      const id = typeof item.id === 'string' ? Number(/(\d+)$/.exec(item.id)?.[1] ?? NaN) : NaN
      ids.push(Number.isFinite(id) ? id : null)
      continue
    }
    if (item.type === 'endMarkedContent') {
      ids.pop()
      continue
    }
    if (typeof item.str !== 'string' || !Array.isArray(item.transform)) continue
    const [a, b, c, d, e, f] = item.transform as number[]
    const size = Math.round(Math.hypot(c, d) * 4) / 4
    if (size === 0 || Math.abs(b) > 0.05 * Math.abs(a)) continue
    // A glyph that names no character reads as a control character (mostly U+0000); it is no text.
    const text = item.str.replace(/[\u2e80-\u2fdf]/g, (char) => char.normalize('NFKC')).replace(/[\u0000-\u0008\u000b\u000c\u000e-\u001f\u007f]/g, '')
    if (text === '') continue
    const facts = fontOf(page, String(item.fontName))
    const name = (facts.name ?? String(item.fontName)).replace(/^[A-Z]{6}\+/, '')
    const isBold = !!facts.bold || !!facts.black || /bold|black|heavy|semibold|demi/i.test(name)
    const isItalic = !!facts.italic || /italic|oblique/i.test(name)
    const isMono = monoNames.test(name) && !hasCjk(text)
    const width = typeof item.width === 'number' ? item.width : 0
    const chars = [...text]
    const share = chars.length > 0 ? width / chars.length : 0
    const id = ids.length > 0 ? ids[ids.length - 1] : null
    let start = 0
    let current: string | null = linkAt(links, e + share / 2, f + size / 3)
    for (let i = 1; i <= chars.length; i++) {
      const link = i < chars.length ? linkAt(links, e + share * (i + 0.5), f + size / 3) : null
      if (i === chars.length || link !== current) {
        pieces.push({ text: chars.slice(start, i).join(''), x: e + share * start, y: f, width: share * (i - start), size, font: name, isBold, isItalic, isMono, link: current, id })
        start = i
        current = link
      }
    }
  }
  return pieces
}

function linkAt(links: LinkArea[], x: number, y: number): string | null {
  for (const link of links) {
    const [x1, y1, x2, y2] = link.rect
    if (x >= Math.min(x1, x2) && x <= Math.max(x1, x2) && y >= Math.min(y1, y2) && y <= Math.max(y1, y2)) return link.url
  }
  return null
}

/** Link addresses the document may keep: web and mail addresses; a script or a file address of a foreign PDF is dropped. */
const keptLink = /^(?:https?|mailto|ftp):/i

async function linksOf(page: PdfPage): Promise<LinkArea[]> {
  try {
    const annotations = (await page.getAnnotations()) as { subtype?: string; rect?: number[]; url?: string; unsafeUrl?: string }[]
    return annotations
      .map((a) => ({ a, url: [a.url, a.unsafeUrl].find((url): url is string => typeof url === 'string' && keptLink.test(url.trim())) }))
      .filter(({ a, url }) => a.subtype === 'Link' && Array.isArray(a.rect) && url)
      .map(({ a, url }) => ({ rect: a.rect as LinkArea['rect'], url: url!.trim() }))
  } catch {
    return []
  }
}

const sameLook = (a: LineRun, b: Piece) =>
  a.size === b.size && a.isBold === b.isBold && a.isItalic === b.isItalic && a.isMono === b.isMono && a.link === b.link && fontBaseName(a.font) === fontBaseName(b.font)

/** Lines of pieces: baselines within half the larger size, pieces left to right, gaps as blanks or tabs. */
export function linesOf(pieces: readonly Piece[]): Line[] {
  const groups: Piece[][] = []
  for (const piece of pieces) {
    const last = groups[groups.length - 1]
    const previous = last?.[last.length - 1]
    if (previous && Math.abs(previous.y - piece.y) <= Math.max(previous.size, piece.size) / 2) last.push(piece)
    else groups.push([piece])
  }
  const lines: Line[] = []
  for (const group of groups) {
    group.sort((a, b) => a.x - b.x)
    const runs: LineRun[] = []
    let end = -Infinity
    let previousText = ''
    const ids = new Set<number>()
    for (const piece of group) {
      let text = piece.text
      const isVisible = text.trim() !== ''
      if (isVisible && runs.length > 0) {
        const gap = piece.x - end
        const last = runs[runs.length - 1]
        const bothCjk = hasCjk(previousText.slice(-1)) && hasCjk(text.charAt(0))
        if (!bothCjk && gap > 0.8 * piece.size) {
          last.text = last.text.replace(/\s+$/, '')
          text = '\t' + text.replace(/^\s+/, '')
        } else if (!bothCjk && gap > 0.15 * piece.size && !/\s$/.test(last.text) && !/^\s/.test(text)) text = ' ' + text
      }
      const last = runs[runs.length - 1]
      if (last && sameLook(last, piece)) last.text += text
      else runs.push({ text, size: piece.size, font: piece.font, isBold: piece.isBold, isItalic: piece.isItalic, isMono: piece.isMono, link: piece.link })
      if (isVisible) {
        end = piece.x + piece.width
        previousText = piece.text
      }
      if (piece.id !== null) ids.add(piece.id)
    }
    const text = runs.map((run) => run.text).join('')
    if (text.trim() === '') continue
    const visible = group.filter((piece) => piece.text.trim() !== '')
    lines.push({
      x: visible[0].x,
      right: Math.max(...visible.map((piece) => piece.x + piece.width)),
      y: group[0].y,
      size: Math.max(...group.map((piece) => piece.size)),
      runs,
      text,
      ids,
    })
  }
  return lines
}

interface ImageData {
  width: number
  height: number
  kind: number
  data: Uint8Array | Uint8ClampedArray
}

function objectOf(page: PdfPage, id: string): Promise<ImageData | null> {
  const store = (id.startsWith('g_') ? (page as unknown as { commonObjs: unknown }).commonObjs : (page as unknown as { objs: unknown }).objs) as {
    get(id: string, callback: (value: unknown) => void): void
  }
  return new Promise((resolve) => {
    const timer = setTimeout(() => resolve(null), 2000)
    try {
      store.get(id, (value) => {
        clearTimeout(timer)
        resolve((value as ImageData) ?? null)
      })
    } catch {
      clearTimeout(timer)
      resolve(null)
    }
  })
}

function pngOfImage(image: ImageData, matrix: Matrix): Uint8Array | null {
  const channels = image.kind === 1 ? 0 : image.kind === 2 ? 3 : image.kind === 3 ? 4 : null
  if (channels === null || !image.data) return null
  const data = image.data instanceof Uint8Array ? image.data : new Uint8Array(image.data.buffer, image.data.byteOffset, image.data.byteLength)
  // A picture's first row is drawn at the top of its unit square: upright while the matrix keeps y up.
  return pngOf({ width: image.width, height: image.height, channels, data, isFlipped: matrix[3] < 0, isMirrored: matrix[0] < 0 })
}

/** The pictures a page paints, and whether it draws curves or slanted lines. */
async function picturesOf(page: PdfPage): Promise<{ pictures: PagePicture[]; hasDrawings: boolean }> {
  const list = await page.getOperatorList()
  const pictures: PagePicture[] = []
  let hasDrawings = false
  let matrix: Matrix = [1, 0, 0, 1, 0, 0]
  const stack: Matrix[] = []
  const ids: (number | null)[] = []
  for (let i = 0; i < list.fnArray.length; i++) {
    const op = list.fnArray[i]
    const args = list.argsArray[i] as unknown[]
    if (op === OPS.save) stack.push(matrix)
    else if (op === OPS.restore) matrix = stack.pop() ?? matrix
    else if (op === OPS.transform) matrix = multiply(matrix, args as Matrix)
    else if (op === OPS.paintFormXObjectBegin) {
      stack.push(matrix)
      if (Array.isArray(args[0])) matrix = multiply(matrix, args[0] as Matrix)
    } else if (op === OPS.paintFormXObjectEnd) matrix = stack.pop() ?? matrix
    else if (op === OPS.beginMarkedContentProps || op === OPS.beginMarkedContent) {
      const props = args[1] as number | { mcid?: number } | null | undefined
      ids.push(typeof props === 'number' ? props : typeof props?.mcid === 'number' ? props.mcid : null)
    } else if (op === OPS.endMarkedContent) ids.pop()
    else if (op === OPS.constructPath) {
      if (pathIsDrawing(args)) hasDrawings = true
    } else if (op === OPS.paintImageXObject || op === OPS.paintInlineImageXObject) {
      const width = Math.hypot(matrix[0], matrix[1])
      const height = Math.hypot(matrix[2], matrix[3])
      if (width < 8 || height < 8) continue
      const image = op === OPS.paintImageXObject ? await objectOf(page, String(args[0])) : (args[0] as ImageData)
      const png = image ? pngOfImage(image, matrix) : null
      if (!png) continue
      const xs = [matrix[4], matrix[4] + matrix[0], matrix[4] + matrix[2]]
      const ys = [matrix[5], matrix[5] + matrix[1], matrix[5] + matrix[3], matrix[5] + matrix[1] + matrix[3]]
      pictures.push({ x: Math.min(...xs), top: Math.max(...ys), width, height, mcid: ids.length > 0 ? ids[ids.length - 1] : null, png })
    }
  }
  return { pictures, hasDrawings }
}

/** Whether a path's operators hold a curve, and its box is at least 8 × 8. */
function pathIsDrawing(args: unknown[]): boolean {
  const ops = args[0] as number[] | undefined
  if (!Array.isArray(ops)) return false
  const box = args[2] as number[] | undefined
  if (Array.isArray(box) && box.length === 4 && (Math.abs(box[2] - box[0]) < 8 || Math.abs(box[3] - box[1]) < 8)) return false
  return ops.some((op) => op === OPS.curveTo || op === OPS.curveTo2 || op === OPS.curveTo3)
}

/** Everything the reader takes from one page; the page is released afterwards. */
export async function readPage(page: PdfPage, number: number): Promise<ReadPage> {
  try {
    const [x1, y1, x2, y2] = page.view
    const turned = page.rotate % 180 !== 0
    const width = Math.abs(x2 - x1)
    const height = Math.abs(y2 - y1)
    const links = await linksOf(page)
    // The operator list comes first: it loads the page's fonts, whose names and flags the text pieces read.
    let drawn: { pictures: PagePicture[]; hasDrawings: boolean } = { pictures: [], hasDrawings: false }
    try {
      drawn = await picturesOf(page)
    } catch {
      // Drawing operators that cannot be read leave the page's text.
    }
    const pieces = await piecesOf(page, links)
    let tree: StructNode | null = null
    try {
      tree = ((await page.getStructTree()) as StructNode | null) ?? null
    } catch {
      tree = null
    }
    return { number, width: turned ? height : width, height: turned ? width : height, pieces, lines: linesOf(pieces), ...drawn, tree }
  } finally {
    page.cleanup()
  }
}
