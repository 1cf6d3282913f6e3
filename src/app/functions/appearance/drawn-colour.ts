/** Colours as the page draws them, for the host, which takes red, green and blue bytes. */

let context: CanvasRenderingContext2D | null = null

/**
 * A CSS colour of the page (a custom property's value included) as "rgb(r, g, b)": the engine
 * resolves it, relative and oklch colours too, and one drawn pixel gives its bytes. Null when
 * the page cannot draw it.
 */
export function drawnRgb(colour: string): string | null {
  const probe = document.createElement('div')
  probe.style.backgroundColor = colour
  document.documentElement.append(probe)
  const resolved = getComputedStyle(probe).backgroundColor
  probe.remove()
  context ??= document.createElement('canvas').getContext('2d', { willReadFrequently: true })
  if (!context || !resolved) return null
  context.clearRect(0, 0, 1, 1)
  context.fillStyle = '#000'
  context.fillStyle = resolved
  context.fillRect(0, 0, 1, 1)
  const [red, green, blue, alpha] = context.getImageData(0, 0, 1, 1).data
  return alpha === 0 ? null : `rgb(${red}, ${green}, ${blue})`
}
