import { describe, expect, it } from 'vitest'
import { heldCalls } from './held-calls'

describe('held calls', () => {
  it('hands the calls made before the handler over in order, then passes later ones straight on', () => {
    const calls = heldCalls<[string, boolean]>()
    calls.hold('a', true)
    calls.hold('b', false)
    const seen: string[] = []
    calls.pass((name, isFirst) => void seen.push(`${name}${isFirst ? '!' : ''}`))
    expect(seen).toEqual(['a!', 'b'])
    calls.hold('c', false)
    expect(seen).toEqual(['a!', 'b', 'c'])
  })

  it('keeps a call made by the handler while draining behind the held ones', () => {
    const calls = heldCalls<[number]>()
    calls.hold(1)
    calls.hold(2)
    const seen: number[] = []
    calls.pass((n) => {
      seen.push(n)
      if (n === 1) calls.hold(3)
    })
    expect(seen).toEqual([1, 2, 3])
  })

  it('takes one handler only', () => {
    const calls = heldCalls<[]>()
    calls.pass(() => {})
    expect(() => calls.pass(() => {})).toThrow()
  })
})
