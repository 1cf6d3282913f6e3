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
      if (files.length === 0) return false
      const place = dropPlaceAtPoint(view, event.clientX, event.clientY)
      if (!view.state.facet(addFilesFacet)(files, place)) return false
      event.preventDefault()
      return true
    },
  }))
}
