/** The document's own text colours on the editor's root element. */

type ColorsLook = { primary?: Record<string, unknown>; secondary?: Record<string, unknown> } | undefined

/** A colour word names the palette's ink; a hexadecimal colour stays as it is. */
function inkOf(value: string): string {
  return value.startsWith('#') ? value : `var(--ink--${value})`
}

/** A colour of the document's own, not one of the words that mean the theme's colours. */
function ownColor(value: unknown): string | null {
  return typeof value === 'string' && value !== '' && value !== 'primary' && value !== 'secondary' ? value : null
}

/** The style variables that give the editor the document's primary and secondary text colours for the drawn theme. */
export function documentTextColors(colors: ColorsLook, theme: string): Record<string, string> {
  const style: Record<string, string> = {}
  const primary = ownColor(colors?.primary?.[theme])
  if (primary !== null) {
    const ink = inkOf(primary)
    style.color = 'var(--color--text--primary)'
    style['--color--text--primary'] = ink
    style['--ink--primary'] = ink
    style['--highlight--primary'] = ink
  }
  const secondary = ownColor(colors?.secondary?.[theme])
  if (secondary !== null) {
    const ink = inkOf(secondary)
    style['--color--text--secondary'] = ink
    style['--ink--secondary'] = ink
  }
  return style
}
