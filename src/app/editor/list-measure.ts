/**
 * Widths of list markers and blanks in a list's own font, measured on a canvas: what the hanging
 * indents of list lines are made of. Light enough for the page's first script.
 */

/** Measures the width of a text in pixels for a CSS font; null when no measure is available. */
export type TextMeasure = (font: string, text: string) => number | null

let canvasContext: CanvasRenderingContext2D | null | undefined

/** The platform's canvas text measure; null where the page has no 2D canvas. */
export function canvasMeasure(font: string, text: string): number | null {
  if (canvasContext === undefined) {
    try {
      canvasContext = typeof document === 'undefined' ? null : document.createElement('canvas').getContext('2d')
    } catch {
      canvasContext = null
    }
  }
  if (!canvasContext) return null
  canvasContext.font = font
  return canvasContext.measureText(text).width
}

/** The font and marker sizes of one list kind, as the editor's CSS variables give them. */
export interface ListFont {
  family: string
  weight: string
  /** Letter spacing in em per character. */
  letterSpacing: number
  /** The bullet's room in em. */
  bulletRoom: number
  /** The task box's size in em (without its gap). */
  boxSize: number
}

/** Widths in em for one list kind, made once per build. */
export interface ListMeasure {
  width(text: string): number
  blank: number
  bulletRoom: number
  box: number
}

const measureSize = 100

/** The measures of a list kind from its font, or null when text cannot be measured. */
export function listMeasure(font: ListFont, measure: TextMeasure): ListMeasure | null {
  const css = `${font.weight} ${measureSize}px ${font.family}`
  const probe = measure(css, ' ')
  if (probe === null || !Number.isFinite(probe)) return null
  const cache = new Map<string, number>()
  const width = (text: string): number => {
    let found = cache.get(text)
    if (found === undefined) {
      found = (measure(css, text) ?? 0) / measureSize + font.letterSpacing * [...text].length
      cache.set(text, found)
    }
    return found
  }
  return { width, blank: width(' '), bulletRoom: font.bulletRoom, box: font.boxSize + 0.2 }
}

/**
 * The font of a list kind from the look variables, read by `read` (the editor's root carries
 * them); a list without a family of its own takes `inherited`, the text view's.
 */
export function listFontFrom(read: (name: string) => string, kind: 'number' | 'bullet' | 'task', inherited: string): ListFont {
  const role = `--list-${kind}--`
  const number = (text: string, fallback: number): number => {
    const value = parseFloat(text)
    return Number.isFinite(value) ? value : fallback
  }
  return {
    family: read(`${role}font-family`) || inherited || 'sans-serif',
    weight: read(`${role}font-weight`) || '400',
    letterSpacing: number(read(`${role}letter-spacing`), 0),
    bulletRoom: number(read('--list-bullet--marker-room'), 0.9),
    boxSize: number(read('--list-task--marker-size'), 1),
  }
}

/** Rounds an em width as the list lines' style does. */
export const round4 = (value: number): number => Math.round(value * 1e4) / 1e4
