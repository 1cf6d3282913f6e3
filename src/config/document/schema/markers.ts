/**
 * Bullet markers: the shape each marker word draws, in its own units, and the geometry in em
 * that the editor, the page layout and the writers place it with. Nesting levels cycle through
 * the chosen symbol and two of circle, square and disc, so that nested lists stay apart.
 */
import { getPath } from '.'

/** The character of each marker word, for writers that draw the bullet as text. */
export const markerSymbols: Readonly<Record<string, string>> = {
  disc: '•',
  circle: '◦',
  square: '▪',
  dash: '–',
  triangle: '‣',
  arrow: '→',
  star: '★',
  check: '✓',
}

interface MarkerDrawing {
  width: number
  height: number
  /** The SVG elements inside the `svg` element, in a colour. */
  draw: (color: string) => string
  /** The ink box of the character in em: left, right, top and bottom above the baseline. */
  glyph: { left: number; right: number; top: number; bottom: number }
}

const round3 = (value: number) => Math.round(value * 1000) / 1000

function starPoints(): string {
  const points: string[] = []
  for (let index = 0; index < 10; index++) {
    const radius = index % 2 === 0 ? 16.5 : 7
    const angle = -Math.PI / 2 + (index * Math.PI) / 5
    points.push(`${round3(17 + radius * Math.cos(angle))},${round3(17.6 + radius * Math.sin(angle))}`)
  }
  return points.join(' ')
}
const star = starPoints()
const strokes = (color: string, width: number) => `fill="none" stroke="${color}" stroke-width="${width}" stroke-linecap="round" stroke-linejoin="round"`

const drawings: Readonly<Record<string, MarkerDrawing>> = {
  disc: { width: 20, height: 20, draw: (c) => `<circle cx="10" cy="10" r="10" fill="${c}"/>`, glyph: { left: 0.119, right: 0.31, top: 0.381, bottom: 0.19 } },
  circle: {
    width: 20,
    height: 20,
    draw: (c) => `<circle cx="10" cy="10" r="8.4" fill="none" stroke="${c}" stroke-width="3.2"/>`,
    glyph: { left: 0.109, right: 0.319, top: 0.391, bottom: 0.181 },
  },
  square: { width: 18, height: 18, draw: (c) => `<rect width="18" height="18" rx="2" fill="${c}"/>`, glyph: { left: 0.33, right: 0.594, top: 0.483, bottom: 0.219 } },
  dash: { width: 28, height: 4.5, draw: (c) => `<line x1="2.25" y1="2.25" x2="25.75" y2="2.25" ${strokes(c, 4.5)}/>`, glyph: { left: 0.028, right: 0.5, top: 0.325, bottom: 0.246 } },
  triangle: {
    width: 19,
    height: 22,
    draw: (c) => `<polygon points="2,2 17,11 2,20" fill="${c}" stroke="${c}" stroke-width="3.5" stroke-linejoin="round"/>`,
    glyph: { left: 0.091, right: 0.36, top: 0.408, bottom: 0.138 },
  },
  arrow: { width: 36, height: 26, draw: (c) => `<path d="M2.25 13H33.5M23 2.25L33.75 13L23 23.75" ${strokes(c, 4.5)}/>`, glyph: { left: 0.098, right: 0.808, top: 0.646, bottom: 0.06 } },
  star: {
    width: 34,
    height: 32,
    draw: (c) => `<polygon points="${star}" fill="${c}" stroke="${c}" stroke-width="2" stroke-linejoin="round"/>`,
    glyph: { left: 0.075, right: 0.941, top: 0.791, bottom: -0.033 },
  },
  check: { width: 32, height: 25, draw: (c) => `<polyline points="2.25,13.5 11.25,22.5 29.75,2.5" ${strokes(c, 4.5)}/>`, glyph: { left: 0.098, right: 0.769, top: 0.67, bottom: 0.009 } },
}

/** The em per unit of a shape: wide shapes shrink so that none is wider than 0.38 em. */
function scaleOf(drawing: MarkerDrawing): number {
  return Math.min(1.2, 38 / drawing.width) / 100
}

/** The marker word of a nesting level (0 for the outermost list): the chosen one, then two of circle, square, disc. */
export function markerWord(look: unknown, level: number): string {
  const chosen = getPath(look, 'marker.symbol')
  const first = typeof chosen === 'string' && Object.hasOwn(drawings, chosen) ? chosen : 'disc'
  const cycle = [first, ...['circle', 'square', 'disc'].filter((word) => word !== first)].slice(0, 3)
  return cycle[((level % 3) + 3) % 3]
}

function markerSize(look: unknown): number {
  const size = getPath(look, 'marker.size')
  return typeof size === 'number' && Number.isFinite(size) ? size : 1
}

/** Makes a colour safe inside an attribute value. */
function attributeText(text: string): string {
  return text.replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;')
}

/** A bullet drawn as a shape, sizes in em. */
export interface MarkerShape {
  word: string
  width: number
  height: number
  raise: number
  lead: number
  /** The SVG text of the shape in a colour. */
  svg: (color: string) => string
}

/** The shape of the bullet of a nesting level, scaled by the look's marker size. */
export function markerShape(look: unknown, level: number): MarkerShape {
  const word = markerWord(look, level)
  const drawing = drawings[word]
  const scale = scaleOf(drawing) * markerSize(look)
  const height = round3(drawing.height * scale)
  return {
    word,
    width: round3(drawing.width * scale),
    height,
    raise: round3(0.28 - height / 2),
    lead: 0.12,
    svg: (color) =>
      `<svg xmlns="http://www.w3.org/2000/svg" width="${drawing.width}" height="${drawing.height}" viewBox="0 0 ${drawing.width} ${drawing.height}">${drawing.draw(attributeText(color))}</svg>`,
  }
}

/** The room a bulleted item's marker takes, in em: at least 0.9, else the widest of the three levels. */
export function markerRoom(look: unknown): number {
  let room = 0.9
  for (let level = 0; level < 3; level++) {
    const shape = markerShape(look, level)
    room = Math.max(room, shape.lead + shape.width + 0.2)
  }
  return round3(room)
}

/**
 * The bullet of a nesting level as a character: sized so that its ink matches the drawn shape
 * and raised so that its middle stands 0.28 em above the baseline.
 */
export function markerGlyph(look: unknown, level: number): { symbol: string; size: number; raise: number } {
  const word = markerWord(look, level)
  const drawing = drawings[word]
  const scale = scaleOf(drawing)
  const box = drawing.glyph
  const size = (markerSize(look) * Math.max(drawing.width * scale, drawing.height * scale)) / Math.max(box.right - box.left, box.top - box.bottom)
  return { symbol: markerSymbols[word], size: round3(size), raise: round3(0.28 - ((box.top + box.bottom) / 2) * size) }
}
