/** XML text for the package parts of the DOCX and ODT writers. */

// Characters that XML 1.0 does not allow at all, and the two non-characters at the end of the basic plane.
const forbidden = /[\u0000-\u0008\u000B\u000C\u000E-\u001F\uFFFE\uFFFF]/g

/** The text without the characters XML forbids, with "&", "<", ">" and double quotes escaped. */
export function escapeXml(text: string): string {
  return text
    .replace(forbidden, '')
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;')
}

/** The XML declaration every part begins with. */
export const xmlHead = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
