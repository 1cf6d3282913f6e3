/**
 * A foreign PDF's pages read as a document: running lines and repeated pictures dropped,
 * lines joined into paragraphs across lines and pages, tables, code, list items, and headings
 * from the structure tree when the file is tagged, else guessed from sizes.
 */
import { fontBaseName, guessHeadingLevels, mostUsed, typedListMarker } from '../guessing'
import { hasCjk, type Line, type LineRun, type PagePicture, type Piece, type ReadPage, type StructNode } from './pages'

export type Item =
  | { type: 'heading'; level: number; runs: LineRun[] }
  | { type: 'paragraph'; runs: LineRun[]; x: number; lineCount: number; size: number; keys: Set<string> }
  | { type: 'item'; depth: number; isOrdered: boolean; number: number; runs: LineRun[] }
  | { type: 'code'; text: string }
  | { type: 'table'; rows: LineRun[][][] }
  | { type: 'image'; path: string; alt: string; title: string; width: number; png: Uint8Array }

const sentenceEnd = /[.!?:;。！？：；]["'”’)）]?$/

const normalised = (text: string) => text.replace(/\d/g, '#').replace(/\s+/g, ' ').trim().toLowerCase()
const pageNumberLine = /^(?:page |seite |p\.|- )?\s*\d+\s*(?:(?:of|von|\/)\s*\d+)?\s*-?$/i

const isCode = (line: Line) => line.runs.every((run) => run.text.trim() === '' || run.isMono)
const isInEdge = (line: Line, page: ReadPage) => line.y > page.height * 0.9 || line.y < page.height * 0.1

/** Drops running lines: repeated texts in the top and bottom tenth, and page numbers. */
function dropRunning(pages: ReadPage[], lost: Set<string>): void {
  const counts = new Map<string, number>()
  if (pages.length >= 3) {
    for (const page of pages) {
      const seen = new Set<string>()
      for (const line of page.lines) if (isInEdge(line, page)) seen.add(normalised(line.text))
      for (const text of seen) counts.set(text, (counts.get(text) ?? 0) + 1)
    }
  }
  const needed = Math.max(2, pages.length / 2)
  for (const page of pages) {
    page.lines = page.lines.filter((line) => {
      if (!isInEdge(line, page)) return true
      const isRunning = (pages.length >= 3 && (counts.get(normalised(line.text)) ?? 0) >= needed) || pageNumberLine.test(line.text.trim())
      if (isRunning) lost.add('running')
      return !isRunning
    })
  }
}

/**
 * A tagged file's text is what its structure trees hold: pages without a tree give nothing,
 * and visible lines outside the tree (running rows and other artefacts) are dropped.
 */
function keepTagged(pages: ReadPage[], lost: Set<string>): void {
  for (const page of pages) {
    if (!page.tree) {
      page.lines = []
      continue
    }
    const kept = page.lines.filter((line) => line.ids.size > 0)
    if (kept.length < page.lines.length) lost.add('running')
    page.lines = kept
  }
}

/** Drops pictures repeated at one place on many pages (logos of running rows). */
function dropRepeatedPictures(pages: ReadPage[], lost: Set<string>): void {
  if (pages.length < 3) return
  const key = (p: PagePicture) => `${Math.round(p.x)} ${Math.round(p.top)} ${Math.round(p.width)} ${Math.round(p.height)} ${p.png.length} ${hash(p.png)}`
  const counts = new Map<string, number>()
  for (const page of pages) for (const k of new Set(page.pictures.map(key))) counts.set(k, (counts.get(k) ?? 0) + 1)
  const needed = Math.max(2, pages.length / 2)
  for (const page of pages) {
    page.pictures = page.pictures.filter((p) => {
      const isRepeated = (counts.get(key(p)) ?? 0) >= needed
      if (isRepeated) lost.add('running')
      return !isRepeated
    })
  }
}

function hash(bytes: Uint8Array): number {
  let h = 2166136261
  for (let i = 0; i < bytes.length; i += Math.max(1, bytes.length >> 12)) h = Math.imul(h ^ bytes[i], 16777619)
  return h >>> 0
}

function median(values: number[]): number | null {
  if (values.length === 0) return null
  const sorted = [...values].sort((a, b) => a - b)
  return sorted[Math.floor(sorted.length / 2)]
}

function trimEnd(runs: LineRun[]): void {
  const last = runs[runs.length - 1]
  if (last) last.text = last.text.replace(/\s+$/, '')
}

/** Adds a line's runs to an item's: a kept break, a dropped hyphen, nothing between CJK characters, else a blank. */
function join(runs: LineRun[], line: Line, keepBreak: boolean): void {
  const next = line.runs.map((run) => ({ ...run }))
  if (keepBreak) {
    trimEnd(runs)
    runs.push({ ...next[0], text: '\n' })
  } else {
    const last = runs[runs.length - 1]
    const head = next[0]
    if (last && head) {
      const end = last.text.replace(/\s+$/, '')
      const start = head.text.replace(/^\s+/, '')
      if (/\p{L}-$/u.test(end) && /^\p{Ll}/u.test(start)) {
        last.text = end.slice(0, -1)
        head.text = start
      } else if (hasCjk(end.slice(-1)) && hasCjk(start.charAt(0))) {
        last.text = end
        head.text = start
      } else if (!/\s$/.test(last.text) && !/^\s/.test(head.text)) head.text = ' ' + head.text
    }
  }
  for (const run of next) {
    const last = runs[runs.length - 1]
    if (last && last.text !== '\n' && run.text !== '\n' && last.size === run.size && last.isBold === run.isBold && last.isItalic === run.isItalic && last.isMono === run.isMono && last.link === run.link) last.text += run.text
    else runs.push(run)
  }
}

function cellsOf(line: Line): LineRun[][] {
  const cells: LineRun[][] = [[]]
  for (const run of line.runs) {
    const parts = run.text.split('\t')
    parts.forEach((part, index) => {
      if (index > 0) cells.push([])
      if (part.trim() !== '') cells[cells.length - 1].push({ ...run, text: part.trim() })
    })
  }
  return cells
}

const isTableLine = (line: Line) => line.text.includes('\t') && !typedListMarker(line.text) && !isCode(line) && cellsOf(line).length >= 2

interface Open {
  item: Item
  last: Line
  page: number
  start: number
}

/** The items of the pages read by their layout. */
export function layoutItems(pages: ReadPage[], lost: Set<string>, pictureName: (png: Uint8Array) => string, isTagged = false, alts = new Map<string, string>()): Item[] {
  if (isTagged) keepTagged(pages, lost)
  dropRunning(pages, lost)
  dropRepeatedPictures(pages, lost)
  const distances = new Map<number, number[]>()
  for (const page of pages) {
    for (let i = 1; i < page.lines.length; i++) {
      const [a, b] = [page.lines[i - 1], page.lines[i]]
      const distance = a.y - b.y
      if (a.size === b.size && distance > 0 && distance < 3 * b.size) distances.set(b.size, [...(distances.get(b.size) ?? []), distance])
    }
  }
  const usual = (size: number) => median(distances.get(size) ?? []) ?? 1.2 * size
  const items: Item[] = []
  let open: Open | null = null
  for (const page of pages) {
    const bodySize = mostUsed(page.lines.flatMap((line) => line.runs), (run) => run.size, (run) => run.text.length) ?? 10
    const right = Math.max(0, ...page.lines.filter((line) => line.size === bodySize).map((line) => line.right))
    const pictures = [...page.pictures]
    const placePictures = (before: Line | null) => {
      while (pictures.length > 0 && (before === null || before.y < pictures[0].top - pictures[0].height / 2)) {
        const picture = pictures.shift()!
        const alt = picture.mcid !== null ? alts.get(`${page.number}:${picture.mcid}`) ?? '' : ''
        items.push({ type: 'image', path: pictureName(picture.png), alt, title: '', width: picture.width, png: picture.png })
        open = null
      }
    }
    pictures.sort((a, b) => b.top - a.top)
    const tables = isTagged ? taggedTables(page.tree) : []
    const tableOf = new Map<number, number>()
    tables.forEach((rows, table) => rows.forEach((cells) => cells.forEach((ids) => ids.forEach((id) => tableOf.set(id, table)))))
    const emitted = new Set<number>()
    for (let index = 0; index < page.lines.length; index++) {
      const line = page.lines[index]
      placePictures(line)
      const inTables = [...line.ids].map((id) => tableOf.get(id))
      if (inTables.length > 0 && inTables.every((table) => table !== undefined && table === inTables[0])) {
        // A tagged table is read from its structure: its rows and cells as the tree has them.
        const table = inTables[0]!
        if (!emitted.has(table)) {
          emitted.add(table)
          items.push({ type: 'table', rows: tables[table].map((cells) => cells.map((ids) => runsOfIds(page.pieces, ids))) })
        }
        open = null
        continue
      }
      if (isTableLine(line)) {
        const next = page.lines[index + 1]
        const table = open?.item.type === 'table' && open.page === page.number && open.last.y - line.y <= 2.5 * line.size && open.item.rows[0].length === cellsOf(line).length
        const startsTable = next && isTableLine(next) && cellsOf(next).length === cellsOf(line).length && line.y - next.y <= 2.5 * line.size
        if (table && open) {
          ;(open.item as { rows: LineRun[][][] }).rows.push(cellsOf(line))
          open.last = line
          continue
        }
        if (startsTable) {
          const item: Item = { type: 'table', rows: [cellsOf(line)] }
          items.push(item)
          open = { item, last: line, page: page.number, start: line.x }
          continue
        }
      }
      const code = isCode(line)
      const marker = typedListMarker(line.text)
      // Lines of code are one element each in tagged files; they still make one block.
      const isOtherElement = isTagged && open !== null && open.page === page.number && !sharesId(open.last, line) && !(code && open.item.type === 'code')
      if (open && !isOtherElement && continues(open, line, page, index, code, marker !== null, right, usual)) {
        if (open.item.type === 'code') {
          open.item.text += '\n' + indentOf(line, open.start) + line.text
        } else if (open.item.type === 'paragraph' || open.item.type === 'item' || open.item.type === 'heading') {
          const isNewPage = open.page !== page.number
          const keepBreak = !isNewPage && !code && open.last.right < right - 4 * line.size
          join(open.item.runs, line, keepBreak)
          if (open.item.type === 'paragraph') {
            open.item.lineCount++
            for (const id of line.ids) open.item.keys.add(`${page.number}:${id}`)
          }
        }
        open.last = line
        open.page = page.number
        continue
      }
      const item: Item = code
        ? { type: 'code', text: line.text }
        : { type: 'paragraph', runs: line.runs.map((run) => ({ ...run })), x: line.x, lineCount: 1, size: line.size, keys: new Set([...line.ids].map((id) => `${page.number}:${id}`)) }
      items.push(item)
      const start = marker ? line.x + (line.right - line.x) * (marker.length / Math.max(1, line.text.length)) : line.x
      open = { item, last: line, page: page.number, start }
    }
    placePictures(null)
  }
  return items
}

/** Whether two lines of a tagged page stand in one marked-content sequence (lines without ids count as one). */
function sharesId(a: Line, b: Line): boolean {
  if (a.ids.size === 0 || b.ids.size === 0) return true
  for (const id of b.ids) if (a.ids.has(id)) return true
  return false
}

function indentOf(line: Line, start: number): string {
  const width = line.runs.length > 0 ? (line.right - line.x) / Math.max(1, line.text.length) : line.size * 0.6
  return ' '.repeat(Math.max(0, Math.round((line.x - start) / Math.max(0.1, width))))
}

function continues(open: Open, line: Line, page: ReadPage, index: number, code: boolean, isMarker: boolean, right: number, usual: (size: number) => number): boolean {
  const item = open.item
  if (item.type === 'table' || item.type === 'image' || item.type === 'heading') return false
  if ((item.type === 'code') !== code) return false
  if (Math.abs(open.last.size - line.size) > 0.5) return false
  if (isMarker) return false
  if (open.page !== page.number) {
    return index === 0 && !code && open.last.right >= right - 4 * line.size && !sentenceEnd.test(open.last.text.trim())
  }
  if (open.last.y - line.y > 1.3 * usual(line.size) || open.last.y - line.y <= 0) return false
  if (code) return true
  if (Math.abs(line.x - open.start) <= 1.5 * line.size) return true
  return item.type === 'paragraph' && item.lineCount === 1 && line.x < open.start && open.last.right >= right - 4 * line.size
}

/** Headings from a tagged page's structure tree: the marked-content ids under H, H1–H6 and Title. */
export function taggedHeadings(tree: StructNode | null, page: number, levels = new Map<string, number>()): Map<string, number> {
  const walk = (node: StructNode, level: number | null, depth: number) => {
    if (depth > 200) return
    const role = node.role ?? ''
    const own = /^H([1-6])$/.exec(role)?.[1]
    const here = own ? Number(own) : role === 'H' || role === 'Title' ? 1 : level
    if (node.type === 'content' && typeof node.id === 'string' && here !== null) {
      const id = Number(/(\d+)$/.exec(node.id)?.[1] ?? NaN)
      if (Number.isFinite(id)) levels.set(`${page}:${id}`, here)
    }
    for (const child of node.children ?? []) walk(child, here, depth + 1)
  }
  if (tree) walk(tree, null, 0)
  return levels
}

/** The alternative texts of a tagged page's figures, by the marked content they hold: the nearest figure's that has one. */
export function taggedAlts(tree: StructNode | null, page: number, alts = new Map<string, string>()): Map<string, string> {
  const walk = (node: StructNode, alt: string | null, depth: number) => {
    if (depth > 200) return
    const here = node.role === 'Figure' && typeof node.alt === 'string' && node.alt.trim() !== '' ? node.alt.trim() : alt
    if (node.type === 'content' && typeof node.id === 'string' && here !== null) {
      const id = Number(/(\d+)$/.exec(node.id)?.[1] ?? NaN)
      if (Number.isFinite(id)) alts.set(`${page}:${id}`, here)
    }
    for (const child of node.children ?? []) walk(child, here, depth + 1)
  }
  if (tree) walk(tree, null, 0)
  return alts
}

/** A tagged page's tables: for each, its rows of cells, each cell the marked-content ids it holds. */
export function taggedTables(tree: StructNode | null): number[][][][] {
  const tables: number[][][][] = []
  const idsUnder = (node: StructNode, out: number[], depth: number): number[] => {
    if (depth > 200) return out
    if (node.type === 'content' && typeof node.id === 'string') {
      const id = Number(/(\d+)$/.exec(node.id)?.[1] ?? NaN)
      if (Number.isFinite(id)) out.push(id)
    }
    for (const child of node.children ?? []) idsUnder(child, out, depth + 1)
    return out
  }
  const rowsOf = (node: StructNode, rows: number[][][], depth: number) => {
    if (depth > 200) return
    for (const child of node.children ?? []) {
      if (child.role === 'TR') rows.push((child.children ?? []).filter((cell) => cell.role === 'TD' || cell.role === 'TH').map((cell) => idsUnder(cell, [], depth + 1)))
      else if (child.role === 'THead' || child.role === 'TBody' || child.role === 'TFoot') rowsOf(child, rows, depth + 1)
    }
  }
  const walk = (node: StructNode, depth: number) => {
    if (depth > 200) return
    if (node.role === 'Table') {
      const rows: number[][][] = []
      rowsOf(node, rows, depth + 1)
      if (rows.length > 0) tables.push(rows)
      return
    }
    for (const child of node.children ?? []) walk(child, depth + 1)
  }
  if (tree) walk(tree, 0)
  return tables
}

/** The runs of the pieces that stand in the given marked content, in reading order; a wrapped line joins with a blank. */
function runsOfIds(pieces: readonly Piece[], ids: readonly number[]): LineRun[] {
  const wanted = new Set(ids)
  const runs: LineRun[] = []
  let previous: Piece | null = null
  for (const piece of pieces) {
    if (piece.id === null || !wanted.has(piece.id)) continue
    const isNewLine = previous !== null && Math.abs(previous.y - piece.y) > Math.max(previous.size, piece.size) / 2
    const text = isNewLine ? ` ${piece.text}` : piece.text
    const last = runs[runs.length - 1]
    if (last && sameRunLook(last, piece)) last.text += text
    else runs.push({ text, size: piece.size, font: piece.font, isBold: piece.isBold, isItalic: piece.isItalic, isMono: piece.isMono, link: piece.link })
    previous = piece
  }
  for (const run of runs) run.text = run.text.replace(/\s+/g, ' ')
  if (runs.length > 0) {
    runs[0].text = runs[0].text.replace(/^\s+/, '')
    runs[runs.length - 1].text = runs[runs.length - 1].text.replace(/\s+$/, '')
  }
  return runs.filter((run) => run.text !== '')
}

const sameRunLook = (a: LineRun, b: Piece) => a.size === b.size && a.isBold === b.isBold && a.isItalic === b.isItalic && a.isMono === b.isMono && a.link === b.link

/** Whether the file is tagged: some page's tree refers to marked content. */
export function isTagged(pages: readonly ReadPage[]): boolean {
  return pages.some((page) => hasContent(page.tree, 0))
}

function hasContent(node: StructNode | null, depth: number): boolean {
  if (!node || depth > 200) return false
  if (node.type === 'content') return true
  return (node.children ?? []).some((child) => hasContent(child, depth + 1))
}

/** Headings, list items and lost sizes and fonts over the items of either reading. */
export function finishItems(items: Item[], lost: Set<string>, tagged: Map<string, number> | null): Item[] {
  const runs = items.flatMap((item) => (item.type === 'paragraph' || item.type === 'item' ? item.runs : []))
  const visible = runs.filter((run) => run.text.trim() !== '' && !run.isMono)
  const bodySize = mostUsed(visible, (run) => run.size, (run) => run.text.length) ?? 10
  const bodyFont = mostUsed(visible, (run) => fontBaseName(run.font), (run) => run.text.length) ?? ''
  const paragraphs = items.filter((item): item is Extract<Item, { type: 'paragraph' }> => item.type === 'paragraph')
  const taggedLevel = (p: Extract<Item, { type: 'paragraph' }>) => {
    for (const key of p.keys) if (tagged?.has(key)) return tagged.get(key)!
    return null
  }
  const levels = tagged && tagged.size > 0
    ? paragraphs.map(taggedLevel)
    : guessHeadingLevels(paragraphs.map((p) => {
      const text = p.runs.map((run) => run.text).join('')
      const shown = p.runs.filter((run) => run.text.trim() !== '')
      const sizes = new Set(shown.map((run) => run.size))
      return {
        text,
        size: sizes.size === 1 ? [...sizes][0] : null,
        isBold: shown.length > 0 && shown.every((run) => run.isBold),
        isCandidate: p.lineCount <= 2 && !typedListMarker(text) && !text.includes('\n') && p.runs.every((run) => !run.link),
      }
    }), bodySize)
  const levelOf = new Map(paragraphs.map((p, i) => [p, levels[i]]))
  const out: Item[] = []
  const markers: number[] = []
  for (const item of items) {
    if (item.type !== 'paragraph') {
      markers.length = 0
      out.push(item)
      continue
    }
    const level = levelOf.get(item) ?? null
    if (level !== null) {
      markers.length = 0
      out.push({ type: 'heading', level, runs: item.runs })
      continue
    }
    const text = item.runs.map((run) => run.text).join('')
    const box = /^[ \t]*([☐☑☒])[ \t]*/.exec(text)
    const marker = box ? null : typedListMarker(text)
    const noteLost = (runs: readonly LineRun[]) => {
      for (const run of runs) {
        if (run.text.trim() === '' || run.isMono) continue
        if (Math.abs(run.size - bodySize) > 0.25) lost.add('fontSizes')
        if (fontBaseName(run.font) !== bodyFont && !hasCjk(run.text)) lost.add('fonts')
      }
    }
    if (!box && !marker) {
      noteLost(item.runs)
      markers.length = 0
      out.push(item)
      continue
    }
    const length = box ? box[0].length : marker!.length
    const runs = dropPrefix(item.runs, length)
    // The marker's own font (a symbol face for bullets) is not the text's.
    noteLost(runs)
    if (box) runs.unshift({ ...item.runs[0], text: box[1] === '☐' ? '☐ ' : '☑ ' })
    while (markers.length > 0 && markers[markers.length - 1] > item.x + bodySize) markers.pop()
    if (markers.length === 0 || item.x > markers[markers.length - 1] + bodySize) markers.push(item.x)
    out.push({ type: 'item', depth: markers.length - 1, isOrdered: !!marker?.isOrdered, number: marker?.number ?? 1, runs })
  }
  return out
}

function dropPrefix(runs: LineRun[], length: number): LineRun[] {
  const out: LineRun[] = []
  let left = length
  for (const run of runs) {
    if (left <= 0) {
      out.push({ ...run })
      continue
    }
    if (run.text.length <= left) {
      left -= run.text.length
      continue
    }
    out.push({ ...run, text: run.text.slice(left) })
    left = 0
  }
  return out
}
