/**
 * Emphasis, strikethrough and underline marks paired in linear time. The Markdown library pairs
 * the delimiters of a paragraph by looking back from each closing mark for its opener; a mark
 * that finds none looks back through the whole paragraph, and the next one of its kind does so
 * again. A paragraph of thousands of "*a" or "~~a", where every other mark finds no opener,
 * took seconds in one parse step (10 s for 160 KB), which is also the editor's typing speed.
 *
 * The pairing below is the library's own, with one addition: when a closing mark finds no
 * opener, nothing below it can open for a mark of the same kind later either — parts below a
 * closing mark only ever lose their openers or shrink, keeping what decides whether they match —
 * so the next such mark stops looking there. A mark's kind is what decides whether an opener
 * matches it: its delimiter type, whether it can open too, and its length modulo 3. This is the
 * bound on openers that CommonMark's reference algorithm keeps. Remove once the library keeps one.
 */
import { Element, InlineContext, parser as commonmarkParser } from '@lezer/markdown'

/** The library's delimiter record, as its pairing reads it. */
interface Delimiter {
  type: { resolve?: string; mark?: string }
  from: number
  to: number
  side: number
  size: number
}

type DelimiterClass = new (type: Delimiter['type'], from: number, to: number, side: number, size?: number) => Delimiter

interface Pairing {
  parts: (Element | Delimiter | null)[]
  elt(type: string, from: number, to: number, children?: readonly Element[]): Element
  resolveMarkers(from: number): Element[]
}

const Open = 1
const Close = 2

let isPatched = false
/** The library's own pairing, kept to compare with. */
let libraryPairing: Pairing['resolveMarkers'] | null = null

/** The library's delimiter class, read off a delimiter it makes; null when that is not as expected. */
function delimiterClass(): DelimiterClass | null {
  const Context = InlineContext as unknown as new (parser: unknown, text: string, offset: number) => Pairing & InlineContext
  const cx = new Context(commonmarkParser, '*', 0)
  cx.addDelimiter({ resolve: 'Emphasis', mark: 'EmphasisMark' }, 0, 1, true, false)
  const made = cx.parts?.[0]
  if (!made || made instanceof Element || typeof made !== 'object' || typeof made.side !== 'number' || typeof made.size !== 'number') return null
  return made.constructor as DelimiterClass
}

/**
 * Makes the library pair delimiters with a bound per kind of closing mark. Leaves the library
 * as it is when its internals are not as this reads them.
 */
export function boundDelimiterPairing(): void {
  if (isPatched) return
  isPatched = true
  const prototype = InlineContext.prototype as unknown as Pairing
  const Delimiter = delimiterClass()
  if (!Delimiter || typeof prototype.resolveMarkers !== 'function' || typeof prototype.elt !== 'function') return
  libraryPairing = prototype.resolveMarkers
  prototype.resolveMarkers = function (this: Pairing, from: number): Element[] {
    const parts = this.parts
    // Per delimiter type: the index below which no opener matches, for each of the six kinds
    // of closing mark (whether it can open, times its length modulo 3).
    let bottoms: Map<Delimiter['type'], Int32Array> | null = null
    for (let i = from; i < parts.length; i++) {
      const close = parts[i]
      if (!(close instanceof Delimiter && close.type.resolve && close.side & Close)) continue
      const isEmphasis = close.type.resolve === 'Emphasis'
      const closeSize = close.to - close.from
      const kind = (close.side & Open ? 3 : 0) + (close.size % 3)
      const bottom = Math.max(from, bottoms?.get(close.type)?.[kind] ?? from)
      let open: Delimiter | undefined
      let j = i - 1
      for (; j >= bottom; j--) {
        const part = parts[j]
        if (
          part instanceof Delimiter &&
          part.side & Open &&
          part.type === close.type &&
          // Emphasis marks whose lengths break the rule of three do not match.
          !(isEmphasis && (close.side & Open || part.side & Close) && (part.size + close.size) % 3 === 0 && (part.size % 3 || close.size % 3))
        ) {
          open = part
          break
        }
      }
      if (!open) {
        bottoms ??= new Map()
        let kinds = bottoms.get(close.type)
        if (!kinds) bottoms.set(close.type, (kinds = new Int32Array(6)))
        kinds[kind] = i
        continue
      }
      let type = close.type.resolve
      const content: Element[] = []
      let start = open.from
      let end = close.to
      // An emphasis mark's effect depends on its length: the shorter of the two is used, at most two.
      if (isEmphasis) {
        const size = Math.min(2, open.to - open.from, closeSize)
        start = open.to - size
        end = close.from + size
        type = size === 1 ? 'Emphasis' : 'StrongEmphasis'
      }
      if (open.type.mark) content.push(this.elt(open.type.mark, start, open.to))
      for (let k = j + 1; k < i; k++) {
        const part = parts[k]
        if (part instanceof Element) content.push(part)
        parts[k] = null
      }
      if (close.type.mark) content.push(this.elt(close.type.mark, close.from, end))
      const element = this.elt(type, start, end, content)
      // Mark characters left over shrink the marks; otherwise the marks go.
      parts[j] = isEmphasis && open.from !== start ? new Delimiter(open.type, open.from, start, open.side, open.size) : null
      const keep = (parts[i] = isEmphasis && close.to !== end ? new Delimiter(close.type, end, close.to, close.side, close.size) : null)
      if (keep) parts.splice(i, 0, element)
      else parts[i] = element
    }
    const result: Element[] = []
    for (let i = from; i < parts.length; i++) {
      const part = parts[i]
      if (part instanceof Element) result.push(part)
    }
    return result
  }
}

/** The result of `run` with the library's own pairing of delimiters in force: for comparing the two. */
export function withLibraryPairing<T>(run: () => T): T {
  const prototype = InlineContext.prototype as unknown as Pairing
  const bounded = prototype.resolveMarkers
  if (libraryPairing) prototype.resolveMarkers = libraryPairing
  try {
    return run()
  } finally {
    prototype.resolveMarkers = bounded
  }
}
