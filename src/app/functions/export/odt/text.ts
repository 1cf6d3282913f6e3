/** Text content of paragraphs: tabs as `text:tab`, runs of blanks as `text:s`, line breaks. */
import { escapeXml } from '../docx/xml'

/** Where a paragraph's text stands while it is written: whether the last character was a blank or the start. */
export interface TextCursor {
  afterBlank: boolean
}

/** A new cursor at the start of a paragraph. */
export const paragraphStart = (): TextCursor => ({ afterBlank: true })

function blanks(count: number): string {
  return count > 1 ? `<text:s text:c="${count}"/>` : '<text:s/>'
}

function piece(text: string, cursor: TextCursor): string {
  let out = ''
  let at = 0
  for (const match of text.matchAll(/ +/g)) {
    const index = match.index ?? 0
    out += escapeXml(text.slice(at, index))
    const count = match[0].length
    const isStart = index === 0 && cursor.afterBlank
    if (isStart) out += blanks(count)
    else out += count > 1 ? ' ' + blanks(count - 1) : ' '
    at = index + count
  }
  out += escapeXml(text.slice(at))
  if (text !== '') cursor.afterBlank = text.endsWith(' ')
  return out
}

/** Text with its tabs and blanks written as ODF keeps them. */
export function odfText(text: string, cursor: TextCursor): string {
  return text
    .split('\t')
    .map((part, index) => {
      if (index > 0) cursor.afterBlank = true
      return (index > 0 ? '<text:tab/>' : '') + piece(part, cursor)
    })
    .join('')
}
