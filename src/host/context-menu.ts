/**
 * Keeps the web view's own context menu to editable fields and selected text: everywhere else
 * the page's context-menu event is cancelled.
 */
export function limitContextMenu(target: Document = document): () => void {
  const onContextMenu = (event: Event) => {
    const element = event.target instanceof Element ? event.target : null
    if (element?.closest('input, textarea, [contenteditable]:not([contenteditable="false"])')) return
    const selection = target.getSelection()
    if (selection && selection.toString() !== '') return
    event.preventDefault()
  }
  target.addEventListener('contextmenu', onContextMenu)
  return () => target.removeEventListener('contextmenu', onContextMenu)
}
