/** The editor's built-in settings, nested by path (`text`, `markdown`, `page`). */
export const editorSettingsDefaults = Object.freeze({
  text: {
    theme: 'auto',
    flush: { margin: { top: 15, side: 20 }, handle: { gap: 6 } },
    centered: { offset: 0, width: 800, margin: { top: 40, side: 40 }, handle: { gap: 10 }, theme: 'auto', guidelines: true },
  },
  markdown: { font: { size: 0.9 }, line: { height: 1.55 }, highlight: true, comments: 'hidden' },
  page: { handle: { gap: 16 }, theme: 'light', separator: 'full', gap: 28, zoom: 'editor' },
})

/** How an editor view setting is checked and offered, in the shape of the style schema's descriptors. */
export interface EditorParamSpec {
  kind?: 'check'
  words?: readonly string[]
  unit?: 'px' | '%'
  step?: number
  typedStep?: number
  shiftStep?: number
  decimals?: number
  min?: number
  max?: number
}

const pixels = (min: number, max: number, step = 1, more: Partial<EditorParamSpec> = { shiftStep: 10 }): EditorParamSpec => ({
  unit: 'px',
  min,
  max,
  step,
  decimals: 0,
  ...more,
})
const themes = { words: ['auto', 'light', 'dark'] } as const

/** The page zoom steps, in per cent. */
export const zoomSteps: readonly number[] = [25, 50, 75, 100, 125, 150, 200, 300, 400]

/** The zoom words besides a percentage. */
export const zoomWords: readonly string[] = ['editor', 'width', 'height']

/**
 * The editor view settings by path (relative to `editor.`). The Markdown view's style
 * (`markdown.font.*`, `markdown.letter.spacing`, `markdown.line.height`) takes the style
 * schema's descriptors of those parameters.
 */
export const editorParams: Readonly<Record<string, EditorParamSpec>> = {
  'text.theme': themes,
  'text.flush.margin.top': pixels(0, 200),
  'text.flush.margin.side': pixels(0, 200),
  'text.flush.handle.gap': pixels(0, 100, 2, { typedStep: 1, shiftStep: 10 }),
  'text.centered.offset': pixels(-5000, 5000, 10, { typedStep: 1, shiftStep: 100 }),
  'text.centered.width': pixels(400, 5000, 10, { typedStep: 1, shiftStep: 100 }),
  'text.centered.margin.top': pixels(0, 200),
  'text.centered.margin.side': pixels(0, 200),
  'text.centered.handle.gap': pixels(0, 100, 2, { shiftStep: 10 }),
  'text.centered.theme': themes,
  'text.centered.guidelines': { kind: 'check' },
  'markdown.highlight': { kind: 'check' },
  'markdown.comments': { words: ['hidden', 'shown'] },
  'page.handle.gap': pixels(0, 100, 2, { shiftStep: 10 }),
  'page.theme': { words: ['light', 'dark'] },
  'page.separator': { words: ['none', 'dashed', 'full'] },
  'page.gap': pixels(8, 64, 4, { typedStep: 1, shiftStep: 16 }),
  'page.zoom': { words: zoomWords, unit: '%', min: 25, max: 400, step: 1, decimals: 1 },
}

/**
 * The parameters of the layout section, in order: every editor view path outside the Markdown
 * view, prefixed `editor.`, then the paper and the page margins.
 */
export const layoutParams: readonly string[] = [
  ...Object.keys(editorParams)
    .filter((path) => !path.startsWith('markdown.'))
    .map((path) => `editor.${path}`),
  'page.size',
  'page.orientation',
  'page.margin.top',
  'page.margin.bottom',
  'page.margin.left',
  'page.margin.right',
]

/**
 * An editor view value as it may be stored, or null when refused: a switch as a boolean, a
 * word of the list, or a number within range rounded to the setting's decimals (the page zoom
 * takes either a word or a percentage).
 */
export function checkEditorValue(path: string, value: unknown): unknown {
  const spec = editorParams[path]
  if (!spec) return null
  if (spec.kind === 'check') return typeof value === 'boolean' ? value : null
  if (spec.words?.includes(value as string)) return value
  if (spec.min === undefined || spec.max === undefined) return null
  const number = typeof value === 'number' ? value : typeof value === 'string' && /^-?\d+(?:\.\d+)?$/.test(value) ? Number(value) : NaN
  if (!Number.isFinite(number) || number < spec.min || number > spec.max) return null
  return Number(number.toFixed(spec.decimals ?? 0))
}
