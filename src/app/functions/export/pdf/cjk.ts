/**
 * Chinese, Japanese and Korean text: which region's Noto face sets a character. The order of
 * the regions follows the document's script (kana, Hangul, traditional or simplified Han) and,
 * for a tie, the interface language; single paragraphs may move a region to the front.
 */
import { cjkCoverage } from './cjk-coverage'

export type CjkRegion = 'JP' | 'SC' | 'TC' | 'KR'

const first = 0x1100
const last = 0xffef

let bitmaps: Record<CjkRegion, Uint8Array> | null = null

function decode(text: string): Uint8Array {
  const binary = atob(text)
  const bytes = new Uint8Array(binary.length)
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i)
  return bytes
}

function coverage(): Record<CjkRegion, Uint8Array> {
  bitmaps ??= { JP: decode(cjkCoverage.JP), SC: decode(cjkCoverage.SC), TC: decode(cjkCoverage.TC), KR: decode(cjkCoverage.KR) }
  return bitmaps
}

/** Whether the region's built-in face has a glyph for the code point. */
export function covers(region: CjkRegion, codePoint: number): boolean {
  if (codePoint < first || codePoint > last) return false
  const at = codePoint - first
  return (coverage()[region][at >> 3] & (1 << (at & 7))) !== 0
}

const isKana = (c: number): boolean => c >= 0x3040 && c <= 0x30ff
const isHangul = (c: number): boolean => (c >= 0x1100 && c <= 0x11ff) || (c >= 0x3130 && c <= 0x318f) || (c >= 0xac00 && c <= 0xd7a3)

function interfaceLanguage(): string {
  return typeof navigator !== 'undefined' && typeof navigator.language === 'string' ? navigator.language : ''
}

/** The order of the four regions for a document's text. */
export function cjkOrder(text: string, language = interfaceLanguage()): CjkRegion[] {
  let simplified = 0
  let traditional = 0
  for (const char of text) {
    const c = char.codePointAt(0)!
    if (isKana(c)) return ['JP', 'SC', 'TC', 'KR']
    if (isHangul(c)) return ['KR', 'SC', 'TC', 'JP']
    if (c < first) continue
    if (covers('SC', c)) simplified++
    if (covers('TC', c)) traditional++
  }
  if (traditional > simplified) return ['TC', 'SC', 'JP', 'KR']
  if (traditional === simplified) {
    if (/^zh-(Hant|TW|HK|MO)/i.test(language)) return ['TC', 'SC', 'JP', 'KR']
    if (/^ja/i.test(language)) return ['JP', 'SC', 'TC', 'KR']
    if (/^ko/i.test(language)) return ['KR', 'SC', 'TC', 'JP']
  }
  return ['SC', 'TC', 'JP', 'KR']
}

const toFront = (order: readonly CjkRegion[], region: CjkRegion): CjkRegion[] => [region, ...order.filter((r) => r !== region)]

/** The order for one paragraph: its own kana, Hangul or non-Japanese Han move regions. */
export function cjkFallbackOrder(text: string, order: readonly CjkRegion[]): CjkRegion[] {
  let hasKana = false
  let hasHangul = false
  let lacksJapanese = false
  for (const char of text) {
    const c = char.codePointAt(0)!
    if (c < first) continue
    if (isKana(c)) hasKana = true
    else if (isHangul(c)) hasHangul = true
    else if (!covers('JP', c) && (covers('SC', c) || covers('TC', c))) lacksJapanese = true
  }
  if (hasKana) return toFront(order, 'JP')
  if (hasHangul) return toFront(order, 'KR')
  if (!lacksJapanese) return [...order]
  return [...order.filter((r) => r !== 'JP' && r !== 'KR'), ...order.filter((r) => r === 'JP' || r === 'KR')]
}

/** The first region of the order whose face covers the code point, or null. */
export function cjkRegionOf(codePoint: number, order: readonly CjkRegion[]): CjkRegion | null {
  return order.find((region) => covers(region, codePoint)) ?? null
}
