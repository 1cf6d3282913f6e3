/**
 * TextPack archives: one zipped TextBundle folder (N.textbundle/info.json, text.md and the
 * pictures under assets/), read and written whole in the page.
 */
import { unzip, zip, type AsyncZippable, type UnzipFileInfo } from 'fflate'
import { windows1252 } from '@/app/functions/formats/bytes'
import { unzippedBudget } from '@/app/functions/formats/zip'
import { isAssetPath } from '@/host/paths'

/** The `info.json` text the program writes into a new TextBundle. */
export const bundleInfo = `${JSON.stringify(
  { version: 2, type: 'net.daringfireball.markdown', transient: false, creatorIdentifier: 'app.scrivelle' },
  null,
  2,
)}\n`

/** What a TextPack holds: the text and its pictures by path (each beginning with "assets/"). */
export interface Textpack {
  text: string
  images: [string, Uint8Array][]
}

/** Why a file did not open as a document. */
export interface NotDocument {
  kind: 'notDocument'
  message: string
}

const notDocument = (message: string): NotDocument => ({ kind: 'notDocument', message })

function isLeftOut(path: string): boolean {
  const parts = path.split('/')
  return parts.slice(0, -1).includes('__MACOSX') || parts[parts.length - 1] === '.DS_Store'
}

function unzipped(bytes: Uint8Array): Promise<{ files: Record<string, Uint8Array>; order: string[] }> {
  const order: string[] = []
  let total = 0
  return new Promise((resolve, reject) => {
    try {
      const filter = (file: UnzipFileInfo) => {
        if (isLeftOut(file.name)) return false
        total += file.originalSize
        if (total > unzippedBudget) throw new Error('The archive unpacks beyond the budget.')
        order.push(file.name)
        return true
      }
      unzip(bytes, { filter }, (error, files) => (error ? reject(error) : resolve({ files, order })))
    } catch (error) {
      reject(error)
    }
  })
}

/**
 * Reads a TextPack. Its text is the shortest entry named "text." and more (any case); its
 * pictures are the non-empty entries under assets/ beside it. A picture whose path could reach
 * outside the bundle's assets folder refuses the whole archive; one whose name begins with "."
 * is left out, as in a bundle folder.
 */
export async function readTextpack(bytes: Uint8Array): Promise<Textpack> {
  let archive: Awaited<ReturnType<typeof unzipped>>
  try {
    archive = await unzipped(bytes)
  } catch {
    throw notDocument('It is not a TextPack.')
  }
  const { files, order } = archive
  let textPath: string | null = null
  for (const path of order) {
    const last = path.slice(path.lastIndexOf('/') + 1)
    if (/^text\..+$/is.test(last) && (textPath === null || path.length < textPath.length)) textPath = path
  }
  if (textPath === null) throw notDocument('The TextPack holds no text.')
  const prefix = textPath.slice(0, textPath.lastIndexOf('/') + 1)
  const images: [string, Uint8Array][] = []
  for (const path of order) {
    if (!path.startsWith(prefix + 'assets/') || files[path].length === 0) continue
    const relative = path.slice(prefix.length)
    if (isAssetPath(relative)) images.push([relative, files[path]])
    else if (!isHiddenAsset(relative)) throw notDocument('The TextPack holds a picture outside its assets folder.')
  }
  return { text: decodedText(files[textPath]), images }
}

/**
 * A bundle's text as a text file of its own is read: UTF-16 after its byte-order mark, else
 * UTF-8, else Windows-1252, every mark kept. A text written by another program in another
 * encoding than UTF-8 keeps its characters instead of turning them into replacement marks,
 * which the next save would write for good.
 */
function decodedText(bytes: Uint8Array): string {
  if (bytes.length >= 2 && bytes.length % 2 === 0) {
    if (bytes[0] === 0xff && bytes[1] === 0xfe) return new TextDecoder('utf-16le', { ignoreBOM: true }).decode(bytes)
    if (bytes[0] === 0xfe && bytes[1] === 0xff) return new TextDecoder('utf-16be', { ignoreBOM: true }).decode(bytes)
  }
  try {
    return new TextDecoder('utf-8', { fatal: true, ignoreBOM: true }).decode(bytes)
  } catch {
    return windows1252(bytes)
  }
}

/** A path under assets/ that is sound apart from a part beginning with "." (a hidden file). */
function isHiddenAsset(path: string): boolean {
  return path.split('/').slice(1).every((part) => part !== '' && part !== '.' && part !== '..' && !/[\\\0]/.test(part))
}

/**
 * The TextPack of a text and its pictures for the file name N (without extension): the folder
 * N.textbundle with info.json, text.md and the pictures. Text and information are deflated;
 * pictures, already compressed, are stored.
 */
export async function writeTextpack(text: string, images: readonly [string, Uint8Array][], name: string): Promise<Uint8Array> {
  const folder = `${name}.textbundle/`
  const entries: AsyncZippable = {
    [folder + 'info.json']: [new TextEncoder().encode(bundleInfo), { level: 6 }],
    [folder + 'text.md']: [new TextEncoder().encode(text), { level: 6 }],
  }
  for (const [path, bytes] of images) {
    if (!isAssetPath(path)) throw { kind: 'io', message: `The picture name ${JSON.stringify(path)} is not allowed in a TextPack.` }
    entries[folder + path] = [bytes, { level: 0 }]
  }
  return new Promise((resolve, reject) => {
    try {
      zip(entries, (error, bytes) => (error ? reject({ kind: 'io', message: error.message }) : resolve(bytes)))
    } catch (error) {
      reject({ kind: 'io', message: error instanceof Error ? error.message : String(error) })
    }
  })
}
