/**
 * The RTF writer: the flattened document as one RTF text with a style sheet of named styles,
 * list tables, the page, paragraphs with direct formatting, tables, link fields and pictures.
 * Running rows and front matter are not written.
 */
import type { Block, DocumentModel, Run, Settings, TableBlock, TextRun } from '@/app/functions/blocks'
import { columnFractions } from '@/app/functions/blocks'
import { blockSize, inlineSize, type Picture } from '@/app/functions/pictures'
import { getPath } from '@/config/document/schema'
import { breaksBefore, cellLook, imageSides, markerGlyph, over, points, runLook, tableFrame, textOf, type Look, numberAt } from '@/config/document/schema/looks'
import { flatBlocks, tabbedTaskMark, type FlatCode, type FlatImage, type FlatItem, type FlatList, type FlatParagraph } from '../flat'
import { captionFormat, colorHex, headerSettings, highlightHex, itemRole, listEdges, lonePicture, ownFormat, withoutParts, writerSetup, type OwnFormat, type WriterOptions, type WriterSetup } from '../paged'
import { escapeRtf } from './escape'
import { ColorTable, FontTable } from './tables'

export { escapeRtf }

const twips = (pt: number) => Math.round(pt * 20)
const halfPoints = (pt: number) => Math.round(pt * 2)
const lineOf = (height: number) => Math.round((height / 1.2) * 240)
const alignWords: Record<string, string> = { left: '\\ql', center: '\\qc', right: '\\qr', justify: '\\qj' }
const borderWords: Record<string, string> = { solid: '\\brdrs', dashed: '\\brdrdash', dotted: '\\brdrdot', double: '\\brdrdb' }


/**
 * A link address as a field instruction holds it: double quotes, backslashes, braces, control
 * characters and non-ASCII characters percent-encoded (as UTF-8). An RTF escape of a brace
 * would keep the file well-formed too, but readers cut the address at it.
 */
export function fieldAddress(url: string): string {
  return url.replace(/[^\x21\x23-\x5b\x5d-\x7a\x7c\x7e]/gu, (char) =>
    Array.from(new TextEncoder().encode(char), (byte) => `%${byte.toString(16).toUpperCase().padStart(2, '0')}`).join(''),
  )
}

/** Whether an info group is one whole group, so that writing it back cannot unbalance the file. */
function isWholeGroup(info: string): boolean {
  if (!info.startsWith('{\\info')) return false
  let depth = 0
  for (let index = 0; index < info.length; index++) {
    const char = info[index]
    if (char === '\\') index++
    else if (char === '{') depth++
    else if (char === '}' && --depth === 0) return index === info.length - 1
  }
  return false
}

class RtfWriter {
  readonly fonts: FontTable
  readonly colors = new ColorTable()

  constructor(readonly setup: WriterSetup) {
    this.fonts = new FontTable(setup)
  }

  get looks() {
    return this.setup.looks
  }

  color(value: unknown): string {
    const hex = colorHex(value)
    return hex ? `\\cf${this.colors.index(hex)}` : ''
  }

  /** A paragraph look: spacing, line, alignment, letter spacing, size and colour. */
  look(look: Look, options: { top?: number; bottom?: number; align?: string | null; noVertical?: boolean } = {}): string {
    const sizes = points(look)
    let out = ''
    if (!options.noVertical) out += `\\sb${twips(options.top ?? sizes.margin.top)}\\sa${twips(options.bottom ?? sizes.margin.bottom)}`
    const line = numberAt(look, 'line.height')
    if (line !== null) out += `\\sl${lineOf(line)}\\slmult1`
    const align = options.align !== undefined ? options.align : (getPath(look, 'align') as string | null)
    if (align && alignWords[align]) out += alignWords[align]
    if (sizes.letter.spacing) out += `\\expndtw${twips(sizes.letter.spacing)}`
    if (sizes.font.size > 0) out += `\\fs${halfPoints(sizes.font.size)}`
    return out + this.color(getPath(look, 'color'))
  }

  fontOf(role: string, own: OwnFormat | null): string {
    if (own?.font) return `\\f${this.fonts.ownFont(own.font.key, own.font.name)}`
    const number = this.fonts.role(role)
    return `\\f${number ?? (role === 'code.block' || role === 'code.inline' ? 1 : 0)}`
  }

  // Runs

  picture(picture: Picture, width: number, height: number, alt: string): string {
    if (picture.kind !== 'png' && picture.kind !== 'jpeg') return ''
    const property = alt ? `{\\*\\picprop{\\sp{\\sn wzDescription}{\\sv ${escapeRtf(alt)}}}}` : ''
    const lines: string[] = []
    for (let at = 0; at < picture.bytes.length; at += 64) {
      lines.push(Array.from(picture.bytes.subarray(at, at + 64), (byte) => byte.toString(16).padStart(2, '0')).join(''))
    }
    const blip = picture.kind === 'png' ? '\\pngblip' : '\\jpegblip'
    return `{\\pict${property}${blip}\\picw${Math.round(picture.width)}\\pich${Math.round(picture.height)}\\picwgoal${twips(width)}\\pichgoal${twips(height)}\n${lines.join('\n')}}`
  }

  field(url: string, result: string): string {
    const address = escapeRtf(fieldAddress(url))
    return `{\\field{\\*\\fldinst{HYPERLINK "${address}"}}{\\fldrslt{${result}}}}`
  }

  run(run: Run, block: Look, sizePt: number, own: OwnFormat | null): string {
    if ('isBreak' in run) return '\\line '
    if (run.image) {
      const picture = this.setup.pictures.get(run.image.path)
      if (picture && (picture.kind === 'png' || picture.kind === 'jpeg')) {
        const size = inlineSize(picture, sizePt)
        const pict = `{\\dn${Math.round((2 * size.height) / 5)}${this.picture(picture, size.width, size.height, run.image.alt)}}`
        return run.link ? this.field(run.link, pict) : pict
      }
    }
    if (run.text === '') return ''
    let controls = ''
    if (run.isCode) {
      const code = this.looks['code.inline']
      controls += `\\cs10${this.fontOf('code.inline', null)}\\fs${halfPoints(sizePt * (numberAt(code, 'font.size') ?? 1))}`
      if (run.isBold || (numberAt(code, 'font.weight') ?? 400) >= 600) controls += '\\b'
      if (run.isItalic) controls += '\\i'
      if (run.isStrike) controls += '\\strike'
      if (run.isUnderline) controls += '\\ul'
      controls += this.color(run.color ?? getPath(code, 'color'))
    } else {
      const drawn = runLook(this.looks, block, run)
      if (drawn.isBold || own?.bold === true) controls += '\\b'
      else if (own?.bold === false) controls += '\\b0'
      if (run.isItalic) controls += '\\i'
      if (run.isStrike) controls += '\\strike'
      if (run.isUnderline) controls += '\\ul'
      const role = drawn.fontRole ? this.fonts.role(drawn.fontRole) : null
      if (role !== null) controls += `\\f${role}`
      else if (own?.font) controls += this.fontOf('text', own)
      const size = drawn.size ?? own?.size ?? null
      if (size !== null) controls += `\\fs${halfPoints(size)}`
      const spacing = drawn.letterSpacing ?? own?.letterSpacing ?? null
      if (spacing !== null) controls += `\\expndtw${twips(spacing)}`
      const color = colorHex(drawn.color) ?? own?.color ?? null
      if (color) controls += `\\cf${this.colors.index(color)}`
    }
    const background = highlightHex(run.background)
    if (background) {
      const index = this.colors.index(background)
      controls += `\\chcbpat${index}\\cb${index}`
    }
    const text = escapeRtf(run.text)
    if (run.link) return this.field(run.link, `\\cs11\\ul\\cf2${controls} ${text}`)
    return controls ? `{${controls} ${text}}` : text
  }

  runs(runs: readonly Run[], block: Look, sizePt: number, own: OwnFormat | null): string {
    return runs.map((run) => this.run(run, block, sizePt, own)).join('')
  }
}

/** The style sheet: Normal, headings, Quote, Source Code, Horizontal Rule, the character styles, Figure and Image Caption. */
function styleSheet(writer: RtfWriter): string {
  const { looks } = writer
  const text = looks.text
  const textSizes = points(text)
  const resets = (look: Look) => {
    let out = ''
    const lookBreaks = getPath(look, 'break.before') === 'page'
    // Readers take "\\pagebb0" for a break too, so a style that does not break says nothing.
    if (lookBreaks) out += '\\pagebb'
    if (textSizes.margin.left || textSizes.margin.right) out += '\\li0\\ri0'
    if (textSizes.indent.first) out += '\\fi0'
    return out
  }
  const styles: string[] = []
  const textIndent = `${textSizes.margin.left ? `\\li${twips(textSizes.margin.left)}` : ''}${textSizes.margin.right ? `\\ri${twips(textSizes.margin.right)}` : ''}${textSizes.indent.first ? `\\fi${twips(textSizes.indent.first)}` : ''}`
  // Every paragraph, list item and cell is in Normal, so its break is written on the paragraphs that open a page.
  styles.push(`{\\s0${textIndent}\\f0${writer.look(text)} Normal;}`)
  for (let level = 1; level <= 6; level++) {
    const look = looks[`heading.${level}`]
    const bold = (numberAt(look, 'font.weight') ?? 400) >= 600 ? '\\b' : ''
    styles.push(`{\\s${level}\\sbasedon0\\snext0\\outlinelevel${level - 1}\\keepn${resets(look)}${bold}${writer.fontOf(`heading.${level}`, null)}${writer.look(look)} heading ${level};}`)
  }
  const quote = looks.quote
  styles.push(`{\\s7\\sbasedon0\\snext7${resets(quote)}\\li${720 + twips(points(quote).margin.left)}${writer.look(quote)}\\cf3 Quote;}`)
  const code = looks['code.block']
  styles.push(`{\\s8\\sbasedon0\\snext8${resets(code)}\\f1${writer.look(code, { align: 'left' })} Source Code;}`)
  styles.push('{\\s9\\sbasedon0\\snext0\\brdrb\\brdrs\\brdrw10\\brsp20 Horizontal Rule;}')
  styles.push('{\\*\\cs10\\additive\\f1 Verbatim Char;}')
  styles.push('{\\*\\cs11\\additive\\ul\\cf2 Hyperlink;}')
  const image = looks.image
  const imageSizes = points(image)
  const imageAlign = alignWords[getPath(image, 'align') as string] ?? ''
  styles.push(`{\\s12\\sbasedon0\\snext0\\keepn${imageAlign}\\sb${twips(imageSizes.margin.top)}\\sa${twips(imageSizes.margin.bottom)}\\sl240\\slmult1 Figure;}`)
  const caption = textOf('image', image)
  const captionLook = { ...caption, sizePt: numberAt(caption, 'sizePt') ?? (numberAt(caption, 'basePt') ?? 11) * (numberAt(caption, 'font.size') ?? 1) }
  styles.push(`{\\s13\\sbasedon0\\snext0${writer.look(captionLook, { top: 0.4 * textSizes.font.size, bottom: 0, align: getPath(image, 'align') as string | null })} Image Caption;}`)
  return `{\\stylesheet${styles.join('')}}`
}

function listTable(writer: RtfWriter, lists: readonly FlatList[]): string {
  if (lists.length === 0) return ''
  const entries = lists.map((list, index) => {
    const look = writer.looks[list.kind.startsWith('list.') ? list.kind : 'list.bullet']
    const size = numberAt(look, 'sizePt') ?? 11
    const levels: string[] = []
    for (let level = 0; level < 9; level++) {
      const indent = `\\fi-360\\li${720 * (level + 1)}`
      if (list.levels[level]) {
        levels.push(`{\\listlevel\\levelnfc0\\levelnfcn0\\leveljc0\\levelstartat${list.starts[level] ?? 1}\\levelfollow0{\\leveltext\\'02\\'0${level}.;}{\\levelnumbers\\'01;}${indent}}`)
      } else if (list.tasks[level]) {
        levels.push(`{\\listlevel\\levelnfc23\\levelnfcn23\\leveljc0\\levelstartat1\\levelfollow2{\\leveltext\\'00;}{\\levelnumbers;}${indent}}`)
      } else {
        const glyph = markerGlyph(look, level)
        const raise = Math.round(glyph.raise * size * 2)
        const marker = `\\fs${halfPoints(size * glyph.size)}${raise >= 0 ? `\\up${raise}` : `\\dn${-raise}`}${writer.color(getPath(look, 'marker.color'))}`
        levels.push(`{\\listlevel\\levelnfc23\\levelnfcn23\\leveljc0\\levelstartat1\\levelfollow0{\\leveltext\\'01${escapeRtf(glyph.symbol)};}{\\levelnumbers;}${marker}${indent}}`)
      }
    }
    return `{\\list\\listtemplateid${index + 1}\\listhybrid${levels.join('')}\\listid${index + 1}}`
  })
  const overrides = lists.map((_list, index) => `{\\listoverride\\listid${index + 1}\\listoverridecount0\\ls${index + 1}}`)
  return `{\\*\\listtable${entries.join('')}}\n{\\*\\listoverridetable${overrides.join('')}}`
}

/** The RTF text of a model, ending with a new line. */
export function writeRtf(model: DocumentModel, _title = '', _markdown = '', options: WriterOptions = {}): string {
  const setup = writerSetup(options)
  const writer = new RtfWriter(setup)
  const { looks, page } = setup
  const flat = flatBlocks(model)
  const breaking = breaksBefore(model.blocks, looks) as Set<Block>
  const edges = listEdges(flat.paragraphs)
  const textSize = numberAt(looks.text, 'sizePt') ?? 11
  const pageBreak = (item: FlatItem) => (item.opens && breaking.has(item.opens) ? '\\pagebb' : '')

  const blockOf = (role: string, settings: Settings | undefined) => {
    const own = ownFormat(setup, role, settings)
    const look = own?.look ?? looks[role]
    return { own, look, size: numberAt(look, 'sizePt') ?? textSize }
  }

  const paragraph = (item: FlatParagraph, index: number): string => {
    const role = itemRole(item)
    const { own, look, size } = blockOf(role, item.settings)
    const sizes = points(look)
    let head = item.quote > 0 ? '\\s7' : '\\s0'
    head += pageBreak(item)
    const level = item.list ? item.indent + 1 : item.indent
    head += `\\li${720 * (level + item.quote) + twips(sizes.margin.left)}`
    if (sizes.margin.right) head += `\\ri${twips(sizes.margin.right)}`
    let top = sizes.margin.top
    let bottom = sizes.margin.bottom
    if (item.top !== null) {
      if (item.role.startsWith('list.')) {
        top = edges.first.has(index) ? sizes.margin.top : 0
        bottom = edges.last.has(index) ? sizes.margin.bottom : sizes.gap
      } else {
        top = 0
        bottom = sizes.gap
      }
    }
    let listText = ''
    let runs = item.runs
    if (item.list) {
      const list = flat.lists[item.list.id]
      const depth = Math.min(8, item.list.depth)
      head += `\\ls${item.list.id + 1}\\ilvl${depth}\\fi-360`
      const font = writer.fontOf(item.role.startsWith('list.') ? item.role : 'text', null)
      if (item.list.isBoxed) runs = tabbedTaskMark(item.runs)
      else if (item.list.isOrdered) listText = `{\\listtext${font} ${item.list.number}.\\tab}`
      else if (!list?.tasks[depth]) {
        const markerLook = looks[list?.kind.startsWith('list.') ? list.kind : 'list.bullet']
        const glyph = markerGlyph(markerLook, depth)
        const raise = Math.round(glyph.raise * size * 2)
        listText = `{\\listtext${font}\\fs${halfPoints(size * glyph.size)}${raise >= 0 ? `\\up${raise}` : `\\dn${-raise}`}${writer.color(getPath(markerLook, 'marker.color'))} ${escapeRtf(glyph.symbol)}\\tab}`
      }
    } else if (item.quote === 0 && item.top === null && item.indent === 0 && sizes.indent.first) head += `\\fi${twips(sizes.indent.first)}`
    if (own?.bold === true) head += '\\b'
    const color = item.quote > 0 && getPath(look, 'color') === null ? '\\cf3' : ''
    head += writer.fontOf(role, own) + writer.look(look, { top, bottom }) + color
    return `\\pard\\plain${head}${listText} ${writer.runs(runs, look, size, own)}\\par`
  }

  const heading = (item: FlatItem & { type: 'heading' }): string => {
    const level = Math.min(6, Math.max(1, item.level))
    const role = `heading.${level}`
    const { own, look, size } = blockOf(role, item.settings)
    const sizes = points(look)
    let head = `\\s${level}${pageBreak(item)}\\outlinelevel${level - 1}\\keepn`
    if (sizes.margin.left) head += `\\li${twips(sizes.margin.left)}`
    if (sizes.margin.right) head += `\\ri${twips(sizes.margin.right)}`
    if (sizes.indent.first) head += `\\fi${twips(sizes.indent.first)}`
    if ((numberAt(look, 'font.weight') ?? 400) >= 600) head += '\\b'
    head += writer.fontOf(role, own) + writer.look(look)
    return `\\pard\\plain${head} ${writer.runs(item.runs, look, size, own)}\\par`
  }

  const code = (item: FlatCode): string => {
    const { own, look } = blockOf('code.block', item.settings)
    const indent = 720 * (item.indent + item.quote)
    const head = `\\s8${pageBreak(item)}${indent ? `\\li${indent}` : ''}${writer.fontOf('code.block', own)}${own?.bold ? '\\b' : ''}${writer.look(look, { align: 'left' })}`
    return `\\pard\\plain${head} ${item.text.split('\n').map(escapeRtf).join('\\line ')}\\par`
  }

  const image = (item: FlatImage): string => {
    const picture = setup.pictures.get(item.path)
    const isTop = item.quote === 0 && !item.list && item.indent === 0 && item.top === null
    const { look } = blockOf('image', item.settings)
    const align = (getPath(item.settings, 'align') ?? getPath(looks.image, 'align')) as string | null
    const alignWord = (align && alignWords[align]) || ''
    if (!picture || (picture.kind !== 'png' && picture.kind !== 'jpeg')) return `\\pard\\plain\\s0${pageBreak(item)}\\f0${writer.look(looks.text)} ${escapeRtf(item.alt)}\\par`
    const sides = imageSides(look)
    const room = page.textWidth - 36 * (item.indent + item.quote) - sides.left - sides.right
    const size = blockSize(picture, item.settings, Math.max(1, room))
    const pict = writer.picture(picture, size.width, size.height, item.alt)
    const sizes = points(look)
    if (isTop) {
      const figure = `\\pard\\plain\\s12${pageBreak(item)}\\keepn${alignWord}\\sb${twips(sizes.margin.top)}\\sa${item.title ? 0 : twips(sizes.margin.bottom)}\\sl240\\slmult1 ${pict}\\par`
      if (!item.title) return figure
      const caption = textOf('image', look)
      const captionLook = { ...caption, sizePt: numberAt(caption, 'sizePt') ?? textSize * (numberAt(caption, 'font.size') ?? 1) }
      const own = captionFormat(setup, item.settings)
      const weight = own?.bold === true ? '\\b' : own?.bold === false ? '\\b0' : ''
      return `${figure}\n\\pard\\plain\\s13${writer.fontOf('image', own)}${weight}${writer.look(captionLook, { top: 0.4 * textSize, bottom: sizes.margin.bottom, align })} ${escapeRtf(item.title)}\\par`
    }
    const indent = `\\li${720 * ((item.list ? item.indent + 1 : item.indent) + item.quote)}`
    const figure = `\\pard\\plain\\s0${pageBreak(item)}${indent}${alignWord} ${pict}\\par`
    return item.title ? `${figure}\n\\pard\\plain\\s0${indent}${alignWord}\\f0${writer.look(looks.text)} ${escapeRtf(item.title)}\\par` : figure
  }

  const table = (block: TableBlock & { opens?: Block }): string => {
    const frame = tableFrame(looks, block.settings)
    const { look, size } = blockOf('table', block.settings)
    const available = Math.max(1, page.textWidth - frame.marginLeft - frame.marginRight)
    const sizes = new Map<string, { width: number; height: number }>()
    for (const [path, picture] of setup.pictures) if (picture) sizes.set(path, picture)
    const widths = columnFractions(block, { textWidth: available, size, pictures: sizes })
    const horizontal = twips(numberAt(look, 'padding.horizontal') ?? 0)
    const vertical = twips(numberAt(look, 'padding.vertical') ?? 0)
    const left = twips(frame.marginLeft)
    let cumulative = 0
    const edgesX = widths.fractions.map((fraction) => {
      cumulative += fraction
      return left + Math.floor(twips(available) * cumulative)
    })
    const border = frame.isBorderless ? '' : `${borderWords[frame.borderStyle] ?? '\\brdrs'}\\brdrw10`
    const cellBorders = border ? ['t', 'l', 'b', 'r'].map((side) => `\\clbrdr${side}${border}`).join('') : ''
    const place = frame.place === 'center' ? '\\trqc' : frame.place === 'right' ? '\\trqr' : ''
    const hasHeader = block.hasHeader !== false
    const header = headerSettings(looks, block.settings).layer
    // A table's page break is carried by the cells of its first row.
    const opens = !!block.opens && breaking.has(block.opens)
    const cellBreakOf = (row: number) => (row === 0 && opens ? '\\pagebb' : '')
    const rows = block.rows.map((row, rowIndex) => {
      const isHeader = hasHeader && rowIndex === 0
      let out = `\\trowd\\trgaph${horizontal}\\trpaddl${horizontal}\\trpaddr${horizontal}\\trpaddfl3\\trpaddfr3\\trpaddt${vertical}\\trpaddb${vertical}\\trpaddft3\\trpaddfb3\\trleft${left}${place}${isHeader ? '\\trhdr' : ''}`
      out += edgesX.map((edge) => `${cellBorders}\\cellx${edge}`).join('')
      const cells = widths.fractions.map((fraction, column) => {
        const runs = row[column] ?? []
        const own = cellLook(block.settings ?? {}, rowIndex, column, isHeader)
        const format = ownFormat(setup, 'table', over(withoutParts(block.settings), isHeader ? header : {}, own ?? {}))
        const cellLookOf = format?.look ?? look
        const cellSize = numberAt(cellLookOf, 'sizePt') ?? size
        const bold = format?.bold ? '\\b' : ''
        const align = block.align[column] ?? 'left'
        const lone = lonePicture(runs)
        const picture = lone?.image ? setup.pictures.get(lone.image.path) : null
        let content: string
        if (lone?.image && picture && (picture.kind === 'png' || picture.kind === 'jpeg')) {
          const fit = blockSize(picture, null, Math.max(1, available * fraction - (2 * horizontal) / 20))
          content = writer.picture(picture, fit.width, fit.height, lone.image.alt)
        } else content = writer.runs(runs, cellLookOf, cellSize, format)
        return `\\pard\\plain\\intbl${cellBreakOf(rowIndex)}${writer.fontOf('table', format)}${bold}${writer.look(cellLookOf, { noVertical: true, align })}\\sb0\\sa0 ${content}\\cell`
      })
      return `${out}\n${cells.join('\n')}\n\\row`
    })
    return `${rows.join('\n')}\n\\pard\\plain`
  }

  const body = flat.paragraphs.map((item, index) => {
    switch (item.type) {
      case 'heading':
        return heading(item)
      case 'paragraph':
        return paragraph(item, index)
      case 'code':
        return code(item)
      case 'rule':
        return `\\pard\\plain\\s9${pageBreak(item)}\\brdrb\\brdrs\\brdrw10\\brsp20\\sa120\\fs8 \\par`
      case 'table':
        return table(item)
      case 'image':
        return image(item)
    }
  })

  const isLandscape = page.width > page.height
  const pageRtf = `\\paperw${twips(page.width)}\\paperh${twips(page.height)}${isLandscape ? '\\landscape' : ''}\\margl${twips(page.margin.left)}\\margr${twips(page.margin.right)}\\margt${twips(page.margin.top)}\\margb${twips(page.margin.bottom)}\\widowctrl`
  const stylesheet = styleSheet(writer)
  const lists = listTable(writer, flat.lists)
  const given = setup.properties?.info
  const info = typeof given === 'string' && isWholeGroup(given) ? given : ''
  const parts = ['{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1', writer.fonts.toRtf(), writer.colors.toRtf(), stylesheet, lists, info, pageRtf, ...body].filter((part) => part !== '')
  return parts.join('\n') + '\n}\n'
}
