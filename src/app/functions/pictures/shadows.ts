/** The shadow presets of block pictures, which the editor, the page view and the writers draw alike. */

/** Shadow presets: offset down and blur in pt, opacity by theme. */
export const shadowPresets = {
  narrow: { y: 1.5, blur: 6, opacity: { light: 0.35, dark: 0.5 } },
  wide: { y: 4, blur: 16, opacity: { light: 0.35, dark: 0.5 } },
} as const

export type ShadowPreset = (typeof shadowPresets)[keyof typeof shadowPresets]

/** The preset a picture's settings name, or null. */
export function shadowPreset(settings: { shadow?: unknown } | null | undefined): ShadowPreset | null {
  const name = settings?.shadow
  return name === 'narrow' || name === 'wide' ? shadowPresets[name] : null
}
