let resetElement: HTMLStyleElement | null = null

/** Makes the page compute its styles anew by flipping one rule of a style element of its own. */
export function resetStyles(): void {
  if (!resetElement) {
    resetElement = document.createElement('style')
    document.head.append(resetElement)
  }
  resetElement.textContent = resetElement.textContent ? '' : '.--style-reset {}'
}

/** Marks the root element with `is-window-resizing` while the window is being resized. */
export function watchWindowResizing(): () => void {
  const root = document.documentElement
  let timer: ReturnType<typeof setTimeout> | undefined
  const onResize = () => {
    root.classList.add('is-window-resizing')
    clearTimeout(timer)
    timer = setTimeout(() => {
      root.classList.remove('is-window-resizing')
      resetStyles()
    }, 300)
  }
  window.addEventListener('resize', onResize)
  return () => {
    window.removeEventListener('resize', onResize)
    clearTimeout(timer)
  }
}
