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

/**
 * The pictures of the system clipboard, read through the asynchronous clipboard. WebKitGTK hands
 * the page a paste event with empty data when the clipboard holds only picture data (a
 * screenshot, a picture copied in an image editor), though the asynchronous clipboard reads it.
 * Remove once the engine puts the picture into the paste event's data.
 */
async function clipboardPictures(): Promise<File[]> {
  const clipboard = globalThis.navigator?.clipboard
  if (typeof clipboard?.read !== 'function') return []
  const files: File[] = []
  for (const item of await clipboard.read()) {
    const type = item.types.find((candidate) => candidate.startsWith('image/'))
    if (type) files.push(new File([await item.getType(type)], '', { type }))
  }
  return files
}

/**
 * After a paste without picture files: when it put nothing into the text, the pictures of the
 * clipboard go in at the selection. Letting the text paste have its turn first reads the
 * clipboard once more only for pastes that brought nothing (asking the event's data for its
 * types would read the clipboard at every paste).
 */
function picturesIfNothingPasted(view: EditorView): void {
  const before = view.state.doc
  setTimeout(() => {
    if (view.state.doc !== before) return
    clipboardPictures().then((read) => {
      if (read.length && view.state.doc === before) view.state.facet(addFilesFacet)(read, null)
    }, () => {
      // A clipboard that cannot be read holds nothing to paste here; the paste does nothing, as
      // it does with an empty clipboard.
    })
  }, 0)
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
      if (files.length === 0) {
        picturesIfNothingPasted(view)
        return false
      }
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
