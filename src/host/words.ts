/**
 * The one place the host object takes its words from. Until the interface's word tables are in,
 * a key is answered as itself with its placeholders filled, which is what a missing word gives.
 */
export type WordParams = Record<string, string | number | null | undefined>

export function say(key: string, params: WordParams = {}): string {
  return fillPlaceholders(key, params)
}

function fillPlaceholders(text: string, params: WordParams): string {
  return text.replace(/\{(\w+)\}/g, (whole, name: string) => {
    const value = params[name]
    if (value !== null && value !== undefined) return String(value)
    return name === 'app' ? 'Scrivelle' : whole
  })
}
