/**
 * Small guesses that several readers of foreign files share: heading levels from text sizes,
 * the most used value, a font's base name and typed list markers.
 */

/** One paragraph as the heading guess sees it. */
export interface HeadingCandidate {
  text: string
  /** The size all its visible runs share, in the reader's units; null when they differ. */
  size: number | null
  isBold: boolean
  /** False for paragraphs that can never be headings (list items, breaks, code, links). */
  isCandidate: boolean
}

const sentenceEnd = /[.,:;!?]$/

function isLarge(paragraph: HeadingCandidate, bodySize: number): boolean {
  return paragraph.size !== null && paragraph.size >= 1.15 * bodySize && paragraph.text.trim().length <= 150
}

function isBoldLine(paragraph: HeadingCandidate, bodySize: number): boolean {
  const text = paragraph.text.trim()
  return paragraph.size === bodySize && paragraph.isBold && text.length <= 80 && !sentenceEnd.test(text)
}

/**
 * Levels 1–6 for the paragraphs that look like headings, null for the others: the distinct
 * larger sizes, largest first, give levels 1, 2, 3 …; a bold line of body size comes after them.
 */
export function guessHeadingLevels(paragraphs: readonly HeadingCandidate[], bodySize: number): (number | null)[] {
  const isHeading = (p: HeadingCandidate) =>
    p.isCandidate && p.size !== null && p.text.trim() !== '' && (isLarge(p, bodySize) || isBoldLine(p, bodySize))
  const sizes = [...new Set(paragraphs.filter((p) => isHeading(p) && p.size! > bodySize).map((p) => p.size!))]
    .sort((a, b) => b - a)
  return paragraphs.map((p) => {
    if (!isHeading(p)) return null
    const index = p.size! > bodySize ? sizes.indexOf(p.size!) : sizes.length
    return index < 6 ? index + 1 : null
  })
}

/** The key with the largest summed weight (the first reached wins a tie); null for no items. */
export function mostUsed<T, K>(items: Iterable<T>, keyOf: (item: T) => K, weightOf: (item: T) => number): K | null {
  const sums = new Map<K, number>()
  let best: K | null = null
  let bestSum = -Infinity
  for (const item of items) {
    const key = keyOf(item)
    const sum = (sums.get(key) ?? 0) + weightOf(item)
    sums.set(key, sum)
  }
  for (const [key, sum] of sums) {
    if (sum > bestSum) {
      best = key
      bestSum = sum
    }
  }
  return best
}

const styleWords = 'roman|regular|book|plain|normal|bold|italic|oblique|light|medium|semibold|demibold|heavy|black|thin|'
  + 'condensed|narrow|mt|ps|psmt|boldmt|italicmt|bolditalic|bolditalicmt|boldoblique'
const styleTail = new RegExp(`(?:[\\s,-]+(?:${styleWords}))+$`, 'i')

/** A font name without its trailing style words, trimmed and lower-cased ("Arial-BoldMT" → "arial"). */
export function fontBaseName(name: string): string {
  return name.replace(styleTail, '').trim().toLowerCase()
}

/** A list marker typed as text at a paragraph's start. */
export interface TypedListMarker {
  isOrdered: boolean
  /** The typed number of an ordered marker, else null. */
  number: number | null
  /** The marker's length with the gap after it. */
  length: number
}

const bulletMarker = /^[ \t]*([•◦▪▫■□●○‣⁃–\-*])([ \t]+)/
const numberMarker = /^[ \t]*\(?(\d{1,4})([.)]?)([ \t]+)/

/** The list marker a paragraph's text begins with, or null. */
export function typedListMarker(text: string): TypedListMarker | null {
  const bullet = bulletMarker.exec(text)
  if (bullet && (bullet[2].includes('\t') || '•◦▪▫■□●○‣⁃'.includes(bullet[1]))) {
    return { isOrdered: false, number: null, length: bullet[0].length }
  }
  const number = numberMarker.exec(text)
  if (number && (number[3].includes('\t') || number[2] !== '')) {
    return { isOrdered: true, number: Number(number[1]), length: number[0].length }
  }
  return null
}
