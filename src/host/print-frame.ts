let previous: { frame: HTMLIFrameElement; address: string } | null = null

/**
 * Prints PDF bytes through a hidden frame. The frame and its address stay until the next print,
 * because the print dialog may still read them after `print` returns.
 */
export function printPdfInFrame(bytes: Uint8Array): Promise<void> {
  if (previous) {
    previous.frame.remove()
    URL.revokeObjectURL(previous.address)
    previous = null
  }
  const address = URL.createObjectURL(new Blob([bytes as BlobPart], { type: 'application/pdf' }))
  const frame = document.createElement('iframe')
  frame.tabIndex = -1
  frame.setAttribute('aria-hidden', 'true')
  Object.assign(frame.style, { position: 'fixed', left: '-10000px', top: '0', width: '600px', height: '800px', border: '0' })
  previous = { frame, address }
  return new Promise((resolve, reject) => {
    frame.addEventListener('load', () => {
      try {
        frame.contentWindow?.focus()
        frame.contentWindow?.print()
        resolve()
      } catch (error) {
        reject(error)
      }
    }, { once: true })
    frame.src = address
    document.body.append(frame)
  })
}
