/**
 * The RTF reader's first stage: one pass over the file's characters that turns control words,
 * groups and text into paragraphs and tables of formatted runs, with the tables of fonts,
 * colours and paragraph styles they refer to.
 */
import { readImages, type ImageCollector } from '@/app/functions/pictures/collect'
import { pictureOf } from '@/app/functions/pictures/kinds'
import { decoderFor } from '../bytes'

/** A run of text with its marks, a line break, or a picture. */
export type RtfRun =
  | {
      kind: 'text'
      text: string
      isBold: boolean
      isItalic: boolean
      isStrike: boolean
      isUnderline: boolean
      isMono: boolean
      font: string
      size: number
      color: number
      background: number
      link: string | null
    }
  | { kind: 'break' }
  | { kind: 'picture'; path: string; alt: string; width: number | null; link: string | null }

export type RtfAlign = 'center' | 'right' | 'justify' | null

export interface RtfParagraph {
  kind: 'paragraph'
  style: number
  list: number
  level: number
  outline: number | null
  hasBorder: boolean
  align: RtfAlign
  runs: RtfRun[]
  listText: string
}

export interface RtfTable {
  kind: 'table'
  rows: RtfParagraph[][][]
}

export interface RtfFont {
  name: string
  /** The \fcharset, or null when the entry names none and the document's code page holds. */
  charset: number | null
  isModern: boolean
}

export type RtfColor = { red: number; green: number; blue: number } | null

/** What the first stage reads from a file. */
export interface RtfDocument {
  items: (RtfParagraph | RtfTable)[]
  fonts: Map<number, RtfFont>
  colors: RtfColor[]
  styles: Map<number, string>
  images: ImageCollector
  lost: Set<string>
}

type Destination =
  | 'body'
  | 'listText'
  | 'fieldInstruction'
  | 'fontTable'
  | 'colorTable'
  | 'styleSheet'
  | 'styleName'
  | 'picture'
  | 'shapeName'
  | 'shapeValue'
  | 'pictureProperties'
  | 'footnote'
  | 'comment'
  | 'running'
  | 'skip'

interface Field {
  instruction: string
}

interface Picture {
  kind: 'png' | 'jpeg' | 'other'
  hex: string[]
  width: number
  goalWidth: number
  scale: number
  alt: string
}

interface StyleEntry {
  number: number
  isParagraph: boolean
  name: string
}

interface CharState {
  isBold: boolean
  isItalic: boolean
  isStrike: boolean
  isUnderline: boolean
  font: number
  size: number
  color: number
  background: number
  isHidden: boolean
  /** Inside \upr before its \ud: the ANSI copy of text whose Unicode copy follows. */
  isAnsiCopy: boolean
  destination: Destination
  fallback: number
  link: string | null
  field: Field | null
  style: StyleEntry | null
  picture: Picture | null
  /** The shape property name being read inside a picture's properties. */
  shapeName: string[] | null
  shapeValue: string[] | null
  /** The font-table entry that text names. */
  fontEntry: number | null
  /** A group whose first control word is still to come, and whether it began with \*. */
  isGroupStart: boolean
  isIgnorable: boolean
}

/** Groups skipped with everything inside them. */
const skippedGroups = new Set([
  'info', 'object', 'nonshppict', 'listtable', 'listoverridetable', 'rsidtbl', 'generator', 'xmlnstbl', 'themedata',
  'colorschememapping', 'latentstyles', 'datastore', 'mmathPr', 'pgdsctbl', 'revtbl', 'filetbl', 'pn', 'bkmkstart',
  'bkmkend', 'xe', 'tc', 'txe', 'fontemb', 'fontfile', 'userprops', 'docvar', 'template', 'operator', 'title',
  'subject', 'author', 'keywords', 'comment', 'doccomm', 'company', 'category', 'expandedcolortbl', 'listpicture',
  'blipuid', 'passwordhash', 'protusertbl', 'wgrffmtfilter', 'pnseclvl', 'falt', 'panose', 'tcn', 'fldtype',
  'formfield', 'sp', 'sv', 'sn', 'shpinst', 'shptxt', 'do', 'shp',
])

/** Ignorable groups that are read rather than skipped. */
const readIgnorable = new Set(['cs', 'ds', 'ts', 'listtext', 'pntext', 'shppict', 'fldinst', 'picprop', 'sp', 'sn', 'sv', 'ud',
  'footnote', 'annotation', 'atnid', 'atnauthor'])

const runningGroups = new Set(['header', 'headerl', 'headerr', 'headerf', 'footer', 'footerl', 'footerr', 'footerf'])

const underlines = new Set(['ul', 'uld', 'uldash', 'uldashd', 'uldashdd', 'uldb', 'ulhwave', 'ulldash', 'ulth', 'ulthd',
  'ulthdash', 'ulthdashd', 'ulthdashdd', 'ulthldash', 'ululdbwave', 'ulw', 'ulwave'])

const characterWords: Record<string, string> = {
  emdash: '\u2014', endash: '\u2013', bullet: '\u2022', lquote: '\u2018', rquote: '\u2019', ldblquote: '\u201c',
  rdblquote: '\u201d', emspace: '\u2003', enspace: '\u2002', qmspace: '\u2005', zwj: '\u200d', zwnj: '\u200c',
  ltrmark: '', rtlmark: '', tab: '\t',
}

/** The code pages that font-table charsets select. */
const charsetPages: Record<number, string> = {
  0: 'windows-1252', 77: 'macintosh', 128: 'shift_jis', 129: 'euc-kr', 134: 'gbk', 136: 'big5', 161: 'windows-1253',
  162: 'windows-1254', 163: 'windows-1258', 177: 'windows-1255', 178: 'windows-1256', 186: 'windows-1257',
  204: 'windows-1251', 222: 'windows-874', 238: 'windows-1250',
}

const ansiPages: Record<number, string> = {
  1252: 'windows-1252', 10000: 'macintosh', 932: 'shift_jis', 949: 'euc-kr', 936: 'gbk', 950: 'big5',
  1253: 'windows-1253', 1254: 'windows-1254', 1258: 'windows-1258', 1255: 'windows-1255', 1256: 'windows-1256',
  1257: 'windows-1257', 1251: 'windows-1251', 874: 'windows-874', 1250: 'windows-1250',
}

const monoNames = /courier|mono|menlo|monaco|consolas|inconsolata|code|fixed|typewriter|lucida console|andale|sf mono|hack/i

/** Whether a font's name says it is monospaced. */
export function isMonospacedName(name: string): boolean {
  return monoNames.test(name)
}

/** How deep groups may nest; deeper groups are read past without their content. */
export const maxGroupDepth = 200

function isLetter(code: number): boolean {
  return (code >= 97 && code <= 122) || (code >= 65 && code <= 90)
}

function isDigit(code: number): boolean {
  return code >= 48 && code <= 57
}

function emptyParagraphState() {
  return { style: 0, list: 0, level: 0, isInTable: false, outline: null as number | null, hasBorder: false, align: null as RtfAlign }
}

/** The HYPERLINK target of a field instruction: its first argument, none for a link into the document. */
export function hyperlinkTarget(instruction: string): string | null {
  const match = /^\s*HYPERLINK\b([\s\S]*)$/i.exec(instruction)
  if (!match) return null
  const rest = match[1]
  if (/\\l\b/.test(rest)) return null
  const quoted = /^\s*"([^"]*)"/.exec(rest)
  if (quoted) return quoted[1]
  const bare = /^\s*([^\s\\"]+)/.exec(rest)
  return bare ? bare[1] : null
}

/**
 * Reads the text of an RTF file (one character per byte) into paragraphs and tables. The text is
 * scanned once; `\binN` skips exactly its N bytes, and groups deeper than `maxGroupDepth` are
 * read past without their content.
 */
export function readRtfDocument(source: string): RtfDocument {
  const fonts = new Map<number, RtfFont>()
  const colors: RtfColor[] = []
  const styles = new Map<number, string>()
  const images = readImages()
  const lost = new Set<string>()
  const items: (RtfParagraph | RtfTable)[] = []

  let documentPage = 'windows-1252'
  let defaultFont = 0
  let state: CharState = {
    isBold: false, isItalic: false, isStrike: false, isUnderline: false, font: 0, size: 24, color: 0, background: 0,
    isHidden: false, isAnsiCopy: false, destination: 'body', fallback: 1, link: null, field: null, style: null, picture: null,
    shapeName: null, shapeValue: null, fontEntry: null, isGroupStart: false, isIgnorable: false,
  }
  const stack: CharState[] = []
  let overflow = 0
  let paragraph = emptyParagraphState()
  let runs: RtfRun[] = []
  let listText = ''
  let cell: RtfParagraph[] = []
  let row: RtfParagraph[][] = []
  let table: RtfTable | null = null
  let owed = 0
  let color: { red: number; green: number; blue: number; has: boolean } = { red: 0, green: 0, blue: 0, has: false }
  // Text waiting to be decoded, as slices of byte characters.
  let pending: string[] = []
  let pendingHigh = false

  function codePage(): string {
    const font = fonts.get(state.font)
    if (font && font.charset !== null && font.charset !== 2 && charsetPages[font.charset]) return charsetPages[font.charset]
    return documentPage
  }

  function decodePending(): string {
    const raw = pending.join('')
    const high = pendingHigh
    pending = []
    pendingHigh = false
    if (!high) return raw
    const font = fonts.get(state.font)
    if (font?.charset === 2) return raw.replace(/\u00b7/g, '\u2022')
    const bytes = Uint8Array.from(raw, (c) => c.charCodeAt(0))
    const decoder = decoderFor(codePage()) ?? decoderFor('windows-1252')!
    return decoder.decode(bytes)
  }

  function addBytes(slice: string): void {
    if (slice === '') return
    pending.push(slice)
    if (!pendingHigh && /[\x80-\xff]/.test(slice)) pendingHigh = true
  }

  function flush(): void {
    if (pending.length) emit(decodePending())
  }

  function fontOf(number: number): RtfFont | undefined {
    return fonts.get(number)
  }

  function isMono(number: number): boolean {
    const font = fontOf(number)
    return !!font && (font.isModern || isMonospacedName(font.name))
  }

  function addRun(run: RtfRun): void {
    const last = runs[runs.length - 1]
    if (run.kind === 'text' && last?.kind === 'text' && last.isBold === run.isBold && last.isItalic === run.isItalic
      && last.isStrike === run.isStrike && last.isUnderline === run.isUnderline && last.isMono === run.isMono
      && last.font === run.font && last.size === run.size && last.color === run.color
      && last.background === run.background && last.link === run.link) {
      last.text += run.text
      return
    }
    runs.push(run)
  }

  function emit(value: string): void {
    if (value === '' || state.isAnsiCopy) return
    switch (state.destination) {
      case 'body':
        if (state.isHidden) return
        addRun({
          kind: 'text', text: value, isBold: state.isBold, isItalic: state.isItalic, isStrike: state.isStrike,
          isUnderline: state.isUnderline, isMono: isMono(state.font), font: fontOf(state.font)?.name ?? '',
          size: state.size, color: state.color, background: state.background, link: state.link,
        })
        return
      case 'listText':
        listText += value
        return
      case 'fieldInstruction':
        if (state.field) state.field.instruction += value
        return
      case 'fontTable': {
        if (state.fontEntry === null) return
        const font = fonts.get(state.fontEntry)
        if (font) font.name += value
        return
      }
      case 'colorTable':
        for (const char of value) {
          if (char !== ';') continue
          colors.push(color.has ? { red: color.red, green: color.green, blue: color.blue } : null)
          color = { red: 0, green: 0, blue: 0, has: false }
        }
        return
      case 'styleName':
        if (state.style) state.style.name += value
        return
      case 'picture':
        state.picture?.hex.push(value)
        return
      case 'shapeName':
        state.shapeName?.push(value)
        return
      case 'shapeValue':
        state.shapeValue?.push(value)
        return
      case 'footnote':
        if (value.trim()) lost.add('footnotes')
        return
      case 'comment':
        if (value.trim()) lost.add('comments')
        return
      case 'running':
        if (value.trim()) lost.add('running')
        return
      default:
        return
    }
  }

  function put(value: string): void {
    flush()
    emit(value)
  }

  function hasContent(): boolean {
    return runs.length > 0 || listText !== ''
  }

  function finishParagraph(): RtfParagraph {
    const finished: RtfParagraph = {
      kind: 'paragraph', style: paragraph.style, list: paragraph.list, level: paragraph.level,
      outline: paragraph.outline, hasBorder: paragraph.hasBorder, align: paragraph.align, runs, listText,
    }
    runs = []
    listText = ''
    return finished
  }

  function endParagraph(): void {
    if (paragraph.isInTable) {
      cell.push(finishParagraph())
      return
    }
    closeTable()
    items.push(finishParagraph())
  }

  function closeTable(): void {
    if (cell.length || row.length) endRow()
    table = null
  }

  function endCell(): void {
    if (hasContent() || cell.length === 0) cell.push(finishParagraph())
    row.push(cell)
    cell = []
  }

  function endRow(): void {
    if (hasContent() || cell.length) endCell()
    if (row.length) {
      if (!table) {
        table = { kind: 'table', rows: [] }
        items.push(table)
      }
      table.rows.push(row)
    }
    row = []
  }

  function finishPicture(picture: Picture, link: string | null): void {
    const hex = picture.hex.join('').replace(/[^0-9a-fA-F]/g, '')
    const bytes = new Uint8Array(hex.length >> 1)
    for (let i = 0; i < bytes.length; i++) bytes[i] = parseInt(hex.substr(i * 2, 2), 16)
    const found = picture.kind === 'other' ? null : pictureOf(bytes)
    if (!found || (found.kind !== 'png' && found.kind !== 'jpeg')) {
      lost.add('images')
      return
    }
    const path = images.add(bytes, `image.${found.extension}`)
    const goal = picture.goalWidth * picture.scale / 100 / 20
    const pixels = (found.width || picture.width) * 0.75
    const width = picture.goalWidth > 0 && Math.abs(goal - pixels) > 1 ? Math.round(goal) : null
    runs.push({ kind: 'picture', path, alt: picture.alt, width, link })
  }

  function openGroup(): void {
    flush()
    if (overflow > 0 || stack.length >= maxGroupDepth) {
      overflow++
      return
    }
    stack.push(state)
    state = { ...state, isGroupStart: true, isIgnorable: false }
    if (state.destination === 'styleSheet') {
      state.destination = 'styleName'
      state.style = { number: 0, isParagraph: true, name: '' }
    } else if (state.destination === 'fontTable') {
      state.fontEntry = null
    }
  }

  function closeGroup(): void {
    flush()
    // Fallback characters belong to the group of their \u.
    owed = 0
    if (overflow > 0) {
      overflow--
      return
    }
    const closing = state
    const outer = stack.pop()
    if (!outer) return
    if (closing.style && closing.style !== outer.style && closing.style.isParagraph) {
      styles.set(closing.style.number, closing.style.name.replace(/;\s*$/, '').trim())
    }
    if (closing.shapeName && closing.shapeName !== outer.shapeName) {
      outer.shapeName = closing.shapeName
    }
    if (closing.shapeValue && closing.shapeValue !== outer.shapeValue && outer.picture) {
      if (outer.shapeName?.join('').trim() === 'wzDescription') outer.picture.alt = closing.shapeValue.join('')
    }
    if (closing.picture && closing.picture !== outer.picture) finishPicture(closing.picture, closing.link)
    state = outer
  }

  /** A control word that opens a destination at a group's start; true when it was one. */
  function startDestination(word: string): boolean {
    const inPicture = state.picture !== null
    if (inPicture && (word === 'picprop' || word === 'sp')) {
      state.destination = 'pictureProperties'
      return true
    }
    if (inPicture && word === 'sn') {
      state.destination = 'shapeName'
      state.shapeName = []
      return true
    }
    if (inPicture && word === 'sv') {
      state.destination = 'shapeValue'
      state.shapeValue = []
      return true
    }
    const inText = state.destination === 'body'
    switch (word) {
      case 'fonttbl':
        state.destination = 'fontTable'
        return true
      case 'colortbl':
        state.destination = 'colorTable'
        return true
      case 'stylesheet':
        state.destination = 'styleSheet'
        return true
      case 'listtext':
      case 'pntext':
        state.destination = 'listText'
        return true
      case 'field':
        state.field = { instruction: '' }
        return true
      case 'fldinst':
        state.destination = 'fieldInstruction'
        return true
      case 'fldrslt': {
        const target = state.field ? hyperlinkTarget(state.field.instruction) : null
        // A result belongs where its field stands: a page number in a footer stays out of the body.
        if (state.destination === 'fieldInstruction') state.destination = 'body'
        state.link = target ?? state.link
        return true
      }
      case 'pict':
        if (inText) {
          state.destination = 'picture'
          state.picture = { kind: 'other', hex: [], width: 0, goalWidth: 0, scale: 100, alt: '' }
        } else {
          lost.add('images')
          state.destination = 'skip'
        }
        return true
      case 'shppict':
        return true
      // {\upr{ANSI text}{\*\ud{Unicode text}}}: the same text twice; the Unicode copy is read.
      case 'upr':
        state.isAnsiCopy = true
        return true
      case 'ud':
        state.isAnsiCopy = false
        return true
      case 'footnote':
        state.destination = 'footnote'
        return true
      case 'annotation':
      case 'atnid':
      case 'atnauthor':
        state.destination = 'comment'
        return true
      case 'object':
      case 'shp':
        lost.add('images')
        state.destination = 'skip'
        return true
    }
    if (runningGroups.has(word)) {
      state.destination = 'running'
      return true
    }
    if (skippedGroups.has(word) || (state.isIgnorable && !readIgnorable.has(word))) {
      state.destination = 'skip'
      return true
    }
    return false
  }

  function resetCharacters(): void {
    state.isBold = false
    state.isItalic = false
    state.isStrike = false
    state.isUnderline = false
    state.font = defaultFont
    state.size = 24
    state.color = 0
    state.background = 0
    state.isHidden = false
  }

  function controlWord(word: string, value: number | null): void {
    if (state.destination === 'skip') return
    if (state.isGroupStart) {
      state.isGroupStart = false
      if (startDestination(word)) return
    }
    // A destination may have begun just now, so the state is read again.
    const destination = (state as CharState).destination as Destination
    if (destination === 'skip') return
    const on = value === null || value !== 0
    if (destination === 'picture') {
      const picture = state.picture!
      switch (word) {
        case 'pngblip': picture.kind = 'png'; return
        case 'jpegblip': picture.kind = 'jpeg'; return
        case 'emfblip': case 'wmetafile': case 'macpict': case 'dibitmap': case 'wbitmap': case 'pmmetafile': case 'bin':
          picture.kind = 'other'
          return
        case 'picw': picture.width = value ?? 0; return
        case 'picwgoal': picture.goalWidth = value ?? 0; return
        case 'picscalex': picture.scale = value ?? 100; return
        default: return
      }
    }
    if (destination === 'fontTable') {
      if (word === 'f' && value !== null) {
        state.fontEntry = value
        fonts.set(value, { name: '', charset: null, isModern: false })
      } else if (state.fontEntry !== null) {
        const font = fonts.get(state.fontEntry)!
        if (word === 'fmodern') font.isModern = true
        else if (word === 'fcharset') font.charset = value ?? 0
      }
      return
    }
    if (destination === 'colorTable') {
      if (word === 'red' || word === 'green' || word === 'blue') {
        color[word] = Math.max(0, Math.min(255, value ?? 0))
        color.has = true
      }
      return
    }
    if (destination === 'styleName') {
      const style = state.style!
      if (word === 's') style.number = value ?? 0
      else if (word === 'cs' || word === 'ds' || word === 'ts') style.isParagraph = false
      return
    }
    if (word in characterWords) {
      put(characterWords[word])
      return
    }
    switch (word) {
      case 'ansicpg':
        documentPage = (value !== null && ansiPages[value]) || 'windows-1252'
        return
      case 'mac':
        documentPage = 'macintosh'
        return
      case 'deff':
        defaultFont = value ?? 0
        state.font = defaultFont
        return
      case 'uc':
        state.fallback = Math.max(0, value ?? 1)
        return
      case 'par':
      case 'sect':
        if (destination === 'body') endParagraph()
        return
      case 'line':
        if (destination === 'body') addRun({ kind: 'break' })
        return
      case 'cell':
      case 'nestcell':
        if (destination === 'body') endCell()
        return
      case 'row':
      case 'nestrow':
        if (destination === 'body') endRow()
        return
      case 'pard':
        // Word processors write a \pard inside the list text; it does not end the paragraph's look.
        if (destination !== 'listText') paragraph = emptyParagraphState()
        return
      case 's': paragraph.style = value ?? 0; return
      case 'ls': paragraph.list = value ?? 0; return
      case 'ilvl': paragraph.level = value ?? 0; return
      case 'intbl': paragraph.isInTable = true; return
      case 'outlinelevel': paragraph.outline = value ?? 0; return
      case 'brdrb': paragraph.hasBorder = true; return
      case 'qc': paragraph.align = 'center'; return
      case 'qr': paragraph.align = 'right'; return
      case 'qj': paragraph.align = 'justify'; return
      case 'ql': paragraph.align = null; return
      case 'plain': resetCharacters(); return
      case 'b': state.isBold = on; return
      case 'i': state.isItalic = on; return
      case 'strike': case 'striked': state.isStrike = on; return
      case 'ulnone': state.isUnderline = false; return
      case 'f': state.font = value ?? defaultFont; return
      case 'fs': state.size = value ?? 24; return
      case 'cf': state.color = value ?? 0; return
      case 'highlight': case 'cb': case 'chcbpat': state.background = value ?? 0; return
      case 'v': state.isHidden = on; return
      // Text that a tracked change deleted is kept by the writer for review only.
      case 'deleted': state.isHidden = on; return
    }
    if (underlines.has(word)) state.isUnderline = on
  }

  const length = source.length
  let at = 0
  while (at < length) {
    const code = source.charCodeAt(at)
    if (code === 123 /* { */) {
      openGroup()
      at++
      continue
    }
    if (code === 125 /* } */) {
      closeGroup()
      at++
      continue
    }
    if (code === 13 || code === 10) {
      at++
      continue
    }
    if (code === 92 /* \ */) {
      const next = source.charCodeAt(at + 1)
      if (isLetter(next)) {
        let end = at + 1
        while (end < length && isLetter(source.charCodeAt(end)) && end - at <= 32) end++
        const word = source.slice(at + 1, end)
        let numberEnd = end
        if (source[numberEnd] === '-' && isDigit(source.charCodeAt(numberEnd + 1))) numberEnd++
        while (numberEnd < length && isDigit(source.charCodeAt(numberEnd))) numberEnd++
        const digits = source.slice(end, numberEnd)
        const value = digits === '' ? null : Number(digits.slice(0, 12))
        at = numberEnd
        if (source[at] === ' ') at++
        if (word === 'u') {
          const unit = value === null ? 0 : value < 0 ? value + 65536 : value
          if (state.destination !== 'skip' && overflow === 0) {
            put(String.fromCharCode(unit))
            owed = state.fallback
          }
          continue
        }
        flush()
        if (word === 'bin') {
          const count = Math.max(0, Math.min(value ?? 0, length - at))
          if (overflow === 0 && state.picture) state.picture.kind = 'other'
          at += count
          continue
        }
        if (overflow === 0) controlWord(word, value)
        continue
      }
      at += 2
      if (Number.isNaN(next)) break
      const symbol = String.fromCharCode(next)
      if (overflow > 0 || state.destination === 'skip') {
        if (symbol === "'") at += 2
        continue
      }
      switch (symbol) {
        case "'": {
          const hex = source.slice(at, at + 2)
          at += 2
          if (!/^[0-9a-fA-F]{2}$/.test(hex)) continue
          if (owed > 0) {
            owed--
            continue
          }
          addBytes(String.fromCharCode(parseInt(hex, 16)))
          continue
        }
        case '*':
          state.isIgnorable = true
          continue
        case '\\': case '{': case '}':
          owed > 0 ? owed-- : addBytes(symbol)
          continue
        case '~':
          put('\u00a0')
          continue
        case '_':
          put('\u2011')
          continue
        case '\n': case '\r':
          flush()
          controlWord('par', null)
          continue
        case '\t':
          put('\t')
          continue
        default:
          // Other control symbols (\- optional hyphen, \: index entries) have nothing to show.
          flush()
          continue
      }
    }
    let end = at
    while (end < length) {
      const c = source.charCodeAt(end)
      if (c === 92 || c === 123 || c === 125 || c === 13 || c === 10) break
      end++
    }
    if (overflow === 0 && state.destination !== 'skip') {
      state.isGroupStart = false
      let slice = source.slice(at, end)
      if (owed > 0) {
        const dropped = Math.min(owed, slice.length)
        owed -= dropped
        slice = slice.slice(dropped)
      }
      addBytes(slice)
    }
    at = end
  }
  flush()
  if (hasContent()) endParagraph()
  closeTable()
  for (const font of fonts.values()) font.name = font.name.replace(/;[\s\S]*$/, '').trim()
  return { items, fonts, colors, styles, images, lost }
}
