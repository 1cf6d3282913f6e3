/**
 * The first three numbers of a colour text such as "rgb(12, 34, 56)", as bytes (rounded and held
 * to 0–255 so the host takes them), or null when it holds fewer.
 */
export function colourBytes(colour: string): [number, number, number] | null {
  const numbers = (colour.match(/[\d.]+/g) ?? []).map(Number).filter((n) => Number.isFinite(n))
  if (numbers.length < 3) return null
  const byte = (n: number) => Math.min(255, Math.max(0, Math.round(n)))
  return [byte(numbers[0]), byte(numbers[1]), byte(numbers[2])]
}
