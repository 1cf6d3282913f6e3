/**
 * Picture files pasted or dropped into the editor go to the document's pictures (through
 * `addFilesFacet`) with the caret or the drop place; other pastes and drops are left alone.
 */
import { Prec, type Extension } from '@codemirror/state'
import { EditorView } from '@codemirror/view'
import { addFilesFacet } from './picture-facets'
import { dropPlaceAtPoint } from './drop-caret'

function pictureFiles(transfer: DataTransfer | null): File[] {
  return [...(transfer?.files ?? [])].filter((file) => file.type.startsWith('image/'))
}

/** Whether a drop carries only files by their addresses (from a file manager), no text. */
function isFileList(transfer: DataTransfer | null): boolean {
  if (!transfer) return false
  const types = [...transfer.types]
  if (types.includes('Files')) return true
  if (!types.includes('text/uri-list')) return false
  // The web view hides file addresses from the page: a list of them reads as empty.
  const uris = transfer.getData('text/uri-list').split(/\r?\n/).filter((line) => line.trim() !== '' && !line.startsWith('#'))
  return uris.every((uri) => uri.trim().startsWith('file:'))
}

/** The paste and drop handlers for picture files. */
export function pictureInput(): Extension {
  return Prec.high(EditorView.domEventHandlers({
    paste(event, view) {
      const files = pictureFiles(event.clipboardData)
      if (files.length === 0) return false
      if (!view.state.facet(addFilesFacet)(files, null)) return false
      event.preventDefault()
      return true
    },
    dragover(event) {
      if (![...(event.dataTransfer?.items ?? [])].some((item) => item.kind === 'file' && item.type.startsWith('image/'))) return false
      event.preventDefault()
      return false
    },
    drop(event, view) {
      const files = pictureFiles(event.dataTransfer)
      if (files.length === 0) {
        // Files dragged from another program reach the program by their paths; their addresses
        // are not text to insert.
        if (!isFileList(event.dataTransfer)) return false
        event.preventDefault()
        return true
      }
      const place = dropPlaceAtPoint(view, event.clientX, event.clientY)
      if (!view.state.facet(addFilesFacet)(files, place)) return false
      event.preventDefault()
      return true
    },
  }))
}
