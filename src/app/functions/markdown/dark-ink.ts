/**
 * Tells whether an SVG drawing is made only of dark grey ink, so that the picture widgets may
 * recolour it for a dark theme.
 */

const cache = new Map<string, Promise<boolean>>()
const cacheLimit = 500

const paintProperty = /(?:^|[\s;"'{])(fill|stroke|stop-color|color|flood-color|lighting-color)\s*(?:=\s*(?:"([^"]*)"|'([^']*)')|:\s*([^;"'}>]*))/gi
const excludedElement = /<(?:linearGradient|radialGradient|pattern|image|foreignObject)[\s>/]/i
const skippedColour = /^(?:none|transparent|inherit|currentcolor)$/i

function channelsOf(colour: string): number[] | null {
  const text = colour.trim().toLowerCase()
  if (text === 'black') return [0, 0, 0]
  const hex = /^#([0-9a-f]+)$/.exec(text)
  if (hex) {
    const digits = hex[1]
    if (digits.length === 3 || digits.length === 4) return [0, 1, 2].map((i) => parseInt(digits[i] + digits[i], 16))
    if (digits.length === 6 || digits.length === 8) return [0, 2, 4].map((i) => parseInt(digits.slice(i, i + 2), 16))
    return null
  }
  const functional = /^rgba?\(([^)]*)\)$/.exec(text)
  if (!functional) return null
  const numbers = functional[1]
    .replace(/%/g, '')
    .split(/[\s,/]+/)
    .filter(Boolean)
    .slice(0, 3)
    .map(Number)
  return numbers.length === 3 && numbers.every(Number.isFinite) ? numbers : null
}

function isDarkInk(colour: string): boolean {
  const channels = channelsOf(colour)
  if (!channels) return false
  const high = Math.max(...channels)
  return high < 110 && high - Math.min(...channels) < 40
}

/**
 * True when the text is an SVG drawing without gradients, patterns, embedded pictures or
 * foreign content whose every declared colour is a dark grey (brightest channel below 110,
 * channels within 40 of each other). A drawing without colours passes.
 */
export function svgHasDarkInk(text: string): boolean {
  if (!/<svg[\s>]/i.test(text) || excludedElement.test(text)) return false
  for (const match of text.matchAll(paintProperty)) {
    const value = (match[2] ?? match[3] ?? match[4] ?? '').replace(/!important\s*$/i, '').trim()
    if (value === '' || skippedColour.test(value)) continue
    if (!isDarkInk(value)) return false
  }
  return true
}

function isSvgPath(path: string): boolean {
  return /\.svg$/i.test(path) || /^data:image\/svg\+xml/i.test(path)
}

/**
 * A promise of true when the picture at `url` is an SVG drawing of dark grey ink only; false
 * at once for anything whose path is not an SVG. Results are cached per address; a failed
 * fetch counts as false.
 */
export function isDarkInkSvg(url: string, path: string): Promise<boolean> {
  if (!isSvgPath(path)) return Promise.resolve(false)
  const known = cache.get(url)
  if (known) return known
  if (cache.size > cacheLimit) cache.clear()
  const result = fetch(url)
    .then((response) => (response.ok ? response.text() : ''))
    .then(svgHasDarkInk, () => false)
  cache.set(url, result)
  return result
}
