/** Work run once at the next idle moment, however often it is asked for before that. */

/** A task that runs at the next idle time, at most 150 ms late. */
export interface IdleTask {
  (): void
  cancel(): void
}

/**
 * Makes an idle task of `task`. Where the page has no idle callbacks (WebKitGTK), it runs after
 * the next animation frame and a zero delay, so it still comes after the frame's drawing.
 */
export function idleTask(task: () => void): IdleTask {
  let handle: number | null = null
  let frame: number | null = null
  let timer: ReturnType<typeof setTimeout> | null = null
  const run = (): void => {
    handle = frame = timer = null
    task()
  }
  const request = (() => {
    if (handle !== null || frame !== null || timer !== null) return
    if (typeof requestIdleCallback === 'function') handle = requestIdleCallback(run, { timeout: 150 })
    else if (typeof requestAnimationFrame === 'function') frame = requestAnimationFrame(() => {
      frame = null
      timer = setTimeout(run, 0)
    })
    else timer = setTimeout(run, 0)
  }) as IdleTask
  request.cancel = () => {
    if (handle !== null && typeof cancelIdleCallback === 'function') cancelIdleCallback(handle)
    if (frame !== null && typeof cancelAnimationFrame === 'function') cancelAnimationFrame(frame)
    if (timer !== null) clearTimeout(timer)
    handle = frame = timer = null
  }
  return request
}
