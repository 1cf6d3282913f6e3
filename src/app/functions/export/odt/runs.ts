/** Runs of text in ODF: marks and looks as shared automatic text styles, links, inline pictures. */
import type { Run } from '@/app/functions/blocks'
import { inlineSize } from '@/app/functions/pictures'
import { getPath } from '@/config/document/schema'
import { runLook, type Look, numberAt } from '@/config/document/schema/looks'
import { colorHex, highlightHex, type OwnFormat } from '../paged'
import { escapeXml } from '../docx/xml'
import { frameXml } from './frames'
import { roleFace, codeFace } from './styles'
import type { OdtState } from './state'
import { odfText, type TextCursor } from './text'
import { pt } from './units'

/** The block runs stand in: its look and size. */
export interface OdtBlock {
  look: Look
  sizePt: number
  own: OwnFormat | null
}


/** `text:a` around content. */
export function linkXml(url: string, content: string): string {
  return `<text:a xlink:type="simple" xlink:href="${escapeXml(url)}" text:style-name="Internet_20_link" text:visited-style-name="Visited_20_Internet_20_Link">${content}</text:a>`
}

/** The runs of a paragraph. */
export function runsXml(state: OdtState, runs: readonly Run[], block: OdtBlock, cursor: TextCursor): string {
  const { looks } = state.setup
  return runs
    .map((run) => {
      if ('isBreak' in run) {
        cursor.afterBlank = true
        return '<text:line-break/>'
      }
      if (run.image) {
        const entry = state.picture(run.image.path)
        if (entry) {
          cursor.afterBlank = false
          const size = inlineSize(entry.picture, block.sizePt)
          const frame = frameXml(state, entry, { style: 'Image_Inline', anchor: 'as-char', width: size.width, height: size.height, y: -block.sizePt, title: run.image.title, alt: run.image.alt })
          return run.link ? linkXml(run.link, frame) : frame
        }
      }
      if (run.text === '') return ''
      const props: string[] = []
      let face: string | null = null
      if (run.isCode) {
        const code = looks['code.inline']
        if (run.isBold || (numberAt(code, 'font.weight') ?? 400) >= 600) props.push('fo:font-weight="bold"')
        if (run.link) face = roleFace(state.setup, 'code.inline') ?? codeFace(state.setup)
        if (run.isItalic) props.push('fo:font-style="italic"')
        if (run.isStrike) props.push('style:text-line-through-style="solid" style:text-line-through-type="single"')
        if (run.isUnderline) props.push('style:text-underline-style="solid" style:text-underline-width="auto" style:text-underline-color="font-color"')
        if (face) props.push(`style:font-name="${face}"`)
        props.push(`fo:font-size="${pt(block.sizePt * (numberAt(code, 'font.size') ?? 1))}"`)
        const color = colorHex(run.color) ?? colorHex(getPath(code, 'color'))
        if (color) props.push(`fo:color="#${color.toLowerCase()}"`)
      } else {
        const drawn = runLook(looks, block.look, run)
        if (drawn.isBold || block.own?.bold === true) props.push('fo:font-weight="bold"')
        else if (block.own?.bold === false) props.push('fo:font-weight="normal"')
        if (run.isItalic) props.push('fo:font-style="italic"')
        if (run.isStrike) props.push('style:text-line-through-style="solid" style:text-line-through-type="single"')
        if (run.isUnderline) props.push('style:text-underline-style="solid" style:text-underline-width="auto" style:text-underline-color="font-color"')
        face = drawn.fontRole ? roleFace(state.setup, drawn.fontRole) : null
        if (face) props.push(`style:font-name="${face}"`)
        if (drawn.size !== null) props.push(`fo:font-size="${pt(drawn.size)}"`)
        if (drawn.letterSpacing !== null) props.push(`fo:letter-spacing="${pt(drawn.letterSpacing)}"`)
        const color = colorHex(drawn.color)
        if (color) props.push(`fo:color="#${color.toLowerCase()}"`)
      }
      const background = highlightHex(run.background)
      if (background) props.push(`fo:background-color="#${background.toLowerCase()}"`)
      let xml = odfText(run.text, cursor)
      if (props.length) xml = `<text:span text:style-name="${state.text.name(null, `<style:text-properties ${props.join(' ')}/>`)}">${xml}</text:span>`
      if (run.isCode && !run.link) xml = `<text:span text:style-name="Source_20_Text">${xml}</text:span>`
      return run.link ? linkXml(run.link, xml) : xml
    })
    .join('')
}
