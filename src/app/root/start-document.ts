/**
 * Whether the text of the document a window was opened for is still on its way. The editor
 * waits for it so as to build its view once, with that text, instead of building an empty one
 * first and then replacing it.
 */

let isPending = false
let known: Promise<void> = Promise.resolve()
let settle: () => void = () => {}

/** Marks the start document as on its way, until `knowStartDocument` is called. */
export function awaitStartDocument(): void {
  if (isPending) return
  isPending = true
  known = new Promise<void>((resolve) => {
    settle = () => {
      isPending = false
      resolve()
    }
  })
}

/** The start document is in, or there is none to wait for. */
export function knowStartDocument(): void {
  settle()
}

/** Whether the start document is on its way, and the promise that settles once it is known. */
export function startDocument(): { isPending: boolean; known: Promise<void> } {
  return { isPending, known }
}
