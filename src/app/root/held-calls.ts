/** Calls that arrive before their handler does: held in order, then handed over at once. */

/** A stand-in callback that holds its calls until `pass` names the real handler. */
export interface HeldCalls<A extends unknown[]> {
  /** The callback to give away now; each call is held, or passed on once a handler is set. */
  hold(...args: A): void
  /** Sets the handler: every held call reaches it first, in order, and later calls go straight to it. */
  pass(handler: (...args: A) => void): void
}

/** Makes a callback that holds its calls until it has a handler. */
export function heldCalls<A extends unknown[]>(): HeldCalls<A> {
  let handler: ((...args: A) => void) | null = null
  let isDraining = false
  const held: A[] = []
  return {
    hold(...args: A) {
      if (handler && !isDraining) handler(...args)
      else held.push(args)
    },
    pass(next) {
      if (handler) throw new Error('held calls are passed on once')
      handler = next
      // A call made by the handler while the held ones drain waits its turn behind them.
      isDraining = true
      try {
        while (held.length) next(...held.shift()!)
      } finally {
        isDraining = false
      }
    },
  }
}
