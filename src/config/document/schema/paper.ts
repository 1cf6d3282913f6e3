/**
 * Paper: the listed page sizes and the helpers that turn a document's page settings
 * (`page.size`, `page.orientation`) into a paper of points and back. A paper is always in its
 * orientation already: a landscape A4 is 842 wide and 595 high.
 */

/** A page size in points, already turned to its orientation. */
export interface Paper {
  /** A key of `paperSizes`, or "custom". */
  format: string
  width: number
  height: number
}

/** The page settings a paper is stored as (other page keys may stand beside them). */
export interface PageOfPaper {
  size: string
  orientation?: 'landscape'
}

/** The sizes of the listed papers, portrait, in points. */
export const paperSizes: Readonly<Record<string, { width: number; height: number }>> = {
  a3: { width: 842, height: 1191 },
  a4: { width: 595, height: 842 },
  a5: { width: 420, height: 595 },
  b5: { width: 499, height: 709 },
  letter: { width: 612, height: 792 },
  legal: { width: 612, height: 1008 },
  tabloid: { width: 792, height: 1224 },
  executive: { width: 522, height: 756 },
}

/** The factory page size and orientation. */
export const factoryPage = { size: 'a4', orientation: 'portrait' } as const

/** The limits of a custom paper's sides, in points. */
export const paperSideRange = { min: 144, max: 1440 } as const

const customSize = /^(\d+(?:\.\d+)?)x(\d+(?:\.\d+)?)$/
const wholeCustomSize = /^(\d+)x(\d+)$/

function isListed(key: string): boolean {
  return Object.hasOwn(paperSizes, key)
}

/** The paper with width and height swapped. */
export function turnPaper(paper: Paper): Paper {
  return { format: paper.format, width: paper.height, height: paper.width }
}

/** Landscape when the paper is wider than high, else portrait. */
export function orientationOf(paper: { width: number; height: number }): 'portrait' | 'landscape' {
  return paper.width > paper.height ? 'landscape' : 'portrait'
}

function listedPaper(key: string, orientation: string): Paper {
  const size = paperSizes[key]
  const paper = { format: key, width: size.width, height: size.height }
  return orientation === 'landscape' ? turnPaper(paper) : paper
}

/** The listed size of the factory `page.size`, in the factory orientation. */
export const factoryPaper: Paper = listedPaper(factoryPage.size, factoryPage.orientation)

/**
 * A paper of a format: for "custom" the given size; for a listed key its size, landscape when
 * the given size is wider than high.
 */
export function paperInFormat(key: string, size: { width: number; height: number }): Paper {
  if (key === 'custom' || !isListed(key)) return { format: 'custom', width: size.width, height: size.height }
  return listedPaper(key, orientationOf(size))
}

function clampSide(side: number): number {
  return Math.min(paperSideRange.max, Math.max(paperSideRange.min, Math.round(side)))
}

/**
 * The listed paper whose sides each differ by at most the tolerance from the size, in either
 * orientation; else a custom paper of the size, rounded and held within 144–1440 pt.
 */
export function paperFromSize(size: { width: number; height: number }, tolerance = 2): Paper {
  const near = (a: number, b: number) => Math.abs(a - b) <= tolerance
  for (const [key, listed] of Object.entries(paperSizes)) {
    const fits =
      (near(size.width, listed.width) && near(size.height, listed.height)) ||
      (near(size.width, listed.height) && near(size.height, listed.width))
    if (fits) return paperInFormat(key, size)
  }
  return { format: 'custom', width: clampSide(size.width), height: clampSide(size.height) }
}

/** The format key of a paper, or "<smaller>x<larger>" for a custom one. */
export function paperSizeKey(paper: Paper): string {
  if (paper.format !== 'custom') return paper.format
  return `${Math.min(paper.width, paper.height)}x${Math.max(paper.width, paper.height)}`
}

/**
 * The paper of a size setting in an orientation: "<W>x<H>" gives a custom paper of that size,
 * a listed key its size, anything else the factory paper; turned when the orientation is
 * landscape.
 */
export function paperOfSize(key: string | null | undefined, orientation: string | null | undefined): Paper {
  const custom = key ? customSize.exec(key) : null
  let paper: Paper
  if (custom) paper = { format: 'custom', width: Number(custom[1]), height: Number(custom[2]) }
  else if (key && isListed(key)) paper = listedPaper(key, 'portrait')
  else paper = listedPaper(factoryPage.size, 'portrait')
  return orientation === 'landscape' ? turnPaper(paper) : paper
}

/**
 * The paper of a document's page settings. A whole-number custom size is matched exactly
 * against the listed sizes (595x842 is A4 portrait, 842x595 A4 landscape) and takes its
 * orientation from its proportions; anything else goes through `paperOfSize`, where a page
 * with a size but no orientation is portrait.
 */
export function paperOfPage(page: { size?: unknown; orientation?: unknown } | null | undefined): Paper {
  const size = typeof page?.size === 'string' ? page.size : null
  const orientation = typeof page?.orientation === 'string' ? page.orientation : null
  const whole = size ? wholeCustomSize.exec(size) : null
  if (whole) return paperFromSize({ width: Number(whole[1]), height: Number(whole[2]) }, 0)
  return paperOfSize(size ?? factoryPage.size, orientation ?? (size ? 'portrait' : factoryPage.orientation))
}

/**
 * The page settings that store a paper: a custom paper as "<width>x<height>" (its proportions
 * tell the orientation), a listed one as its key, with `orientation` only for landscape.
 */
export function pageOfPaper(paper: Paper): PageOfPaper {
  if (paper.format === 'custom' || !isListed(paper.format)) return { size: `${paper.width}x${paper.height}` }
  return orientationOf(paper) === 'landscape' ? { size: paper.format, orientation: 'landscape' } : { size: paper.format }
}

/** The paper of the factory page settings (A4 portrait). */
export const factoryPaperValue: Paper = paperOfPage(factoryPage)

/** True when two papers are the same, format included. */
export function samePaper(a: Paper | null | undefined, b: Paper | null | undefined): boolean {
  return JSON.stringify(a ?? null) === JSON.stringify(b ?? null)
}

/**
 * The label of a size key: "<W> × <H> pt" for a custom key, else the word the lookup gives for
 * `page.size.<key>`, else the key itself.
 */
export function paperLabel(key: string, lookup: (wordKey: string) => string | null = () => null): string {
  const custom = customSize.exec(key)
  if (custom) return `${custom[1]} × ${custom[2]} pt`
  return lookup(`page.size.${key}`) ?? key
}

/** The width left for the text: the paper's width less the page's left and right margins. */
export function textWidth(paper: { width: number }, page: { margin?: { left?: unknown; right?: unknown } } | null | undefined): number {
  const side = (value: unknown) => (typeof value === 'number' && Number.isFinite(value) ? value : 0)
  return paper.width - side(page?.margin?.left) - side(page?.margin?.right)
}
