/** RTF text: plain ASCII, everything else as Unicode escapes with a "?" for readers without them. */

function unicodeEscape(code: number): string {
  const signed = code > 0x7fff ? code - 0x10000 : code
  return `\\u${signed}?`
}

/**
 * Text escaped for RTF: backslashes and braces get a backslash, a tab becomes \tab, other
 * control characters are dropped, non-ASCII characters become \u escapes (two for a
 * character beyond the basic plane: its surrogate pair).
 */
export function escapeRtf(text: string): string {
  let out = ''
  for (let index = 0; index < text.length; index++) {
    const code = text.charCodeAt(index)
    const char = text[index]
    if (char === '\\' || char === '{' || char === '}') out += '\\' + char
    else if (char === '\t') out += '\\tab '
    else if (code < 0x20 || code === 0x7f) continue
    else if (code < 0x80) out += char
    else out += unicodeEscape(code)
  }
  return out
}
